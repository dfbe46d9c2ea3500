/*
 * Drives the operator, password-change and audit-log dialogs through their widgets, with messages
 * recorded in test mode, then checks both the recorded messages and what the stores hold. Each
 * test builds its own TestHome, which starts with the single operator admin holding rights 111111
 * and, as the password tests rely on, the password secret1. The operator dialog switches between
 * an add mode and an edit mode entered by selecting a list entry, and the tests check the form,
 * buttons and stored rights in each. The audit tests first record two changes under different
 * operators, then read the viewer's model by column heading.
 */
#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramHome.h"
#include "core/archive/ArchiveDb.h"
#include "core/audit/AuditLog.h"
#include "core/postgresql/PostgresConnection.h"
#include "core/users/OperatorsDb.h"
#include "gui/Services.h"
#include "gui/users/AuditLogDialog.h"
#include "gui/users/OperatorsDialog.h"
#include "gui/users/PasswordDialog.h"
#include "support/TestHome.h"
#include "support/Workbooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QTableView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
QString rightsOf(const QString& name)
{
    // Returns the stored rights string. These tests tick boxes that set these positions: archive
    // 1st, payroll 2nd, lookup lists 4th and data 6th.
    return OperatorsDb::operatorRights(name);
}

ShownMessage onlyMessage()
{
    const auto shown = Messages::shown();
    // Unless exactly one message was shown, it returns a Critical placeholder whose text gives the
    // count, for example "2 messages". An assertion then fails showing how many appeared.
    return shown.size() == 1 ? shown.first() : ShownMessage{MessageIcon::Critical, u"?"_s, u"%1 messages"_s.arg(shown.size())};
}
} // namespace

class TestUsers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Messages::setTestMode(true); }
    void addOperator();
    void addRefusals_data();
    void addRefusals();
    void configuredInitialPassword();
    void editModeSavesOnlyRights();
    void rightsRefuseAnotherClerksChange();
    void deleteKeepsTheLastOperator();
    void formFollowsTheKeyboard();
    void passwordChange_data();
    void passwordChange();
    void passwordChangeCancelled();
    void auditLogShowsAndFilters();
    void auditLogExport();
};

void TestUsers::addOperator()
{
    TestHome home;
    OperatorsDialog dialog;
    dialog.show();
    // The name is stored without its surrounding blanks.
    typeInto(dialog.findChild<QLineEdit*>(u"nameEdit"_s), u"  张出纳 "_s);
    // Ticking payroll and data sets the 2nd and 6th positions, giving 010001.
    dialog.findChild<QCheckBox*>(u"payrollRightBox"_s)->click();
    dialog.findChild<QCheckBox*>(u"dataRightBox"_s)->click();
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);

    const ShownMessage shown = onlyMessage();
    QCOMPARE(shown.icon, MessageIcon::Information);
    QCOMPARE(shown.title, u"提示"_s);
    // No initial password is configured here, so the default is given and quoted in the message.
    QCOMPARE(shown.text, u"操作员添加成功，初始密码为480317，请注意修改！"_s);
    QCOMPARE(OperatorsDb::operatorNames(), (QStringList{u"admin"_s, u"张出纳"_s}));
    QCOMPARE(rightsOf(u"张出纳"_s), u"010001"_s);
    // The password is stored as an Argon2id hash string, not as typed. checkPassword verifies a
    // typed password against that hash.
    QVERIFY(OperatorsDb::storedPassword(u"张出纳"_s).value_or(QString()).startsWith(u"$argon2id$"_s));
    QVERIFY(OperatorsDb::checkPassword(u"张出纳"_s, u"480317"_s));

    // Back in add mode with everything cleared; nothing ticked means no rights at all.
    QCOMPARE(dialog.findChild<QListWidget*>(u"operatorList"_s)->count(), 2);
    QVERIFY(dialog.findChild<QLineEdit*>(u"nameEdit"_s)->text().isEmpty());
    QVERIFY(!dialog.findChild<QCheckBox*>(u"payrollRightBox"_s)->isChecked());
    typeInto(dialog.findChild<QLineEdit*>(u"nameEdit"_s), u"临时工"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    // With no box ticked, the rights are six zeros.
    QCOMPARE(rightsOf(u"临时工"_s), u"000000"_s);
}

