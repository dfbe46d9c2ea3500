/*
 * Drives the employee record editor the way an operator does, through its toolbar actions, its
 * boxes and their lookup lists, with the keyboard where focus matters. Each test builds a fresh
 * TestHome and opens the dialog through the Editor helper, which shows and activates it so
 * focus-out checks run as in use. Results are read back two ways: from the messages that Messages
 * records in test mode, and from rows in 基础档案表 and its related tables. Helpers seed the unit
 * settings once, read one stored column of a record and count the stored records.
 */
#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramHome.h"
#include "core/archive/ArchiveDb.h"
#include "core/postgresql/PostgresConnection.h"
#include "core/users/OperatorsDb.h"
#include "gui/Services.h"
#include "gui/archive/EmployeeEditor.h"
#include "support/TestHome.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Seeds two units, each with one department, into 单位设置, and only when the table is still empty.
// Tests call it directly and again through fillRequired, and the guard keeps that from adding the
// rows twice. In the seed data, rows with Root 0 carry the unit's own name and rows with Root 1 a
// department under it.
void lookups()
{
    conn::Session cn;
    if (cn->integer(u"SELECT count(*) FROM 单位设置"_s) > 0)
        return;
    // The first element spells out std::tuple, so the braced list deduces an initializer_list of
    // that tuple type. The remaining braces convert to it, and the structured binding unpacks each
    // one.
    for (const auto& [unit, name, root] : {std::tuple{u"总厂"_s, u"总厂"_s, 0}, {u"总厂"_s, u"质检科"_s, 1},
                                           {u"分厂"_s, u"分厂"_s, 0}, {u"分厂"_s, u"仓库"_s, 1}})
        cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, ?)"_s, {unit, name, root});
}

// Returns one column of the record with this zgid as text, taken from row 0 of the result, so the
// zgid is expected to match one record.
QString column(qint64 zgid, const QString& name)
{
    conn::Session cn;
    return rowsOf(*cn, u"SELECT * FROM 基础档案表 WHERE zgid = ?"_s, {zgid}).text(0, name);
}

// Counts every stored record; tests use it to prove that a save added a row or that a refused one
// added none.
qint64 employees()
{
    conn::Session cn;
    return cn->integer(u"SELECT count(*) FROM 基础档案表"_s);
}

// The editor shown and active, so focus moves as an operator's would.
struct Editor {
    // Constructed before `ok` and `active` are assigned, since the constructor body loads and
    // shows it.
    EmployeeEditor dialog;
    // Passing false stores zgid 0, which opens a blank new record; the operator's rights come from
    // OperatorsDb, so an operator added by the test gets exactly the rights it was given.
    explicit Editor(bool existing, qint64 zgid = 0, const QString& operatorName = QStringLiteral("admin"))
        : dialog(Operator{operatorName, OperatorsDb::operatorRights(operatorName)}, existing ? zgid : 0)
    {
        // The result of load(); tests that need a loaded record check it before anything else.
        ok = dialog.load();
        dialog.show();
        dialog.activateWindow();
        // Tests that depend on focus events (leaving a box, key clicks reaching the popup) check
        // this first, because an inactive window gets no focus-out.
        active = QTest::qWaitForWindowActive(&dialog);
    }
    bool ok = false;
    bool active = false;
    // Looks the box up by object name; an unknown name yields null and the test crashes at the
    // first use.
    QLineEdit* box(const QString& name) { return dialog.findChild<QLineEdit*>(name); }
    // Takes a char16_t literal so callers can write u"saveAction" without the _s suffix.
    QAction* tool(const char16_t* key) { return dialog.findChild<QAction*>(QString::fromUtf16(key)); }
    // The list of a lookup box, which opens under it.
    QAbstractItemView* list(const QString& name) { return box(name)->completer()->popup(); }
    // Reads column 0 of the popup's model row by row, so it returns only the entries left after
    // the completer's filtering, not the whole list.
    QStringList listed(const QString& name)
    {
        QStringList rows;
        QAbstractItemModel* model = list(name)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return rows;
    }
    // Typing is possible (values are shown read-only while viewing, never greyed out).
    bool editable()
    {
        // Both conditions are needed: viewing keeps the boxes read-only rather than disabled, so
        // the photo button being enabled is what tells editing apart.
        return !box(u"nameEdit"_s)->isReadOnly() && dialog.findChild<QPushButton*>(u"addPhotoButton"_s)->isEnabled();
    }
    // Focusing the box and then another one with a tab reason produces a real focus-out, which
    // runs the editor's leave checks (date normalising, duplicate number, list validation).
    // Leaving nameEdit moves to nativePlaceEdit, because moving to itself would not leave it.
    void leave(const QString& name)
    {
        box(name)->setFocus(Qt::TabFocusReason);
        box(name == u"nameEdit"_s ? u"nativePlaceEdit"_s : u"nameEdit"_s)->setFocus(Qt::TabFocusReason);
    }
    // Takes entry `index` of the lookup list of a box as the keyboard does: F4 in the box opens
    // the list, the arrows move and Enter takes the entry.
    void pick(const QString& name, int index)
    {
        QTest::keyClick(box(name), Qt::Key_F4);
        QAbstractItemView* view = list(name);
        QTRY_VERIFY(view->isVisible());
        // The guard caps the arrow presses at 50, so a list that never reaches the index ends the
        // loop instead of spinning. Return then takes whatever row is current, and the caller's
        // comparison catches a wrong pick.
        for (int guard = 0; guard < 50 && view->currentIndex().row() != index; ++guard)
            QTest::keyClick(view, view->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);
        // Waits for the popup to close, because taking an entry moves the focus on, and the next
        // step depends on that.
        QTRY_VERIFY(!view->isVisible());
    }
    // Fills the five boxes that refusals checks as required. 总厂 and 质检科 match the rows lookups()
    // seeds, so list validation on save accepts them; 编号 is 0100, which duplicateNumberAtSave
    // seeds as an existing number.
    void fillRequired()
    {
        lookups();
        box(u"numberEdit"_s)->setText(u"0100"_s);
        box(u"nameEdit"_s)->setText(u"新员工"_s);
        box(u"employeeTypeEdit"_s)->setText(u"正式职工"_s);
        box(u"unitEdit"_s)->setText(u"总厂"_s);
        box(u"departmentEdit"_s)->setText(u"质检科"_s);
    }
};

} // namespace

class TestEmployeeEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before every test function, so each test starts with modal messages and
    // desktop calls in test mode and no real dialog blocks.
    void init()
    {
        Messages::setTestMode(true);
        Desktop::setTestMode(true);
    }
    void existingRecord();
    void anotherClerksChangeIsNotOverwritten();
    void newRecords();
    void refusals_data();
    void refusals();
    void duplicateNumber_data();
    void duplicateNumber();
    // Reuses duplicateNumber's rows, so both tests run once answering yes and once answering no.
    void duplicateNumberAtSave_data() { duplicateNumber_data(); }
    void duplicateNumberAtSave();
    void dates_data();
    void dates();
    void lookupList();
    void lookupTyping();
    void storedValueOutsideTheList();
    void unitThenDepartment();
    void photoUnderSafeName();
    void photoRefusals();
    void missingPhotoFile();
    void deleteRecord();
    void parametersNeedTheRight();
    void fitsTheScreen();
};

// Opens a stored record: it is shown read-only, Edit allows typing, and Save writes the change and
// returns to viewing. The employeesChanged signal waits until the dialog closes.
void TestEmployeeEditor::existingRecord()
{
    TestHome home;
    const qint64 zgid = home.addEmployee(u"0007"_s, u"周七"_s, u"正式职工"_s, u"总厂"_s, u"质检科"_s);
    {
        conn::Session cn;
        // The ID number ends in X, to check that a non-digit check character survives both loading
        // and saving unchanged.
        cn->execute(u"UPDATE 基础档案表 SET 身份证号 = '11010519491231002X', 备注 = '老员工' WHERE zgid = ?"_s, {zgid});
        cn->execute(u"INSERT INTO 家庭成员表 (czgid, 职工姓名, 成员姓名, 关系) VALUES (?, '周七', '周父', '父亲')"_s, {zgid});
    }
    Editor editor(true, zgid);
    QVERIFY(editor.ok);
    QCOMPARE(editor.box(u"numberEdit"_s)->text(), u"0007"_s);
    QCOMPARE(editor.box(u"idNumberEdit"_s)->text(), u"11010519491231002X"_s);
    QCOMPARE(editor.box(u"remarkEdit"_s)->text(), u"老员工"_s);
    QCOMPARE(editor.box(u"creatorEdit"_s)->text(), u"录入员"_s);
    // The new action is hidden for an existing record, and delete stays disabled until Edit is
    // chosen.
    QVERIFY(!editor.tool(u"newAction")->isVisible());
    QVERIFY(editor.tool(u"editAction")->isEnabled());
    QVERIFY(!editor.tool(u"saveAction")->isEnabled());
    QVERIFY(!editor.tool(u"deleteAction")->isEnabled());
    QVERIFY(!editor.editable());
    QCOMPARE(editor.dialog.findChild<QTableView*>(u"familyList"_s)->model()->rowCount(), 1);

    editor.tool(u"editAction")->trigger();
    QVERIFY(editor.editable());
    QVERIFY(editor.tool(u"saveAction")->isEnabled() && editor.tool(u"deleteAction")->isEnabled());
    QVERIFY(!editor.tool(u"editAction")->isEnabled());
    // An apostrophe, double quotes and a percent sign check that the typed value reaches the
    // database exactly as typed.
    editor.box(u"nativePlaceEdit"_s)->setText(u"O'Neil \"籍贯\" 100%"_s);
    QSignalSpy saved(&editor.dialog, &EmployeeEditor::employeesChanged);
    editor.tool(u"saveAction")->trigger();
    QCOMPARE(Messages::shown().last().text, u"记录更新成功！"_s);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Information);
    QCOMPARE(column(zgid, u"籍贯"_s), u"O'Neil \"籍贯\" 100%"_s);
    QCOMPARE(column(zgid, u"建档人"_s), u"admin"_s); // the operator who saved
    QCOMPARE(editor.box(u"creatorEdit"_s)->text(), u"录入员"_s);   // shown until the next opening
    QCOMPARE(column(zgid, u"身份证号"_s), u"11010519491231002X"_s);
    QVERIFY(!editor.editable());
    QVERIFY(editor.tool(u"editAction")->isEnabled() && !editor.tool(u"saveAction")->isEnabled());

    // No signal fires on save while the dialog is open; exactly one fires on close.
    QCOMPARE(saved.count(), 0);
    editor.tool(u"closeAction")->trigger();
    QCOMPARE(saved.count(), 1); // the browser reloads once the dialog closes
}

