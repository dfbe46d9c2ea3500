/*
 * Qt Test suite for the employee archive browser. Each test builds a fresh TestHome, seeds units
 * and types with company() and employees with staff(), loads an EmployeeBrowser, and drives it
 * through child widgets found by object name. It then checks the listed numbers, the two count
 * labels, and the messages Messages recorded. Tests that open the modal EmployeeEditor register a
 * whenModal callback before the click that opens it, so the editor is driven while the browser
 * waits. The export tests read back the written workbook and compare the GUI export with the
 * headless command-line export.
 */
#include "cli/CommandLine.h"
#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/TextTableModel.h"
#include "core/archive/ArchiveDb.h"
#include "core/postgresql/PostgresConnection.h"
#include "export/WorkbookTemplate.h"
#include "gui/Services.h"
#include "gui/archive/EmployeeBrowser.h"
#include "gui/archive/EmployeeEditor.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Units 总厂 (质检科, 仓库) and 分厂 (质检科); types 正式职工, 临时工 and 临时工（季节）.
void company(const TestHome& home)
{
    // Existing 职工类型 rows are deleted first so the type filter holds exactly these three types;
    // opensOnFirstType relies on this to count 3 types plus 全部 = 4 combo items.
    conn::Session cn;
    cn->execute(u"DELETE FROM 参数设置表 WHERE 项目 = '职工类型'"_s);
    for (const QString& type : {u"正式职工"_s, u"临时工"_s, u"临时工（季节）"_s})
        cn->execute(u"INSERT INTO 参数设置表 (项目, 值) VALUES ('职工类型', ?)"_s, {type});
    // Each unit gets a row with Root 0 naming itself, and each department a Root 1 row under its
    // unit. 质检科 exists under both units so tree filters can show that a department matches only
    // inside its own unit.
    for (const auto& [unit, name, root] : {std::tuple{u"总厂"_s, u"总厂"_s, 0}, {u"总厂"_s, u"质检科"_s, 1},
                                           {u"总厂"_s, u"仓库"_s, 1}, {u"分厂"_s, u"分厂"_s, 0},
                                           {u"分厂"_s, u"质检科"_s, 1}})
        cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES (?, ?, ?)"_s, {unit, name, root});
    Q_UNUSED(home)
}

// Numbers are added out of order (0005 first), so the ascending lists the tests expect show that
// the browser sorts by number. 0002's apostrophe and 0004's percent sign feed the quote and
// literal-percent search rows in filters_data.
void staff(const TestHome& home)
{
    home.addEmployee(u"0005"_s, u"王五"_s, u"正式职工"_s, u"总厂"_s, u"质检科"_s);
    home.addEmployee(u"0001"_s, u"张三"_s, u"正式职工"_s, u"总厂"_s, u"仓库"_s, u"女"_s);
    home.addEmployee(u"0003"_s, u"李四"_s, u"临时工"_s, u"分厂"_s, u"质检科"_s);
    home.addEmployee(u"0002"_s, u"O'Neil 王"_s, u"临时工（季节）"_s, u"总厂"_s, u"质检科"_s);
    home.addEmployee(u"0004"_s, u"100%张"_s, u"正式职工"_s, u"分厂"_s, u"质检科"_s);
}

// Reads column 0 of every model row in display order, so comparisons check the sort order as well
// as the members.
QStringList numbers(const EmployeeBrowser& browser)
{
    QStringList out;
    for (int row = 0; row < browser.model()->rowCount(); ++row)
        out << browser.model()->textAt(row, 0);
    return out;
}

// Walks from the single top-level company item to its unit children, then to their department
// children, matching on column 0 text. An empty unit returns the company item and an empty
// department returns the unit. nullptr means no match. For example, ("分厂", "质检科") passes over 总厂
// even though 总厂 also has a 质检科 child.
QTreeWidgetItem* node(QTreeWidget* tree, const QString& unit, const QString& department = {})
{
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (unit.isEmpty())
        return root;
    for (int u = 0; u < root->childCount(); ++u) {
        QTreeWidgetItem* unitNode = root->child(u);
        if (unitNode->text(0) != unit)
            continue;
        if (department.isEmpty())
            return unitNode;
        for (int d = 0; d < unitNode->childCount(); ++d)
            if (unitNode->child(d)->text(0) == department)
                return unitNode->child(d);
    }
    return nullptr;
}

} // namespace

class TestArchiveBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function, so each test starts with message and desktop test modes set
    // and can inspect Messages::shown() and Desktop::started().
    void init()
    {
        Messages::setTestMode(true);
        Desktop::setTestMode(true);
    }
    void opensOnFirstType();
    void opensOnEveryoneWithoutTypes();
    void filters_data();
    void filters();
    void emptySearchRefused();
    void editorSaveRefreshesList();
    void otherClerksChangesShowOnActivation();
    void editorDeleteRefreshesCounts();
    void newEmployeesByTyping();
    void exportWritesTheTypeInNumberOrder();
    void headlessExportMatches();
};

// With types present, the browser opens on the first type. Of the five employees, 0001, 0004 and
// 0005 are 正式职工, so listedCount shows 3 while totalCount shows all 5.
void TestArchiveBrowser::opensOnFirstType()
{
    TestHome home;
    company(home);
    staff(home);
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    // The tester watches the model for the whole test and reports any inconsistent signal or data
    // through QtTest.
    QAbstractItemModelTester tester(browser.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(browser.load());
    auto* combo = browser.findChild<QComboBox*>(u"typeFilter"_s);
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(3), u"全部"_s);
    QCOMPARE(combo->currentText(), u"正式职工"_s);
    QCOMPARE(numbers(browser), (QStringList{u"0001"_s, u"0004"_s, u"0005"_s}));
    QCOMPARE(browser.findChild<QLabel*>(u"totalCount"_s)->text(), u"5 人"_s);
    QCOMPARE(browser.findChild<QLabel*>(u"listedCount"_s)->text(), u"3 人"_s);
    QVERIFY(browser.findChild<QTableView*>(u"employeeList"_s)->isColumnHidden(ArchiveDb::kListKeyColumn));
    QVERIFY(!browser.findChild<QWidget*>(u"busyPanel"_s)->isVisible());
    // The first row carries a decoration, so the list shows an icon beside each number.
    QVERIFY(!browser.model()->data(browser.model()->index(0, 0), Qt::DecorationRole).isNull());
    QCOMPARE(browser.findChild<QTreeWidget*>(u"orgTree"_s)->topLevelItem(0)->text(0), u"测试公司"_s);

    // One click turns the grid off, which shows that the list starts with grid lines on.
    auto* grid = browser.findChild<QCheckBox*>(u"gridLinesBox"_s);
    grid->click();
    QVERIFY(!browser.findChild<QTableView*>(u"employeeList"_s)->showGrid());
    auto* expand = browser.findChild<QCheckBox*>(u"expandAllBox"_s);
    // Expanding all must open the unit level too, checked here on 总厂.
    expand->click();
    QVERIFY(node(browser.findChild<QTreeWidget*>(u"orgTree"_s), u"总厂"_s)->isExpanded());
}

// company() is not called and all types are removed. The filter then has a single entry and every
// employee is listed.
void TestArchiveBrowser::opensOnEveryoneWithoutTypes()
{
    TestHome home;
    staff(home);
    {
        // The block ends this session before the browser loads.
        conn::Session cn;
        cn->execute(u"DELETE FROM 参数设置表 WHERE 项目 = '职工类型'"_s);
    }
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    QVERIFY(browser.load());
    QCOMPARE(browser.findChild<QComboBox*>(u"typeFilter"_s)->count(), 1);
    QCOMPARE(numbers(browser), (QStringList{u"0001"_s, u"0002"_s, u"0003"_s, u"0004"_s, u"0005"_s}));
}