void TestUsers::addRefusals_data()
{
    // Names are trimmed before both the duplicate check and the empty check. So admin with blanks
    // around it is still a duplicate, and blanks alone count as empty.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("listed") << u"admin"_s << u"该用户已经存在！"_s;
    QTest::newRow("listed, blanks around") << u"  admin  "_s << u"该用户已经存在！"_s;
    QTest::newRow("empty") << QString() << u"登陆名不能为空！"_s;
    QTest::newRow("blanks only") << u"   "_s << u"登陆名不能为空！"_s;
}

void TestUsers::addRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestHome home;
    OperatorsDialog dialog;
    typeInto(dialog.findChild<QLineEdit*>(u"nameEdit"_s), typed);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    const ShownMessage shown = onlyMessage();
    // Each refusal is a Warning with the same title, and the store still holds only admin.
    QCOMPARE(shown.icon, MessageIcon::Warning);
    QCOMPARE(shown.title, u"提示"_s);
    QCOMPARE(shown.text, message);
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"admin"_s});
}

void TestUsers::configuredInitialPassword()
{
    TestHome home;
    // The temporary QSettings writes the value when it is destroyed at the end of the statement,
    // before the dialog below reads the setting.
    QSettings(ProgramHome::settingsFile(), QSettings::IniFormat).setValue(u"operators/initial_password"_s, u"Start-2026"_s);
    OperatorsDialog dialog;
    typeInto(dialog.findChild<QLineEdit*>(u"nameEdit"_s), u"新同事"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
    QCOMPARE(onlyMessage().text, u"操作员添加成功，初始密码为Start-2026，请注意修改！"_s);
    QVERIFY(OperatorsDb::checkPassword(u"新同事"_s, u"Start-2026"_s));
    // The configured password replaces the default entirely, so the default no longer works for
    // the new operator.
    QVERIFY(!OperatorsDb::checkPassword(u"新同事"_s, u"480317"_s));
}

void TestUsers::editModeSavesOnlyRights()
{
    TestHome home;
    home.addOperator(u"王会计"_s, u"pw-wang"_s, u"010000"_s);
    // The stored hash is kept so it can be compared after the save in edit mode.
    const std::optional<QString> passBefore = OperatorsDb::storedPassword(u"王会计"_s);
    QVERIFY(passBefore);
    OperatorsDialog dialog;
    dialog.show();
    auto* saveButton = dialog.findChild<QPushButton*>(u"saveButton"_s);
    auto* deleteButton = dialog.findChild<QPushButton*>(u"deleteButton"_s);
    auto* nameEdit = dialog.findChild<QLineEdit*>(u"nameEdit"_s);
    // In add mode, with nothing selected, delete is disabled.
    QVERIFY(!deleteButton->isEnabled());
    // Selecting an entry enters edit mode. The name is shown and locked, save is relabelled,
    // delete is enabled, and the boxes mirror 010000.
    QVERIFY(clickListItem(dialog.findChild<QListWidget*>(u"operatorList"_s), u"王会计"_s));
    QCOMPARE(nameEdit->text(), u"王会计"_s);
    QVERIFY(!nameEdit->isEnabled());
    QCOMPARE(saveButton->text(), u"保存"_s);
    QVERIFY(deleteButton->isEnabled());
    QVERIFY(!dialog.findChild<QCheckBox*>(u"archiveRightBox"_s)->isChecked());
    QVERIFY(dialog.findChild<QCheckBox*>(u"payrollRightBox"_s)->isChecked());

    dialog.findChild<QCheckBox*>(u"archiveRightBox"_s)->click();
    dialog.findChild<QCheckBox*>(u"lookupListsRightBox"_s)->click();
    QTest::mouseClick(saveButton, Qt::LeftButton);
    QCOMPARE(onlyMessage().text, u"保存成功！"_s);
    QCOMPARE(onlyMessage().icon, MessageIcon::Information);
    // Adding archive, 1st, and lookup lists, 4th, to 010000 gives 110100. The hash and admin's
    // rights are untouched.
    QCOMPARE(rightsOf(u"王会计"_s), u"110100"_s);
    QCOMPARE(OperatorsDb::storedPassword(u"王会计"_s), passBefore);
    QCOMPARE(rightsOf(u"admin"_s), u"111111"_s);
    // After the save, the dialog returns to add mode.
    QCOMPARE(saveButton->text(), u"新增"_s);
    QVERIFY(nameEdit->isEnabled());
    QVERIFY(!deleteButton->isEnabled());
}

void TestUsers::rightsRefuseAnotherClerksChange()
{
    // Needs a PostgreSQL server and is skipped without one. The home is then built on that server.
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    home.addOperator(u"王会计"_s, u"pw-wang"_s, u"010000"_s);
    OperatorsDialog dialog;
    dialog.show();
    auto* saveButton = dialog.findChild<QPushButton*>(u"saveButton"_s);
    auto* archive = dialog.findChild<QCheckBox*>(u"archiveRightBox"_s);
    QVERIFY(clickListItem(dialog.findChild<QListWidget*>(u"operatorList"_s), u"王会计"_s));
    archive->click();
    // A separate connection rewrites the operator's rights after the dialog loaded them.
    conn::postgresql::connect(DatabaseSettings::server())
        ->execute(u"UPDATE 系统用户表 SET czyqx = '010001' WHERE czy = ?"_s, {u"王会计"_s});
    QTest::mouseClick(saveButton, Qt::LeftButton);
    // The save sees that the row changed since it was loaded and refuses. The store keeps the
    // other change, while the form keeps its edit and stays in edit mode.
    QCOMPARE(onlyMessage().icon, MessageIcon::Warning);
    QCOMPARE(onlyMessage().text, u"该记录已被其他操作员修改，请刷新后再试"_s);
    QCOMPARE(rightsOf(u"王会计"_s), u"010001"_s);
    QCOMPARE(dialog.findChild<QLineEdit*>(u"nameEdit"_s)->text(), u"王会计"_s);
    QVERIFY(archive->isChecked());
    QCOMPARE(saveButton->text(), u"保存"_s);

    // Shown again, it saves over the other clerk's change.
    Messages::clearShown();
    // Selecting the entry again reloads 010001, so archive shows unticked. Ticking it and saving
    // gives 110001.
    QVERIFY(clickListItem(dialog.findChild<QListWidget*>(u"operatorList"_s), u"王会计"_s));
    archive->click();
    QTest::mouseClick(saveButton, Qt::LeftButton);
    QCOMPARE(onlyMessage().text, u"保存成功！"_s);
    QCOMPARE(rightsOf(u"王会计"_s), u"110001"_s);
}

void TestUsers::deleteKeepsTheLastOperator()
{
    TestHome home;
    // A name containing an apostrophe goes through select and delete like any other.
    home.addOperator(u"O'Neil"_s, u"x"_s, u"000000"_s);
    OperatorsDialog dialog;
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>(u"operatorList"_s);
    auto* deleteButton = dialog.findChild<QPushButton*>(u"deleteButton"_s);
    QVERIFY(clickListItem(list, u"O'Neil"_s));
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    // The delete happens at once, with no question, and the form returns to add mode.
    QVERIFY(Messages::shown().isEmpty()); // no question before a delete
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"admin"_s});
    QCOMPARE(dialog.findChild<QPushButton*>(u"saveButton"_s)->text(), u"新增"_s);

    QVERIFY(clickListItem(list, u"admin"_s));
    // With admin the only operator left, delete is refused with a Warning and the store is
    // unchanged.
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    QCOMPARE(onlyMessage().text, u"只有一个操作员了，不能再删除！"_s);
    QCOMPARE(onlyMessage().icon, MessageIcon::Warning);
    QCOMPARE(OperatorsDb::operatorNames(), QStringList{u"admin"_s});
}