// Another clerk saved the record on the server while it was open here: the save is refused, the
// typing stays for another try, and the other clerk's change is kept.
void TestEmployeeEditor::anotherClerksChangeIsNotOverwritten()
{
    // Needs a PostgreSQL server, since the competing change is made through a second connection to
    // the same database.
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    const qint64 zgid = home.addEmployee(u"0007"_s, u"周七"_s, u"正式职工"_s, u"总厂"_s, u"质检科"_s);
    Editor editor(true, zgid);
    QVERIFY(editor.ok);
    editor.tool(u"editAction")->trigger();
    editor.box(u"remarkEdit"_s)->setFocus(Qt::TabFocusReason);
    typeKeys(&editor.dialog, u"调往分厂"_s);
    // This write goes around the editor, so the editor's loaded copy of the record is now out of
    // date when Save is pressed.
    conn::postgresql::connect(DatabaseSettings::server())
        ->execute(u"UPDATE 基础档案表 SET 住址 = '新地址' WHERE zgid = ?"_s, {zgid});
    QTest::keySequence(&editor.dialog, QKeySequence::Save);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().last().title, u"错误"_s);
    QCOMPARE(Messages::shown().last().text, u"保存失败，该记录已被其他操作员修改，请刷新后再试"_s);
    QVERIFY(editor.editable());
    QVERIFY(editor.tool(u"saveAction")->isEnabled());
    QCOMPARE(editor.box(u"remarkEdit"_s)->text(), u"调往分厂"_s);
    QCOMPARE(column(zgid, u"住址"_s), u"新地址"_s);
    // 备注 is still empty, so the refused save wrote none of the typing.
    QCOMPARE(column(zgid, u"备注"_s), QString());

    // Opened again, it shows the other clerk's change and saves over it.
    Editor again(true, zgid);
    // A fresh editor loads the other clerk's address, so its later saves keep it, as the check on
    // 住址 at the end shows.
    QCOMPARE(again.box(u"addressEdit"_s)->text(), u"新地址"_s);
    again.tool(u"editAction")->trigger();
    again.box(u"remarkEdit"_s)->setText(u"调往分厂"_s);
    again.tool(u"saveAction")->trigger();
    QCOMPARE(Messages::shown().last().text, u"记录更新成功！"_s);
    again.tool(u"editAction")->trigger(); // and the next save follows its own
    again.box(u"remarkEdit"_s)->setText(u"已调往分厂"_s);
    again.tool(u"saveAction")->trigger();
    QCOMPARE(Messages::shown().last().text, u"记录更新成功！"_s);
    QCOMPARE(column(zgid, u"备注"_s), u"已调往分厂"_s);
    QCOMPARE(column(zgid, u"住址"_s), u"新地址"_s);
}

void TestEmployeeEditor::newRecords()
{
    TestHome home;
    Editor editor(false);
    QVERIFY(editor.ok);
    QCOMPARE(editor.box(u"creatorEdit"_s)->text(), u"admin"_s);
    QVERIFY(!editor.tool(u"editAction")->isVisible() && !editor.tool(u"deleteAction")->isVisible());
    // Ready for typing at once, as after 新增, the focus in 编号.
    QVERIFY(!editor.tool(u"newAction")->isEnabled() && editor.tool(u"saveAction")->isEnabled());
    QVERIFY(editor.editable());
    QVERIFY(editor.box(u"numberEdit"_s)->hasFocus());
    // Each pass triggers newAction, which empties the boxes, then fills and saves. The second pass
    // shows that after a save, new is enabled again and starts a clean record.
    for (const QString& number : {u"0100"_s, u"0101"_s}) {
        editor.tool(u"newAction")->trigger();
        QVERIFY(!editor.tool(u"newAction")->isEnabled() && editor.tool(u"saveAction")->isEnabled());
        QVERIFY(editor.box(u"numberEdit"_s)->text().isEmpty());
        editor.fillRequired();
        editor.box(u"numberEdit"_s)->setText(number);
        editor.tool(u"saveAction")->trigger();
        QCOMPARE(Messages::shown().last().text, u"记录添加成功！"_s);
        QVERIFY(editor.tool(u"newAction")->isEnabled() && !editor.tool(u"saveAction")->isEnabled());
    }
    QCOMPARE(employees(), 2);
    conn::Session cn;
    // Ordering by zgid makes row 0 the first record saved, numbered 0100.
    const TableRows rs = rowsOf(*cn, u"SELECT * FROM 基础档案表 ORDER BY zgid"_s);
    QCOMPARE(rs.text(0, u"编号"_s), u"0100"_s);
    QCOMPARE(rs.text(0, u"建档人"_s), u"admin"_s);
    // Starts at column 1; every other column of the first record must be non-null.
    for (int i = 1; i < rs.columns.size(); ++i)
        QVERIFY(!rs.value(0, i).isNull()); // every optional box stored as empty text
}

void TestEmployeeEditor::refusals_data()
{
    // Each row names the one box left empty and the exact warning the save must show for it.
    QTest::addColumn<QString>("emptyBox");
    QTest::addColumn<QString>("message");
    QTest::newRow("编号") << u"numberEdit"_s << u"保存失败,编号不能为空！"_s;
    QTest::newRow("姓名") << u"nameEdit"_s << u"保存失败,姓名不能为空！"_s;
    QTest::newRow("职工类型") << u"employeeTypeEdit"_s << u"保存失败,职工类型不能为空！"_s;
    QTest::newRow("单位") << u"unitEdit"_s << u"保存失败,职工所在单位不能为空！"_s;
    QTest::newRow("部门") << u"departmentEdit"_s << u"保存失效,职工所在部门不能为空！"_s;
}