// Each row picks a type first, then applies one action. Rows with "type" just keep the list that
// the chosen type gives.
void TestArchiveBrowser::filters_data()
{
    QTest::addColumn<QString>("type");   // chosen in the type filter first
    QTest::addColumn<QString>("action"); // "type", "name:<text>", "node:<unit>/<department>"
    QTest::addColumn<QStringList>("expected");
    // The type filter matches exactly: 临时工 does not pick up 0002, whose type is 临时工（季节）.
    QTest::newRow("type is exact") << u"临时工"_s << u"type"_s << QStringList{u"0003"_s};
    QTest::newRow("everyone") << u"全部"_s << u"type"_s
                              << QStringList{u"0001"_s, u"0002"_s, u"0003"_s, u"0004"_s, u"0005"_s};
    QTest::newRow("company node with 全部") << u"全部"_s << u"node:/"_s
                                           << QStringList{u"0001"_s, u"0002"_s, u"0003"_s, u"0004"_s, u"0005"_s};
    // Clicking a tree node matches the type as a part of the text. With 临时工 chosen, the company
    // node lists 0003 and also 0002 (临时工（季节）).
    QTest::newRow("tree takes the type as a part") << u"临时工"_s << u"node:/"_s << QStringList{u"0002"_s, u"0003"_s};
    QTest::newRow("unit node") << u"正式职工"_s << u"node:总厂/"_s << QStringList{u"0001"_s, u"0005"_s};
    QTest::newRow("department of one unit") << u"全部"_s << u"node:总厂/质检科"_s << QStringList{u"0002"_s, u"0005"_s};
    QTest::newRow("same department, other unit") << u"全部"_s << u"node:分厂/质检科"_s
                                                 << QStringList{u"0003"_s, u"0004"_s};
    // The name search ignores the chosen 临时工 type. 王 finds 0005 王五 (正式职工) and 0002 O'Neil 王.
    QTest::newRow("name ignores type and tree") << u"临时工"_s << u"name:王"_s << QStringList{u"0002"_s, u"0005"_s};
    QTest::newRow("name with a quote") << u"全部"_s << u"name:O'Neil"_s << QStringList{u"0002"_s};
    QTest::newRow("percent is literal") << u"全部"_s << u"name:0%"_s << QStringList{u"0004"_s};
    // The leading space is kept in the search: " 王" matches only O'Neil 王, not 王五.
    QTest::newRow("untrimmed text searched") << u"全部"_s << u"name: 王"_s << QStringList{u"0002"_s};
}

void TestArchiveBrowser::filters()
{
    QFETCH(QString, type);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    TestHome home;
    company(home);
    staff(home);
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    QVERIFY(browser.load());
    auto* combo = browser.findChild<QComboBox*>(u"typeFilter"_s);
    QVERIFY(chooseInCombo(combo, type));
    if (action.startsWith(u"name:"_s)) {
        typeInto(browser.findChild<QLineEdit*>(u"nameSearch"_s), action.mid(5));
        QTest::mouseClick(browser.findChild<QPushButton*>(u"searchButton"_s), Qt::LeftButton);
    } else if (action.startsWith(u"node:"_s)) {
        // "node:/" splits into two empty parts, which selects the company item. "node:总厂/" selects
        // the unit alone.
        const QStringList path = action.mid(5).split(u'/');
        auto* tree = browser.findChild<QTreeWidget*>(u"orgTree"_s);
        QTreeWidgetItem* target = node(tree, path.at(0), path.at(1));
        QVERIFY(target);
        QVERIFY(clickTreeItem(target));
    }
    QCOMPARE(numbers(browser), expected);
    // listedCount must follow every filter, for example "2 人" for two matches.
    QCOMPARE(browser.findChild<QLabel*>(u"listedCount"_s)->text(), QString::number(expected.size()) + u" 人"_s);
    // No filter or search in the table may show any message.
    QVERIFY(Messages::shown().isEmpty());
}

// Whitespace-only text counts as empty, unlike the untrimmed search in filters. The browser warns
// once and leaves the list as it was.
void TestArchiveBrowser::emptySearchRefused()
{
    TestHome home;
    staff(home);
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    QVERIFY(browser.load());
    const QStringList before = numbers(browser);
    typeInto(browser.findChild<QLineEdit*>(u"nameSearch"_s), u"   "_s);
    QTest::mouseClick(browser.findChild<QPushButton*>(u"searchButton"_s), Qt::LeftButton);
    QCOMPARE(Messages::shown().size(), 1);
    QCOMPARE(Messages::shown().first().icon, MessageIcon::Warning);
    QCOMPARE(Messages::shown().first().title, u"提示"_s);
    QCOMPARE(Messages::shown().first().text, u"请输入要查找的职工姓名！"_s);
    QCOMPARE(numbers(browser), before);
}