void TestUsers::formFollowsTheKeyboard()
{
    TestHome home;
    home.addOperator(u"王会计"_s, u"x"_s, u"010000"_s);
    home.addOperator(u"张出纳"_s, u"y"_s, u"000001"_s);
    OperatorsDialog dialog;
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>(u"operatorList"_s);
    QVERIFY(clickListItem(list, u"王会计"_s));
    // The Down arrow moves the selection, and the form loads the next operator. Rights 000001 tick
    // the data box.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(dialog.findChild<QLineEdit*>(u"nameEdit"_s)->text(), u"张出纳"_s);
    QVERIFY(dialog.findChild<QCheckBox*>(u"dataRightBox"_s)->isChecked());
    // Delete acts on the operator now shown, not on the one first clicked.
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
    QCOMPARE(OperatorsDb::operatorNames(), (QStringList{u"admin"_s, u"王会计"_s}));
}

void TestUsers::passwordChange_data()
{
    QTest::addColumn<QString>("oldPass");
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    // The old password is checked first, so a wrong one is reported even when the new entries also
    // differ.
    QTest::newRow("wrong old, differing new") << u"nope"_s << u"n1"_s << u"n2"_s << u"您输入的旧密码不对！"_s;
    QTest::newRow("differing new") << u"secret1"_s << u"n1"_s << u"n2"_s << u"两次输入的密码不一致！"_s;
    QTest::newRow("changed") << u"secret1"_s << u"新密码-2027"_s << u"新密码-2027"_s << u"密码修改成功！"_s;
    // A short or empty new password is accepted, as long as it matches the confirmation.
    QTest::newRow("short") << u"secret1"_s << u"ab"_s << u"ab"_s << u"密码修改成功！"_s;
    QTest::newRow("empty") << u"secret1"_s << QString() << QString() << u"密码修改成功！"_s;
}