void TestEmployeeEditor::refusals()
{
    QFETCH(QString, emptyBox);
    QFETCH(QString, message);
    TestHome home;
    Editor editor(false);
    editor.tool(u"newAction")->trigger();
    editor.fillRequired();
    editor.box(emptyBox)->clear();
    editor.box(u"nameEdit"_s)->clear(); // an earlier check wins: only the first failure is shown
    // The name is refilled unless it is the box under test, leaving exactly one required box
    // empty. For example, in the 单位 row both unitEdit and nameEdit are cleared and then the name
    // is refilled, so only 单位 is empty and its message is the one expected.
    if (emptyBox != u"nameEdit"_s)
        editor.box(u"nameEdit"_s)->setText(u"名"_s);
    editor.tool(u"saveAction")->trigger();
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().first().title, u"错误"_s);
    QCOMPARE(Messages::shown().first().text, message);
    // The refused save stored nothing, and the editor stays in entry mode for another try.
    QCOMPARE(employees(), 0);
    QVERIFY(editor.tool(u"saveAction")->isEnabled()); // still entering
}

void TestEmployeeEditor::duplicateNumber_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes keeps the number") << true;
    QTest::newRow("No empties it") << false;
}

void TestEmployeeEditor::duplicateNumber()
{
    QFETCH(bool, yes);
    TestHome home;
    // The number contains an apostrophe, so the duplicate lookup has to match it as text.
    home.addEmployee(u"O'1"_s, u"甲"_s, u"正式职工"_s);
    Editor editor(false);
    // Needs an active window: the duplicate check runs when the number box loses focus.
    QVERIFY(editor.active);
    editor.tool(u"newAction")->trigger();
    editor.box(u"numberEdit"_s)->setText(u"O'1"_s);
    Messages::setNextAnswer(yes);
    // The answer is queued before leaving the box, because the question is asked during the focus
    // change.
    editor.leave(u"numberEdit"_s);
    QCOMPARE(Messages::shown().size(), 1);
    QVERIFY(Messages::shown().first().question);
    QCOMPARE(Messages::shown().first().text, u"该编号已经存在，是否继续？"_s);
    // Yes keeps the typed number; No empties it and returns focus to the box for retyping.
    QCOMPARE(editor.box(u"numberEdit"_s)->text(), yes ? u"O'1"_s : QString());
    if (!yes)
        QVERIFY(editor.box(u"numberEdit"_s)->hasFocus());

    if (yes) { // a duplicate may then be saved
        editor.fillRequired();
        editor.box(u"numberEdit"_s)->setText(u"O'1"_s);
        editor.tool(u"saveAction")->trigger();
        // Two records: the seeded one and the new one with the same number.
        QCOMPARE(employees(), 2);
    }
}

void TestEmployeeEditor::duplicateNumberAtSave()
{
    QFETCH(bool, yes);
    TestHome home;
    home.addEmployee(u"0100"_s, u"甲"_s, u"正式职工"_s);
    Editor editor(false);
    editor.tool(u"newAction")->trigger();
    // Leaving no box means the duplicate check here can only come from the save itself.
    editor.fillRequired(); // 编号 0100, typed and saved from the toolbar without leaving the box
    Messages::setNextAnswer(yes);
    editor.tool(u"saveAction")->trigger();
    QVERIFY(Messages::shown().first().question);
    QCOMPARE(Messages::shown().first().text, u"该编号已经存在，是否继续？"_s);
    // With yes both records exist; with no only the seeded record remains.
    QCOMPARE(employees(), yes ? 2 : 1);
    // On no, the question is also the last message shown, so no success message followed it.
    QCOMPARE(Messages::shown().last().text, yes ? u"记录添加成功！"_s : u"该编号已经存在，是否继续？"_s);
    if (!yes) { // nothing saved, the number emptied, the rest of the typing kept
        QVERIFY(editor.box(u"numberEdit"_s)->text().isEmpty());
        QCOMPARE(editor.box(u"nameEdit"_s)->text(), u"新员工"_s);
    }
}