// Row 1 under 正式职工 is 0004. The editor renames it, and the browser must reload with the same type
// chosen.
void TestArchiveBrowser::editorSaveRefreshesList()
{
    TestHome home;
    company(home);
    staff(home);
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    QVERIFY(browser.load());
    browser.show();
    auto* list = browser.findChild<QTableView*>(u"employeeList"_s);
    // Counts the editors shown; any beyond the first is closed again so the test goes on.
    struct EditorCount : QObject {
        int shown = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<EmployeeEditor*>(watched) && ++shown > 1)
                QTimer::singleShot(0, watched, [watched] { static_cast<QDialog*>(watched)->done(0); });
            return false;
        }
    } editors;
    qApp->installEventFilter(&editors);
    bool sawEditor = false;
    // The callback drives the editor through its actions: edit, then save the new name, then
    // close.
    whenModal([&](QWidget* modal) {
        auto* editor = qobject_cast<EmployeeEditor*>(modal);
        if (!editor)
            return;
        sawEditor = true;
        QCOMPARE(editor->findChild<QLineEdit*>(u"numberEdit"_s)->text(), u"0004"_s);
        editor->findChild<QAction*>(u"editAction"_s)->trigger();
        editor->findChild<QLineEdit*>(u"nameEdit"_s)->setText(u"赵六"_s);
        editor->findChild<QAction*>(u"saveAction"_s)->trigger();
        editor->findChild<QAction*>(u"closeAction"_s)->trigger();
    });
    // A type added meanwhile (the editor's 参数设置) joins the type filter after the save.
    conn::Session()->execute(u"INSERT INTO 参数设置表 (项目, 值) VALUES ('职工类型', '合同工')"_s);
    QVERIFY(clickTableRow(list, 1, true));
    qApp->removeEventFilter(&editors);
    QVERIFY(sawEditor);
    QCOMPARE(editors.shown, 1); // a double-click opens the record once
    // Column 2 holds the name. Row 1 is still 0004 because the sort and filter are unchanged.
    QCOMPARE(browser.model()->textAt(1, 2), u"赵六"_s); // reloaded with the same filter
    QCOMPARE(numbers(browser), (QStringList{u"0001"_s, u"0004"_s, u"0005"_s}));
    auto* types = browser.findChild<QComboBox*>(u"typeFilter"_s);
    QCOMPARE(types->currentText(), u"正式职工"_s);
    QVERIFY(types->findText(u"合同工"_s) >= 0);
    QCOMPARE(types->itemText(types->count() - 1), u"全部"_s);
    QCOMPARE(types->count(), 5);
}

// On a server the list shows what another clerk changed once its window is active again, on the
// row the clerk was on; unchanged tables are not read again.
void TestArchiveBrowser::otherClerksChangesShowOnActivation()
{
    // Runs only against a PostgreSQL server and is skipped otherwise.
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    company(home);
    staff(home);
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    QVERIFY(browser.load());
    browser.show();
    QVERIFY(QTest::qWaitForWindowActive(&browser));
    auto* list = browser.findChild<QTableView*>(u"employeeList"_s);
    // Row 1 (0004) becomes current, so the test can check that the selection follows the record
    // after the reload.
    QVERIFY(clickTableRow(list, 1));
    QCOMPARE(browser.model()->textAt(list->currentIndex().row(), 0), u"0004"_s);
    int reloads = 0;
    // Each modelReset counts as one reload of the list.
    connect(browser.model(), &QAbstractItemModel::modelReset, this, [&] { ++reloads; });
    QWidget elsewhere;
    auto activate = [](QWidget* window) {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    };
    // Switching away and back with no change in the database must not reload. The short wait gives
    // a late reload time to show up.
    QVERIFY(activate(&elsewhere));
    QVERIFY(activate(&browser));
    QTest::qWait(50);
    QCOMPARE(reloads, 0);

    QVERIFY(activate(&elsewhere));
    {
        // A separate connection stands in for the other clerk. The block closes it before the
        // browser is activated again.
        const auto other = conn::postgresql::connect(DatabaseSettings::server());
        other->execute(u"INSERT INTO 基础档案表 (编号, 姓名, 职工类型) VALUES ('0000', '钱七', '正式职工')"_s);
        other->execute(u"UPDATE 基础档案表 SET 姓名 = '赵六' WHERE 编号 = '0004'"_s);
    }
    QVERIFY(activate(&browser));
    // The reload may come after activation, so the list is retried. 0000 sorts first and pushes
    // 0004 from row 1 to row 2. totalCount becomes 5+1 = 6 and listedCount 3+1 = 4.
    QTRY_COMPARE(numbers(browser), (QStringList{u"0000"_s, u"0001"_s, u"0004"_s, u"0005"_s}));
    QCOMPARE(browser.model()->textAt(2, 2), u"赵六"_s);
    QCOMPARE(list->currentIndex().row(), 2); // still 0004
    QCOMPARE(browser.findChild<QLabel*>(u"totalCount"_s)->text(), u"6 人"_s);
    QCOMPARE(browser.findChild<QLabel*>(u"listedCount"_s)->text(), u"4 人"_s);
}