void TestUsers::passwordChange()
{
    QFETCH(QString, oldPass);
    QFETCH(QString, newPass);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    TestHome home;
    PasswordDialog dialog(u"admin"_s);
    dialog.show();
    QCOMPARE(dialog.findChild<QLineEdit*>(u"operatorEdit"_s)->text(), u"admin"_s);
    QVERIFY(!dialog.findChild<QLineEdit*>(u"operatorEdit"_s)->isEnabled());
    auto* oldPassword = dialog.findChild<QLineEdit*>(u"oldPasswordEdit"_s);
    auto* newPassword = dialog.findChild<QLineEdit*>(u"newPasswordEdit"_s);
    auto* confirmPassword = dialog.findChild<QLineEdit*>(u"confirmEdit"_s);
    typeInto(oldPassword, oldPass);
    typeInto(newPassword, newPass);
    typeInto(confirmPassword, confirm);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"confirmButton"_s), Qt::LeftButton);

    const ShownMessage shown = onlyMessage();
    QCOMPARE(shown.title, u"提示"_s);
    QCOMPARE(shown.text, message);
    // The expected outcome is read off the message: only the success text means the password
    // changed.
    const bool changed = message == u"密码修改成功！"_s;
    QCOMPARE(shown.icon, changed ? MessageIcon::Information : MessageIcon::Warning);
    // Success closes the dialog and replaces secret1 with the new password. A refusal keeps both.
    QCOMPARE(dialog.isVisible(), !changed);
    QCOMPARE(OperatorsDb::checkPassword(u"admin"_s, u"secret1"_s), !changed);
    if (changed) {
        QVERIFY(OperatorsDb::checkPassword(u"admin"_s, newPass));
    } else if (message == u"您输入的旧密码不对！"_s) {
        QVERIFY(oldPassword->text().isEmpty());
        QCOMPARE(newPassword->text(), newPass); // the new entries stay
        QCOMPARE(confirmPassword->text(), confirm);
    } else {
        QCOMPARE(oldPassword->text(), oldPass);
        QVERIFY(newPassword->text().isEmpty() && confirmPassword->text().isEmpty());
    }
}