void TestEmployeeEditor::dates_data()
{
    // An empty stored value means the box is emptied on leaving and the save writes empty text.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("hyphens") << u"2007-1-9"_s << u"2007-01-09"_s;
    QTest::newRow("slashes") << u"2007/1/9"_s << u"2007-01-09"_s;
    QTest::newRow("dots") << u"2007.1.9"_s << u"2007-01-09"_s;
    QTest::newRow("digits") << u"20070109"_s << u"2007-01-09"_s;
    QTest::newRow("chinese") << u"2007年1月9日"_s << u"2007-01-09"_s;
    QTest::newRow("already normal") << u"2007-01-09"_s << u"2007-01-09"_s;
    QTest::newRow("leap day") << u"2024/2/29"_s << u"2024-02-29"_s;
    // 2023 is not a leap year, so 2/29 is rejected, while 2024/2/29 above is accepted.
    QTest::newRow("no such day") << u"2023/2/29"_s << QString();
    QTest::newRow("words") << u"去年"_s << QString();
    QTest::newRow("month 13") << u"2007-13-01"_s << QString();
    QTest::newRow("full-width hyphens") << u"１９８５－０３－０７"_s << u"1985-03-07"_s;
    QTest::newRow("full-width chinese") << u"１９８５年３月７日"_s << u"1985-03-07"_s;
    QTest::newRow("full-width slashes") << u"２００７／１／９"_s << u"2007-01-09"_s;
    // Two-digit years split between 29 and 30: 85 gives 1985, 07 gives 2007, 29 gives 2029 and 30
    // gives 1930.
    QTest::newRow("two-digit year, 19xx") << u"85-3-7"_s << u"1985-03-07"_s;
    QTest::newRow("two-digit year, 20xx") << u"07年1月9日"_s << u"2007-01-09"_s;
    QTest::newRow("two-digit year 29") << u"29.12.31"_s << u"2029-12-31"_s;
    QTest::newRow("two-digit year 30") << u"30.1.1"_s << u"1930-01-01"_s;
    QTest::newRow("full-width words") << u"ｎｏ"_s << QString();
}

void TestEmployeeEditor::dates()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestHome home;
    Editor editor(false);
    QVERIFY(editor.active);
    editor.tool(u"newAction")->trigger();
    // All five date boxes must normalise the same way when left.
    for (const QString& box : {u"birthDateEdit"_s, u"workStartEdit"_s, u"joinedEdit"_s, u"contractStartEdit"_s,
                               u"contractEndEdit"_s}) {
        editor.box(box)->setText(typed);
        editor.leave(box);
        QCOMPARE(editor.box(box)->text(), stored);
    }
    // Saved straight from the toolbar, a date is written in the same form.
    editor.fillRequired();
    editor.box(u"birthDateEdit"_s)->setText(typed);
    editor.tool(u"saveAction")->trigger();
    conn::Session cn;
    // There is no WHERE clause because the test home holds only the record just saved.
    QCOMPARE(cn->text(u"SELECT 出生日期 FROM 基础档案表"_s), stored);
    // Exactly one message, so neither leaving the date boxes nor the save showed a warning.
    QVERIFY(Messages::shown().size() == 1);
}