// Deleting 0004 from the editor must lower both counts: total 5→4 and listed 3→2.
void TestArchiveBrowser::editorDeleteRefreshesCounts()
{
    TestHome home;
    company(home);
    staff(home);
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    QVERIFY(browser.load());
    browser.show();
    auto* total = browser.findChild<QLabel*>(u"totalCount"_s);
    auto* listed = browser.findChild<QLabel*>(u"listedCount"_s);
    QCOMPARE(total->text(), u"5 人"_s);
    QCOMPARE(listed->text(), u"3 人"_s);
    bool deleted = false;
    whenModal([&](QWidget* modal) {
        auto* editor = qobject_cast<EmployeeEditor*>(modal);
        if (!editor)
            return;
        // Answers the delete confirmation with yes.
        Messages::setNextAnswer(true);
        deleted = clickToolButton(editor, u"editAction"_s) && clickToolButton(editor, u"deleteAction"_s);
        // If the editor is still open after deleting, it is closed so the double-click returns.
        if (editor->isVisible())
            static_cast<QDialog*>(editor)->done(QDialog::Rejected);
    });
    QVERIFY(clickTableRow(browser.findChild<QTableView*>(u"employeeList"_s), 1, true));
    QVERIFY(deleted);
    QVERIFY(!Messages::shown().isEmpty());
    QCOMPARE(Messages::shown().last().text, u"记录删除成功！"_s);
    QCOMPARE(total->text(), u"4 人"_s);
    QCOMPARE(listed->text(), u"2 人"_s);
    QCOMPARE(numbers(browser), (QStringList{u"0001"_s, u"0005"_s}));
}