void TestUsers::passwordChangeCancelled()
{
    TestHome home;
    PasswordDialog dialog(u"admin"_s);
    dialog.show();
    auto* cancel = dialog.findChild<QPushButton*>(u"cancelButton"_s);
    QCOMPARE(cancel->text(), u"取消"_s);
    // With typing in the boxes it asks first; 否 keeps the dialog and the typing.
    typeInto(dialog.findChild<QLineEdit*>(u"oldPasswordEdit"_s), u"secret1"_s);
    typeInto(dialog.findChild<QLineEdit*>(u"newPasswordEdit"_s), u"other-1"_s);
    Messages::setNextAnswer(false);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(onlyMessage().text, u"输入的内容尚未保存，确定要关闭吗？"_s);
    QVERIFY(dialog.isVisible());
    Messages::setNextAnswer(true);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // Closing after "yes" rejects the dialog, and the stored password is unchanged.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(OperatorsDb::checkPassword(u"admin"_s, u"secret1"_s));
}

namespace {
// The viewer's cells in one column, by heading.
QStringList auditColumn(AuditLogDialog& dialog, const QString& heading)
{
    // Reads the viewer's model directly. With duplicate headings the last match wins. With no
    // match, column stays -1, the indexes are invalid and each row gives an empty string.
    const QAbstractItemModel* model = dialog.findChild<QTableView*>(u"entryView"_s)->model();
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == heading)
            column = c;
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, column).data().toString();
    return texts;
}

void addAuditedChanges()
{
    // Each change is logged under the operator set just before it: the employee as admin, the new
    // operator under the second name.
    AuditLog::setOperator(u"admin"_s);
    ArchiveDb::Employee e;
    e.number = u"001"_s;
    e.name = u"张三"_s;
    ArchiveDb::addEmployee(e);
    AuditLog::setOperator(u"李会计"_s);
    OperatorsDb::addOperator(u"王出纳"_s, u"pw123456"_s, u"010000"_s);
}
} // namespace

void TestUsers::auditLogShowsAndFilters()
{
    TestHome home;
    addAuditedChanges();
    const QDate today = QDate::currentDate();
    // Opened with today's date, the viewer's start date defaults to the first of this month.
    AuditLogDialog dialog(today);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), u"审计日志"_s);
    QCOMPARE(dialog.findChild<QDateEdit*>(u"fromEdit"_s)->date(), QDate(today.year(), today.month(), 1));
    // Rows appear in the order of the changes. The employee row's key is "1", the operator change
    // has no employee, content lists the saved fields, and the machine column holds this machine's
    // name.
    QCOMPARE(auditColumn(dialog, u"操作员"_s), (QStringList{u"admin"_s, u"李会计"_s}));
    QCOMPARE(auditColumn(dialog, u"表"_s), (QStringList{u"基础档案表"_s, u"系统用户表"_s}));
    QCOMPARE(auditColumn(dialog, u"键"_s), (QStringList{u"1"_s, u"王出纳"_s}));
    QCOMPARE(auditColumn(dialog, u"职工"_s), (QStringList{u"张三"_s, QString()}));
    QCOMPARE(auditColumn(dialog, u"动作"_s), (QStringList{u"新增"_s, u"新增"_s}));
    QCOMPARE(auditColumn(dialog, u"内容"_s), (QStringList{u"编号：001；姓名：张三"_s, u"权限：010000"_s}));
    QCOMPARE(auditColumn(dialog, u"机器"_s), QStringList(2, AuditLog::machineName()));
    QCOMPARE(dialog.findChild<QLabel*>(u"countLabel"_s)->text(), u"共 2 条"_s);

    // The lists offer what the log names; each choice narrows the next search.
    auto* operators = dialog.findChild<QComboBox*>(u"operatorCombo"_s);
    QCOMPARE(operators->itemText(0), u"全部"_s);
    QVERIFY(chooseInCombo(operators, u"李会计"_s));
    clickNamedButton(&dialog, u"searchButton"_s);
    // Choosing an operator and searching shows only that operator's entry. The operator is reset
    // to "全部" before the table is chosen, so only the table filter applies.
    QCOMPARE(auditColumn(dialog, u"键"_s), QStringList{u"王出纳"_s});
    QVERIFY(chooseInCombo(operators, u"全部"_s));
    QVERIFY(chooseInCombo(dialog.findChild<QComboBox*>(u"tableCombo"_s), u"基础档案表"_s));
    clickNamedButton(&dialog, u"searchButton"_s);
    QCOMPARE(auditColumn(dialog, u"键"_s), QStringList{u"1"_s});
    QVERIFY(chooseInCombo(dialog.findChild<QComboBox*>(u"tableCombo"_s), u"全部"_s));
    // The employee's name, typed, and Enter searches.
    auto* employee = dialog.findChild<QLineEdit*>(u"employeeEdit"_s);
    employee->setFocus();
    typeInto(employee, u"张"_s);
    // Return in the employee box searches by the partial name and keeps the dialog open.
    QTest::keyClick(employee, Qt::Key_Return);
    QCOMPARE(auditColumn(dialog, u"键"_s), QStringList{u"1"_s});
    QVERIFY(dialog.isVisible());
    // A period without entries.
    employee->clear();
    // A period entirely in the future finds nothing. The count shows zero and no message is
    // raised.
    dialog.findChild<QDateEdit*>(u"fromEdit"_s)->setDate(today.addDays(1));
    dialog.findChild<QDateEdit*>(u"toEdit"_s)->setDate(today.addDays(30));
    clickNamedButton(&dialog, u"searchButton"_s);
    QCOMPARE(dialog.findChild<QLabel*>(u"countLabel"_s)->text(), u"共 0 条"_s);
    QVERIFY(Messages::shown().isEmpty());
}