void TestEmployeeEditor::lookupList()
{
    TestHome home;
    Editor editor(false);
    QVERIFY(editor.active);
    const QString form = u"employmentFormEdit"_s;
    editor.box(form)->setFocus(Qt::TabFocusReason);
    // A lookup box is not read-only: it takes typing as well as a choice from its list.
    QVERIFY(!editor.box(form)->isReadOnly()); // it takes typing
    QTest::keyClick(editor.box(form), Qt::Key_F4);
    QTRY_VERIFY(editor.list(form)->isVisible());
    QCOMPARE(editor.listed(form).first(), u"固定期限劳动合同"_s);
    // Form of employment offers six entries, led by 固定期限劳动合同.
    QCOMPARE(editor.listed(form).size(), 6);
    QTest::keyClick(editor.list(form), Qt::Key_Escape);
    QTRY_VERIFY(!editor.list(form)->isVisible());
    // Index 1 is the second entry, 无固定期限劳动合同.
    editor.pick(form, 1);
    QCOMPARE(editor.box(form)->text(), u"无固定期限劳动合同"_s);
    QVERIFY(editor.box(u"contractStartEdit"_s)->hasFocus()); // the focus moves on

    // Back in the box, Alt+Down opens the list on the box's value.
    editor.box(form)->setFocus(Qt::TabFocusReason);
    // Alt+Down opens the same list with the current row on the box's value.
    QTest::keyClick(editor.box(form), Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(editor.list(form)->isVisible());
    QCOMPARE(editor.list(form)->currentIndex().data().toString(), u"无固定期限劳动合同"_s);
    QTest::keyClick(editor.list(form), Qt::Key_Escape);
    editor.box(u"sexEdit"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor.box(u"sexEdit"_s), Qt::Key_F4);
    QCOMPARE(editor.listed(u"sexEdit"_s), (QStringList{u"男"_s, u"女"_s}));
    QTest::keyClick(editor.list(u"sexEdit"_s), Qt::Key_Escape);

    // A list entry added meanwhile is offered at the next focus.
    {
        conn::Session cn;
        // The entry is written directly to 参数设置表 while the editor is open.
        cn->execute(u"INSERT INTO 参数设置表 (项目, 值) VALUES ('民族', '新民族')"_s);
    }
    editor.box(u"nationalityEdit"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor.box(u"nationalityEdit"_s), Qt::Key_F4);
    // The new entry appears last, so the list is read again when the box takes focus, not only
    // when the dialog loads.
    QCOMPARE(editor.listed(u"nationalityEdit"_s).last(), u"新民族"_s);
    QTest::keyClick(editor.list(u"nationalityEdit"_s), Qt::Key_Escape);
}

void TestEmployeeEditor::lookupTyping()
{
    TestHome home;
    lookups();
    Editor editor(false);
    QVERIFY(editor.active);
    QLineEdit* nationality = editor.box(u"nationalityEdit"_s);
    nationality->setFocus(Qt::TabFocusReason);
    // Typing filters the list to the entries holding what was typed.
    typeKeys(&editor.dialog, u"族"_s);
    QTRY_VERIFY(editor.list(u"nationalityEdit"_s)->isVisible());
    // More than ten entries contain 族, so the filter matches anywhere in an entry, not only at its
    // start.
    QVERIFY(editor.listed(u"nationalityEdit"_s).size() > 10);
    typeKeys(&editor.dialog, u"维"_s);
    // Two backspaces remove 维 and 族, leaving the box empty before 维吾 is typed.
    QTest::keyClick(nationality, Qt::Key_Backspace);
    QTest::keyClick(nationality, Qt::Key_Backspace);
    typeKeys(&editor.dialog, u"维吾"_s);
    QTRY_COMPARE(editor.listed(u"nationalityEdit"_s), QStringList{u"维吾尔族"_s});
    // Down and Enter take the entry and move on.
    QTest::keyClick(editor.list(u"nationalityEdit"_s), Qt::Key_Down);
    QTest::keyClick(editor.list(u"nationalityEdit"_s), Qt::Key_Return);
    QCOMPARE(nationality->text(), u"维吾尔族"_s);
    // Taking the entry moves the focus on to 政治面貌.
    QVERIFY(editor.box(u"politicalStatusEdit"_s)->hasFocus());

    // Part of a single entry stands for it when the box is left.
    QLineEdit* type = editor.box(u"employeeTypeEdit"_s);
    type->setFocus(Qt::TabFocusReason);
    typeKeys(&editor.dialog, u"返聘"_s);
    QTRY_VERIFY(editor.list(u"employeeTypeEdit"_s)->isVisible());
    // 返聘 is part of only one entry, so Tab completes the box to 退休返聘 without a message.
    pressKey(Qt::Key_Tab);
    QCOMPARE(type->text(), u"退休返聘"_s);
    QVERIFY(Messages::shown().isEmpty());

    // What is in no entry is refused with a message naming the list; the focus stays.
    QLineEdit* unit = editor.box(u"unitEdit"_s);
    unit->setFocus(Qt::TabFocusReason);
    typeKeys(&editor.dialog, u"火星分厂"_s);
    pressKey(Qt::Key_Tab);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().last().title, u"提示"_s);
    QCOMPARE(Messages::shown().last().text, u"“火星分厂”不在“单位”列表中，请从列表中选择（按 F4 打开列表）。"_s);
    QVERIFY(unit->hasFocus());
    // The rejected text is selected so that retyping replaces it; QTRY allows the selection to be
    // applied in a later event.
    QTRY_COMPARE(unit->selectedText(), u"火星分厂"_s);
    // An entry that matches several is refused too, and so is a save with a refused value.
    QLineEdit* education = editor.box(u"highestEducationEdit"_s);
    // 大学 is part of several 学历 entries, so it names no single one and is refused.
    education->setText(u"大学"_s);
    editor.fillRequired();
    editor.box(u"unitEdit"_s)->setText(u"火星分厂"_s);
    QTest::keySequence(&editor.dialog, QKeySequence::Save);
    // The save checks the unit before education: with both wrong, the unit's message comes first.
    QCOMPARE(Messages::shown().last().text, u"“火星分厂”不在“单位”列表中，请从列表中选择（按 F4 打开列表）。"_s);
    editor.box(u"unitEdit"_s)->setText(u"总厂"_s);
    QTest::keySequence(&editor.dialog, QKeySequence::Save);
    QCOMPARE(Messages::shown().last().text, u"“大学”不在“学历”列表中，请从列表中选择（按 F4 打开列表）。"_s);
    // After a refused save, the focus goes to the box holding the refused value.
    QCOMPARE(editor.dialog.focusWidget(), education);
    QCOMPARE(employees(), 0);
    education->setText(u"大学本科"_s);
    QTest::keySequence(&editor.dialog, QKeySequence::Save);
    QCOMPARE(Messages::shown().last().text, u"记录添加成功！"_s);
    QCOMPARE(employees(), 1);
}

void TestEmployeeEditor::storedValueOutsideTheList()
{
    // An entry taken out of its list since leaves the records holding it as they are, and saves.
    TestHome home;
    lookups();
    // 已停用类型 is in no list entry, standing for a value whose entry was removed after it was stored.
    const qint64 zgid = home.addEmployee(u"0007"_s, u"周七"_s, u"已停用类型"_s, u"总厂"_s, u"质检科"_s);
    Editor editor(true, zgid);
    editor.tool(u"editAction")->trigger();
    editor.box(u"employeeTypeEdit"_s)->setFocus(Qt::TabFocusReason);
    // Tab out of an untouched box raises no complaint, and the save below keeps the stored value
    // as it is.
    QTest::keyClick(editor.box(u"employeeTypeEdit"_s), Qt::Key_Tab);
    QVERIFY(Messages::shown().isEmpty());
    editor.tool(u"saveAction")->trigger();
    QCOMPARE(Messages::shown().last().text, u"记录更新成功！"_s);
    QCOMPARE(column(zgid, u"职工类型"_s), u"已停用类型"_s);
}