void TestArchiveBrowser::newEmployeesByTyping()
{
    // 新增职工 opens a form ready for typing; two employees typed in with keys only (Tab between
    // the boxes, Ctrl+S to save, Ctrl+N for the next, Esc to close); both counters follow.
    TestHome home;
    company(home);
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    QVERIFY(browser.load());
    browser.showMaximized();
    QVERIFY(QTest::qWaitForWindowActive(&browser));
    auto* total = browser.findChild<QLabel*>(u"totalCount"_s);
    auto* listed = browser.findChild<QLabel*>(u"listedCount"_s);
    QCOMPARE(total->text(), u"0 人"_s);
    struct Typed {
        QString number, name, sex, nationality, birthDate, type, unit, department;
    };
    // The typed values are short or loose forms: 正式, 仓, 汉, "1990-1-2" and "85/12/3". The stored
    // rows checked at the end expect 正式职工, 仓库, 汉族, 1990-01-02 and 1985-12-03.
    const Typed people[] = {{u"0101"_s, u"陈红"_s, u"女"_s, u"汉"_s, u"1990-1-2"_s, u"正式"_s, u"总厂"_s, u"仓"_s},
                            {u"0102"_s, u"林海"_s, u"男"_s, u"回族"_s, u"85/12/3"_s, u"正式职工"_s, u"分厂"_s, u"质检科"_s}};
    bool typed = false;
    whenModal([&](QWidget* modal) {
        auto* editor = qobject_cast<EmployeeEditor*>(modal);
        // Returns the object name of the focused widget, or an empty string when nothing has
        // focus.
        auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        // Types into the focused box, after checking that Tab brought the focus there.
        auto into = [&](const QString& box, const QString& text) {
            QCOMPARE(focused(), box);
            typeKeys(editor, text);
            pressKey(Qt::Key_Tab);
        };
        auto skip = [&](int boxes) {
            for (int i = 0; i < boxes; ++i)
                pressKey(Qt::Key_Tab);
        };
        // QVERIFY and QCOMPARE return from the enclosing function on failure. Wrapping the checks
        // in this lambda makes a failure return only from the lambda, so the close below still
        // runs.
        [&] {
            QVERIFY(editor);
            editor->activateWindow(); // as the desktop does for a dialog it shows
            QTRY_COMPARE(QApplication::activeWindow(), editor);
            for (const Typed& person : people) {
                // The second loop pass starts again at numberEdit, so Ctrl+N must leave an empty
                // form with focus on the number box.
                into(u"numberEdit"_s, person.number);
                into(u"nameEdit"_s, person.name);
                skip(3); // 籍贯, 住址, 邮编
                into(u"sexEdit"_s, person.sex);
                skip(2); // 婚否, 健康状况
                into(u"nationalityEdit"_s, person.nationality);
                skip(2); // 政治面貌, 身份证号
                into(u"birthDateEdit"_s, person.birthDate);
                into(u"employeeTypeEdit"_s, person.type);
                into(u"unitEdit"_s, person.unit);
                into(u"departmentEdit"_s, person.department);
                // Each Ctrl+S save records one 记录添加成功！ message, so two people give exactly two
                // messages.
                QTest::keySequence(QApplication::focusWidget(), QKeySequence::Save);
                QVERIFY(!Messages::shown().isEmpty());
                QCOMPARE(Messages::shown().last().icon, MessageIcon::Information);
                QCOMPARE(Messages::shown().last().title, u"提示"_s);
                QCOMPARE(Messages::shown().last().text, u"记录添加成功！"_s);
                QTest::keySequence(QApplication::focusWidget(), QKeySequence::New);
            }
            QCOMPARE(Messages::shown().size(), 2);
            pressKey(Qt::Key_Escape);
            // typed is set only when every check in the lambda passed.
            typed = true;
        }();
        if (editor && editor->isVisible())
            static_cast<QDialog*>(editor)->done(QDialog::Rejected); // a failed check must not leave the test waiting
    });
    QVERIFY(clickToolButton(&browser, u"newEmployeeAction"_s));
    QVERIFY(typed);
    QCOMPARE(total->text(), u"2 人"_s);
    QCOMPARE(listed->text(), u"2 人"_s);
    QCOMPARE(numbers(browser), (QStringList{u"0101"_s, u"0102"_s}));
    conn::Session cn;
    // Ordered by number, so row 0 is 0101 陈红 and row 1 is 0102 林海. 建档人 must hold the logged-in
    // operator, admin.
    const TableRows rs = rowsOf(*cn, u"SELECT 姓名, 性别, 民族, 出生日期, 职工类型, 单位, 部门, 建档人 FROM 基础档案表 ORDER BY 编号"_s);
    QCOMPARE(rs.text(0, u"姓名"_s), u"陈红"_s);
    QCOMPARE(rs.text(0, u"性别"_s), u"女"_s);
    QCOMPARE(rs.text(0, u"民族"_s), u"汉族"_s);
    QCOMPARE(rs.text(0, u"出生日期"_s), u"1990-01-02"_s);
    QCOMPARE(rs.text(0, u"职工类型"_s), u"正式职工"_s);
    QCOMPARE(rs.text(0, u"单位"_s), u"总厂"_s);
    QCOMPARE(rs.text(0, u"部门"_s), u"仓库"_s);
    QCOMPARE(rs.text(0, u"建档人"_s), u"admin"_s);
    QCOMPARE(rs.text(1, u"姓名"_s), u"林海"_s);
    QCOMPARE(rs.text(1, u"民族"_s), u"回族"_s);
    QCOMPARE(rs.text(1, u"出生日期"_s), u"1985-12-03"_s);
    QCOMPARE(rs.text(1, u"部门"_s), u"质检科"_s);
}