void TestUsers::auditLogExport()
{
    TestHome home;
    addAuditedChanges();
    Desktop::setTestMode(true, {u"libreoffice"_s});
    AuditLogDialog dialog(QDate::currentDate());
    dialog.show();
    // The export raises no message and writes exactly one workbook matching the name pattern into
    // the exports folder.
    clickNamedButton(&dialog, u"exportButton"_s);
    QVERIFY(Messages::shown().isEmpty());
    const QStringList written = QDir(ProgramHome::exportsDir()).entryList({u"审计日志 *.xlsx"_s});
    QCOMPARE(written.size(), 1);
    const QString path = ProgramHome::exportsDir() + u'/' + written.first();
    const Workbook::ReadSheet sheet = Workbook::readFirstSheet(path);
    // Cells are addressed from 1. Row 1 holds the title, row 3 the eight headings, rows 4 and 5
    // the two entries, and row 6 is absent.
    QCOMPARE(sheet.value(1).value(1).text, u"测试公司审计日志"_s);
    QStringList headings;
    for (int c = 1; c <= 8; ++c)
        headings << sheet.value(3).value(c).text;
    QCOMPARE(headings, AuditLog::headers());
    // In row 4, column 2 is the operator and column 8 the content. In row 5, column 5 holds the
    // second change's key.
    QCOMPARE(sheet.value(4).value(2).text, u"admin"_s);
    QCOMPARE(sheet.value(4).value(8).text, u"编号：001；姓名：张三"_s);
    QCOMPARE(sheet.value(5).value(5).text, u"王出纳"_s);
    QVERIFY(!sheet.contains(6));
    Openpyxl::expectSameCells(path);
    // The export is an entry of its own, shown at once.
    QCOMPARE(auditColumn(dialog, u"动作"_s).last(), u"导出"_s);
    QCOMPARE(auditColumn(dialog, u"操作员"_s).last(), u"李会计"_s);
    QVERIFY(auditColumn(dialog, u"内容"_s).last().endsWith(u"，2 条，写入 "_s + QDir::toNativeSeparators(path)));
}

QTEST_MAIN(TestUsers)
#include "TestUsers.moc"