void TestEmployeeEditor::unitThenDepartment()
{
    TestHome home;
    lookups();
    Editor editor(false);
    QVERIFY(editor.active);
    editor.box(u"departmentEdit"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor.box(u"departmentEdit"_s), Qt::Key_F4);
    // The department list stays empty until a unit is chosen.
    QCOMPARE(editor.listed(u"departmentEdit"_s), QStringList()); // no unit chosen yet
    editor.box(u"unitEdit"_s)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor.box(u"unitEdit"_s), Qt::Key_F4);
    const QStringList units = editor.listed(u"unitEdit"_s);
    QCOMPARE(units.size(), 2);
    QTest::keyClick(editor.list(u"unitEdit"_s), Qt::Key_Escape);
    // The index is found by name, so the test does not depend on the order of the units.
    editor.pick(u"unitEdit"_s, int(units.indexOf(u"总厂"_s)));
    // Picking a unit moves the focus straight to the department box.
    QVERIFY(editor.box(u"departmentEdit"_s)->hasFocus());
    QTest::keyClick(editor.box(u"departmentEdit"_s), Qt::Key_F4);
    QCOMPARE(editor.listed(u"departmentEdit"_s), QStringList{u"质检科"_s});
    QTest::keyClick(editor.list(u"departmentEdit"_s), Qt::Key_Escape);
    editor.pick(u"departmentEdit"_s, 0);
    QCOMPARE(editor.box(u"departmentEdit"_s)->text(), u"质检科"_s);

    editor.box(u"unitEdit"_s)->setFocus(Qt::TabFocusReason);
    editor.pick(u"unitEdit"_s, int(units.indexOf(u"分厂"_s)));
    QCOMPARE(editor.box(u"departmentEdit"_s)->text(), u"质检科"_s); // left as it was
    QTest::keyClick(editor.box(u"departmentEdit"_s), Qt::Key_F4);
    // The department list now holds only 分厂's departments, although the box still shows 质检科.
    QCOMPARE(editor.listed(u"departmentEdit"_s), QStringList{u"仓库"_s}); // the new unit's
    QTest::keyClick(editor.list(u"departmentEdit"_s), Qt::Key_Escape);
    // Leaving the department now names the unit's list.
    QTest::keyClick(editor.box(u"departmentEdit"_s), Qt::Key_Tab);
    // The refusal names the list as the chosen unit's departments.
    QCOMPARE(Messages::shown().last().text, u"“质检科”不在“分厂的部门”列表中，请从列表中选择（按 F4 打开列表）。"_s);
}

void TestEmployeeEditor::photoUnderSafeName()
{
    TestHome home;
    QImage picture(60, 80, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString chosen = home.file(u"chosen.png"_s);
    QVERIFY(picture.save(chosen));
    Editor editor(false);
    editor.tool(u"newAction")->trigger();
    editor.fillRequired();
    editor.box(u"numberEdit"_s)->setText(u"../.."_s);
    // A number and a name made of path separators and reserved file-name characters test the name
    // the photo is stored under.
    editor.box(u"nameEdit"_s)->setText(u"a/b\\c:*?"_s);
    FileDialogs::setNextFileName(chosen);
    QTest::mouseClick(editor.dialog.findChild<QPushButton*>(u"addPhotoButton"_s), Qt::LeftButton);
    QVERIFY(Messages::shown().isEmpty());
    // "../.." and "a/b\c:*?" give "_._..a_b_c___.jpg", and the stored path points into the photos
    // folder with the .jpg extension although a .png was chosen.
    QCOMPARE(editor.dialog.photoPath(), u"/photos/_._..a_b_c___.jpg"_s);
    QCOMPARE(QDir(ProgramHome::photosDir()).entryList(QDir::Files), QStringList{u"_._..a_b_c___.jpg"_s});
    QVERIFY(editor.dialog.photoShown());
    editor.tool(u"saveAction")->trigger();
    conn::Session cn;
    QCOMPARE(cn->text(u"SELECT 像片 FROM 基础档案表"_s), u"/photos/_._..a_b_c___.jpg"_s);
    // Besides the chosen picture and the two ini files, nothing may be written in the home folder,
    // so the photo did not land outside the photos folder.
    QStringList outside = QDir(home.path()).entryList(QDir::Files);
    outside.removeAll(u"chosen.png"_s);
    outside.removeAll(u"hrpay.ini"_s);
    outside.removeAll(u"layout.ini"_s); // the folder the photo came from, for the next dialog
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u',')));
}

void TestEmployeeEditor::photoRefusals()
{
    TestHome home;
    Editor editor(false);
    editor.tool(u"newAction")->trigger();
    QTest::mouseClick(editor.dialog.findChild<QPushButton*>(u"addPhotoButton"_s), Qt::LeftButton);
    // A photo cannot be chosen before both number and name are filled in.
    QCOMPARE(Messages::shown().last().text, u"请先录入编号、姓名然后再选择照片！"_s);
    QCOMPARE(Messages::shown().last().icon, MessageIcon::Information);

    editor.fillRequired();
    const QString notPicture = home.file(u"notes.jpg"_s);
    // The file has a .jpg name but is not an image, so the check must look at the content, not the
    // extension.
    QFile f(notPicture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    FileDialogs::setNextFileName(notPicture);
    QTest::mouseClick(editor.dialog.findChild<QPushButton*>(u"addPhotoButton"_s), Qt::LeftButton);
    QVERIFY(Messages::shown().last().text.startsWith(u"无法读取所选图片"_s));
    // A refused picture copies no file and sets no photo path.
    QVERIFY(QDir(ProgramHome::photosDir()).entryList(QDir::Files).isEmpty());
    QVERIFY(editor.dialog.photoPath().isEmpty());
    QCOMPARE(editor.box(u"nameEdit"_s)->text(), u"新员工"_s); // nothing typed is lost

    FileDialogs::setNextFileName(QString()); // cancelled
    // Clearing the shown messages makes the check below cover only the cancelled click.
    Messages::clearShown();
    QTest::mouseClick(editor.dialog.findChild<QPushButton*>(u"addPhotoButton"_s), Qt::LeftButton);
    QVERIFY(Messages::shown().isEmpty());
}

void TestEmployeeEditor::missingPhotoFile()
{
    TestHome home;
    const qint64 zgid = home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s, u"总厂"_s, u"质检科"_s);
    {
        conn::Session cn;
        // The path points to a photo file that does not exist.
        cn->execute(u"UPDATE 基础档案表 SET 像片 = '/photos/gone.jpg' WHERE zgid = ?"_s, {zgid});
    }
    Editor editor(true, zgid);
    // The editor neither shows the missing photo nor keeps its path.
    QVERIFY(!editor.dialog.photoShown());
    QVERIFY(editor.dialog.photoPath().isEmpty());
    editor.tool(u"editAction")->trigger();
    editor.tool(u"saveAction")->trigger();
    QCOMPARE(column(zgid, u"像片"_s), QString()); // a later save stores no photo
}