// 0012 adds a fourth 正式职工, so the export must list 0001, 0004, 0005 and 0012 in number order. The
// file name starts with the chosen type.
void TestArchiveBrowser::exportWritesTheTypeInNumberOrder()
{
    TestHome home;
    company(home);
    staff(home);
    home.addEmployee(u"0012"_s, u"钱七"_s, u"正式职工"_s, u"总厂"_s, u"仓库"_s);
    EmployeeBrowser browser(Operator{u"admin"_s, u"111111"_s});
    QVERIFY(browser.load());
    browser.showMaximized(); // as the main window shows it
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(clickToolButton(&browser, u"exportAction"_s)); // 导出Excel
    const QStringList files = QDir(ProgramHome::exportsDir()).entryList({u"*.xlsx"_s});
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().startsWith(u"职工档案 正式职工 "_s));
    const QString path = ProgramHome::exportsDir() + u'/' + files.first();
    // No spreadsheet program here: the operator is told where the file is.
    QCOMPARE(Messages::shown().size(), 1);
    QVERIFY(Messages::shown().first().text.contains(QDir::toNativeSeparators(path)));
    QVERIFY(!browser.findChild<QWidget*>(u"busyPanel"_s)->isVisible());

    // The sheet is indexed by row and then by column. The title is at row 1, column 1, and
    // employees start at row 3. Column 1 must hold text, not numbers, so "0001" stays as written.
    const Workbook::ReadSheet sheet = Workbook::readFirstSheet(path);
    QCOMPARE(sheet[1][1].text, u"测试公司职工基础档案"_s);
    QStringList exported;
    for (int row = 3; sheet.contains(row); ++row) {
        exported << sheet[row][1].text;
        QVERIFY(!sheet[row][1].number);
        QCOMPARE(sheet[row][13].text, u"正式职工"_s);
        QCOMPARE(sheet[row][33].text, u"录入员"_s); // column 33 is 建档人
    }
    QCOMPARE(exported, (QStringList{u"0001"_s, u"0004"_s, u"0005"_s, u"0012"_s}));

    // With a spreadsheet program the workbook opens in it.
    Messages::clearShown();
    // Now one program is available. The second export starts it instead of showing a message and
    // writes a second file, so two .xlsx files exist.
    Desktop::setTestMode(true, {u"localc"_s});
    browser.exportToExcel();
    QCOMPARE(Desktop::started(), QStringList{u"localc"_s});
    QVERIFY(Messages::shown().isEmpty());
    QCOMPARE(QDir(ProgramHome::exportsDir()).entryList({u"*.xlsx"_s}).size(), 2);
    Openpyxl::expectSameCells(path);
}

void TestArchiveBrowser::headlessExportMatches()
{
    TestHome home;
    company(home);
    staff(home);
    home.addOperator(u"薪资员"_s, u"pw"_s, u"011111"_s);
    // Feeds the password to the headless run as one line on its input, and passes a fixed date.
    // Returns the exit code.
    auto run = [&](const QString& user, const QString& password, const QStringList& more) {
        QString input = password + u'\n', out, err;
        QTextStream in(&input), o(&out), e(&err);
        return CommandLine::runHeadless(
            CommandLine::parse(QStringList{u"hrpay"_s, u"--user"_s, user, u"--export"_s, u"archive"_s} + more), in, o,
            e, QDate(2026, 12, 13));
    };
    const QString all = home.file(u"all.xlsx"_s);
    QCOMPARE(run(u"admin"_s, u"secret1"_s, {u"--out"_s, all}), 0);
    const Workbook::ReadSheet sheet = Workbook::readFirstSheet(all);
    // The last row is 7 because five employees fill rows 3 to 7.
    QCOMPARE(sheet.lastKey(), 7); // five employees from row 3
    QCOMPARE(sheet[3][1].text, u"0001"_s);
    QCOMPARE(sheet[7][1].text, u"0005"_s);

    const QString typed = home.file(u"typed.xlsx"_s);
    QCOMPARE(run(u"admin"_s, u"secret1"_s, {u"--type"_s, u"临时工"_s, u"--out"_s, typed}), 0);
    // Only 0003 is exactly 临时工, so the typed export ends at row 3.
    QCOMPARE(Workbook::readFirstSheet(typed).lastKey(), 3);

    // 薪资员 was added with rights "011111"; this run and the wrong password both exit with 2.
    QCOMPARE(run(u"薪资员"_s, u"pw"_s, {u"--out"_s, home.file(u"refused.xlsx"_s)}), 2); // no first right
    QCOMPARE(run(u"admin"_s, u"wrong"_s, {u"--out"_s, home.file(u"refused.xlsx"_s)}), 2);
    // Refused runs write nothing at --out, and nothing into the exports directory.
    QVERIFY(!QFile::exists(home.file(u"refused.xlsx"_s)));
    QVERIFY(!QDir(ProgramHome::exportsDir()).exists() || QDir(ProgramHome::exportsDir()).isEmpty());
    Openpyxl::expectSameCells(all);
}

QTEST_MAIN(TestArchiveBrowser)
#include "TestArchiveBrowser.moc"