void TestEmployeeEditor::deleteRecord()
{
    TestHome home;
    const qint64 zgid = home.addEmployee(u"0001"_s, u"甲"_s, u"正式职工"_s, u"总厂"_s, u"质检科"_s);
    home.addEmployee(u"0002"_s, u"乙"_s, u"正式职工"_s);
    {
        conn::Session cn;
        cn->execute(u"INSERT INTO 家庭成员表 (czgid, 职工姓名, 成员姓名) VALUES (?, '甲', '甲父')"_s, {zgid});
        cn->execute(u"INSERT INTO 工资管理表 (gzgid, 姓名) VALUES (?, '甲')"_s, {zgid});
    }
    Editor editor(true, zgid);
    editor.tool(u"editAction")->trigger();
    // Answering no leaves both records and keeps the dialog open.
    Messages::setNextAnswer(false);
    editor.tool(u"deleteAction")->trigger();
    QCOMPARE(employees(), 2);
    QVERIFY(editor.dialog.isVisible());

    QSignalSpy saved(&editor.dialog, &EmployeeEditor::employeesChanged);
    Messages::setNextAnswer(true);
    editor.tool(u"deleteAction")->trigger();
    QCOMPARE(Messages::shown().last().text, u"记录删除成功！"_s);
    // Entry 0 is the question answered no and entry 1 the question answered yes; the success
    // message is last.
    QCOMPARE(Messages::shown().at(1).text, u"是否要删除该记录？"_s);
    QVERIFY(Messages::shown().at(1).defaultNo); // Enter keeps the employee
    QVERIFY(!editor.dialog.isVisible());
    QCOMPARE(saved.count(), 1); // the browser reloads its list and counts without the employee
    QCOMPARE(employees(), 1);
    conn::Session cn;
    // The counts of 家庭成员表 and 工资管理表 are both expected to be one row after the delete.
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 家庭成员表"_s), 1);
    QCOMPARE(cn->integer(u"SELECT count(*) FROM 工资管理表"_s), 1);
}

void TestEmployeeEditor::parametersNeedTheRight()
{
    TestHome home;
    // This operator is added with its own rights string, which OperatorsDb returns to the editor
    // when it is built.
    home.addOperator(u"录入员"_s, u"pw"_s, u"111011"_s);
    Editor editor(false, 0, u"录入员"_s);
    editor.tool(u"lookupListsAction")->trigger();
    // Only the refusal is shown; no parameter dialog opens.
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().text, u"您没有系统参数设置的权限！"_s);
}

void TestEmployeeEditor::fitsTheScreen()
{
    // The test screen (800 × 600) is narrower than the record: the dialog keeps to the screen, its
    // toolbar stays whole and the record scrolls below it.
    TestHome home;
    Editor editor(false);
    // The available geometry leaves out taskbars, so the dialog must fit inside what can actually
    // be shown.
    const QSize available = editor.dialog.screen()->availableGeometry().size();
    QVERIFY(editor.dialog.width() < available.width() && editor.dialog.height() < available.height());
    auto* toolbar = editor.dialog.findChild<QToolBar*>(u"toolbar"_s);
    // Each visible, non-separator action must have a visible button lying wholly inside the
    // dialog, so none is cut off or pushed into an overflow menu.
    for (QAction* action : toolbar->actions()) {
        QWidget* button = toolbar->widgetForAction(action);
        if (action->isSeparator() || !action->isVisible())
            continue;
        QVERIFY2(button && button->isVisible(), qPrintable(action->text()));
        // The button's origin is mapped into dialog coordinates before checking that its rectangle
        // fits.
        QVERIFY(editor.dialog.rect().contains(QRect(button->mapTo(&editor.dialog, QPoint(0, 0)), button->size())));
    }
    auto* scroll = editor.dialog.findChild<QScrollArea*>(u"fitScroll"_s);
    QVERIFY(scroll);
    QLineEdit* remark = editor.box(u"remarkEdit"_s);
    remark->setFocus(Qt::TabFocusReason);
    // Scrolling to the remark box and finding part of it visible shows that the lowest box can be
    // reached through fitScroll.
    scroll->ensureWidgetVisible(remark);
    QVERIFY(!remark->visibleRegion().isEmpty());
}

// QTEST_MAIN creates the application and runs the slots in order. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEmployeeEditor)
#include "TestEmployeeEditor.moc"
