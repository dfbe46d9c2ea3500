// The payroll screens driven as a clerk does: the salary browser's filters, the standing records,
// the payment screen and the banks.
#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/DatabaseSettings.h"
#include "core/ProgramHome.h"
#include "core/payroll/PayrollDb.h"
#include "core/postgresql/PostgresConnection.h"
#include "gui/Services.h"
#include "gui/payroll/BanksDialog.h"
#include "gui/payroll/MonthRunDialog.h"
#include "gui/payroll/PaymentDialog.h"
#include "gui/payroll/SalaryBrowser.h"
#include "gui/payroll/SalarySettingsDialog.h"
#include "gui/payroll/YearSummaryWindow.h"
#include "cli/CommandLine.h"
#include "print/Payslips.h"
#include "support/TestHome.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The operator the browser and payment dialogs run as; its name becomes the 记录人 of saved payments.
const Operator kAdmin{u"admin"_s, u"111111"_s};
// 20 April 2026, so the browser's current month and a new payment's month are both 202604.
const QDate kToday(2026, 4, 20);

// Adds a payment with amounts in cents and no employee id set.
void addPayment(const QString& month, const QString& name, const QString& unit, const QString& department,
                qint64 postPay, qint64 tax = 0)
{
    PayrollDb::Payment p;
    p.month = month;
    p.name = name;
    p.unit = unit;
    p.department = department;
    p.amounts.postPay = Money::fromCents(postPay);
    p.amounts.tax = Money::fromCents(tax);
    PayrollDb::addPayment(p);
}

// Adds a standing record with fixed duty, unit, department, bank and account, and a pension of
// 123.45. The employee id need not name an archived employee. Returns the key of the saved record,
// which later tests match against gzid.
qint64 addStandingRecord(const QString& name, qint64 employeeId, qint64 postPay)
{
    PayrollDb::SalaryRecord r;
    r.employeeId = employeeId;
    r.name = name;
    r.duty = u"主管"_s;
    r.unit = u"总厂"_s;
    r.department = u"一车间"_s;
    r.bank = u"中国银行"_s;
    r.account = u"6217000011112222333"_s;
    r.amounts.postPay = Money::fromCents(postPay);
    r.amounts.pension = Money::fromCents(12345);
    return PayrollDb::saveSalaryRecord(r);
}

// Runs a query that yields one integer on its own session; used both for counts and for single
// stored amounts in cents.
qint64 count(const QString& sql)
{
    conn::Session cn;
    return cn->integer(sql);
}

// Finds the column whose horizontal heading has the given text and collects the display text of
// each row in it.
QStringList column(QTableView* view, const QString& heading)
{
    QStringList out;
    const QAbstractItemModel* model = view->model();
    int c = 0;
    while (c < model->columnCount() && model->headerData(c, Qt::Horizontal).toString() != heading)
        ++c;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, c).data().toString();
    return out;
}


// Whether 新增, 修改, 保存 and 删除 are enabled.
QList<bool> enabledButtons(QWidget* screen)
{
    // The order matches the expected lists in the tests: 新增, 修改, 保存, 删除.
    QList<bool> out;
    for (const QString& name : {u"newAction"_s, u"editAction"_s, u"saveAction"_s, u"deleteAction"_s})
        out << screen->findChild<QAction*>(name)->isEnabled();
    return out;
}

// Answers the next picker by double-clicking its first row.
void pickFirstRowOfNextPicker()
{
    // Must be called before the click that opens the picker, since the picker is modal and the
    // click blocks until it closes.
    whenModal([](QWidget* picker) {
        QVERIFY(clickTableRow(picker->findChild<QTableView*>(u"pickerList"_s), 0, true));
    });
}

// Returns a Critical "(none)" placeholder when nothing was shown, so a comparison fails with
// readable text instead of calling last() on an empty list.
ShownMessage lastMessage()
{
    return Messages::shown().isEmpty() ? ShownMessage{MessageIcon::Critical, {}, u"(none)"_s} : Messages::shown().last();
}

} // namespace

class TestPayroll : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Messages::setTestMode(true); }
    void browserFilters();
    void browserOpensAPaymentOnce();
    void paymentMonthMessages();
    void paymentFromStandingRecord();
    void paymentShownCorrectedDeleted();
    void settingsStatesAndRefusals();
    void settingsDeleteAsks();
    void settingsSaveShowsTheSavedRecord();
    void settingsRefuseAnotherClerksChange();
    void paymentRefusesAnotherClerksChange();
    void deleteQuestionEnterKeeps_data();
    void deleteQuestionEnterKeeps();
    void settingsBankBox();
    void banksReachTheSettings();
    void amountBoxTyping_data();
    void amountBoxTyping();
    void screensFitTheScreen();
    void monthRunFromTheBrowser();
    void taxButtonAndSpecialDeduction();
    void summaryYearMatchedWhole();
};

void TestPayroll::browserFilters()
{
    TestHome home;
    // 3,000.00 pay less 100.50 tax nets 2,899.50. 李明's 100.00 less 200.50 tax nets −100.50, listed
    // with a minus.
    addPayment(u"202603"_s, u"王小明"_s, u"总厂"_s, u"一车间"_s, 300000, 10050);
    addPayment(u"202603"_s, u"李明"_s, u"分厂"_s, u"一车间"_s, 10000, 20050);
    addPayment(u"202512"_s, u"王小明"_s, u"总厂"_s, u"一车间"_s, 100);

    {
        // Each unit is a root row (Root 0) with one 一车间 department (Root 1). The tree thus shows
        // two departments of the same name under different units.
        conn::Session cn;
        cn->execute(u"INSERT INTO 单位设置 (单位名称, 部门名称, Root) VALUES ('总厂', '总厂', 0), ('总厂', '一车间', 1), "
                    u"('分厂', '分厂', 0), ('分厂', '一车间', 1)"_s);
    }
    SalaryBrowser browser(kAdmin, kToday);
    QAbstractItemModelTester tester(browser.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(browser.load());
    browser.show();
    auto* months = browser.findChild<QComboBox*>(u"monthFilter"_s);
    auto* list = browser.findChild<QTableView*>(u"paymentList"_s);
    auto* counter = browser.findChild<QLabel*>(u"listedCount"_s);
    // The current month heads the list even with nothing paid, followed by the months with
    // payments, newest first.
    QCOMPARE(months->count(), 3);
    QCOMPARE(months->itemText(0), u"202604"_s); // the current month, with nothing paid yet
    QCOMPARE(months->itemText(1), u"202603"_s);
    QCOMPARE(months->itemText(2), u"202512"_s);
    // The browser opens on the current month, which has no payments, so the list and the counter
    // are empty.
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(counter->text(), u"0"_s);

    auto chooseMonth = [&](int index) { QVERIFY(chooseInCombo(months, months->itemText(index))); };
    chooseMonth(1);
    QCOMPARE(column(list, u"姓名"_s), (QStringList{u"王小明"_s, u"李明"_s}));
    QCOMPARE(column(list, u"实发工资"_s), (QStringList{u"¥2,899.50"_s, u"-¥100.50"_s}));
    QCOMPARE(counter->text(), u"2"_s);

    // A unit keeps the month; a department is its unit's only.
    auto* tree = browser.findChild<QTreeWidget*>(u"orgTree"_s);
    // Picking the unit 分厂 keeps the month 202603 and lists only its payment.
    QVERIFY(clickTreeRow(tree, 0, u"分厂"_s));
    QCOMPARE(column(list, u"姓名"_s), QStringList{u"李明"_s});
    tree->expandAll();
    // Both units have a 一车间. Only 总厂's is clicked, and 李明's payment in 分厂's 一车间 is not listed.
    QTreeWidgetItem* mainDepartment = tree->findItems(u"总厂"_s, Qt::MatchExactly | Qt::MatchRecursive).first()->child(0);
    QVERIFY(clickTreeItem(mainDepartment));
    QCOMPARE(column(list, u"姓名"_s), QStringList{u"王小明"_s});
    // 王小明's 202512 payment stays out, since the month is still 202603.
    QCOMPARE(column(list, u"月度"_s), QStringList{u"202603"_s});
    // Choosing a month drops the unit.
    chooseMonth(1);
    QCOMPARE(list->model()->rowCount(), 2);
    // The name search covers every month; an empty one is refused.
    typeInto(browser.findChild<QLineEdit*>(u"nameSearch"_s), u"小明"_s);
    QTest::keyClick(browser.findChild<QLineEdit*>(u"nameSearch"_s), Qt::Key_Return);
    QCOMPARE(column(list, u"月度"_s), (QStringList{u"202603"_s, u"202512"_s}));
    // A search of spaces alone is refused, and the list keeps the two rows of the last search.
    typeInto(browser.findChild<QLineEdit*>(u"nameSearch"_s), u"  "_s);
    QTest::mouseClick(browser.findChild<QPushButton*>(u"searchButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"请输入要查找的职工姓名！"_s);
    QCOMPARE(list->model()->rowCount(), 2);
}

void TestPayroll::browserOpensAPaymentOnce()
{
    TestHome home;
    addPayment(u"202604"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 100);
    SalaryBrowser browser(kAdmin, kToday);
    QVERIFY(browser.load());
    browser.show();
    // Counts the payment dialogs one double-click opens; the test expects exactly one.
    int opened = 0;
    whenModal([&](QWidget* modal) {
        auto* payment = qobject_cast<PaymentDialog*>(modal);
        QVERIFY(payment);
        ++opened;
        QCOMPARE(payment->findChild<QLineEdit*>(u"nameEdit"_s)->text(), u"甲"_s);
        Messages::setNextAnswer(true);
        QVERIFY(clickToolButton(payment, u"deleteAction"_s)); // delete: closes and reloads the browser
    });
    QVERIFY(clickTableRow(browser.findChild<QTableView*>(u"paymentList"_s), 0, true));
    QCOMPARE(opened, 1);
    // Deleting from the dialog emptied both the browser's list and the table.
    QCOMPARE(browser.model()->rowCount(), 0);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

void TestPayroll::paymentMonthMessages()
{
    TestHome home;
    // Key 0 opens the dialog with no payment, on kToday's month and with the operator as recorder.
    // Only 新增 is enabled.
    PaymentDialog payment(kAdmin, 0, kToday);
    QVERIFY(payment.load());
    payment.show();
    QVERIFY(QTest::qWaitForWindowActive(&payment));
    auto* month = payment.findChild<QLineEdit*>(u"monthEdit"_s);
    QCOMPARE(month->text(), u"202604"_s);
    QCOMPARE(payment.findChild<QLineEdit*>(u"recorderEdit"_s)->text(), u"admin"_s);
    QVERIFY(month->isReadOnly());
    QCOMPARE(enabledButtons(&payment), (QList<bool>{true, false, false, false}));
    // In adding, only 保存 is enabled and the month becomes editable.
    QVERIFY(clickToolButton(&payment, u"newAction"_s));
    QCOMPARE(enabledButtons(&payment), (QList<bool>{false, false, true, false}));
    QVERIFY(!month->isReadOnly());

    // Emptying and retyping the month is no error while it is typed ...
    month->setFocus();
    // Ctrl+A then Backspace empties the box; "2026" is four digits, not yet a month.
    QTest::keyClick(month, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(month, Qt::Key_Backspace);
    QTest::keyClicks(month, u"2026"_s);
    // Gives any delayed check a chance to show a message; none may appear while typing.
    QTest::qWait(20);
    QVERIFY(Messages::shown().isEmpty());
    // ... it is checked once, when the box is left, and the focus goes back to it.
    QTest::keyClick(month, Qt::Key_Tab);
    // QTRY because the message can come after the Tab has been handled.
    QTRY_COMPARE(Messages::shown().size(), 1);
    const ShownMessage shown = lastMessage();
    QCOMPARE(shown.text, u"格式为四位年份加两位月份，如：200701"_s);
    QCOMPARE(shown.title, appTitle());
    QCOMPARE(shown.icon, MessageIcon::None);
    QVERIFY(month->hasFocus());
    // Waits again: the focus going back to the box must not bring a second message.
    QTest::qWait(20);
    QCOMPARE(Messages::shown().size(), 1);

    // At save: a real month, or the save message alone.
    QVERIFY(clickToolButton(&payment, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"格式不对，请重新填写月度！"_s);
    QCOMPARE(lastMessage().title, appTitle());
    QCOMPARE(Messages::shown().size(), 2);
    // Makes "202613": six digits, but month 13.
    QTest::keyClicks(month, u"13"_s); // six digits, but no month
    QVERIFY(clickToolButton(&payment, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"格式不对，请重新填写月度！"_s);
    QCOMPARE(Messages::shown().size(), 3);
    // Two Backspaces drop "13"; "04" makes 202604, which passes when the box is left.
    QTest::keyClick(month, Qt::Key_Backspace);
    QTest::keyClick(month, Qt::Key_Backspace);
    QTest::keyClicks(month, u"04"_s);
    QTest::keyClick(month, Qt::Key_Tab);
    QTest::qWait(20);
    QCOMPARE(Messages::shown().size(), 3); // a well-formed month left: nothing said
    // A valid month without a chosen employee is refused with a warning, and nothing is written.
    QVERIFY(clickToolButton(&payment, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"请选择职工！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

void TestPayroll::paymentFromStandingRecord()
{
    TestHome home;
    // 张三's standing record is linked to employee id 42, which the saved payments carry as fzgid.
    addStandingRecord(u"张三"_s, 42, 500000);
    PaymentDialog payment(kAdmin, 0, kToday);
    // Counts paymentsChanged emissions; each successful save adds one.
    QSignalSpy changed(&payment, &PaymentDialog::paymentsChanged);
    payment.show();
    for (int round = 1; round <= 2; ++round) { // two payments of one employee in one month are both kept
        QVERIFY(clickToolButton(&payment, u"newAction"_s));
        // The typed "张" narrows the picker. Picking fills the unit, the account and the amounts
        // from the standing record, and the net pay shown is 5,000.00 − 123.45 = 4,876.55.
        typeInto(payment.findChild<QLineEdit*>(u"nameEdit"_s), u"张"_s);
        pickFirstRowOfNextPicker();
        QTest::mouseClick(payment.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
        QCOMPARE(payment.findChild<QLineEdit*>(u"nameEdit"_s)->text(), u"张三"_s);
        QCOMPARE(payment.findChild<QLineEdit*>(u"unitEdit"_s)->text(), u"总厂"_s);
        QCOMPARE(payment.findChild<QLineEdit*>(u"accountEdit"_s)->text(), u"6217000011112222333"_s);
        QCOMPARE(payment.findChild<QLineEdit*>(u"postPayEdit"_s)->text(), u"5000.00"_s);
        QCOMPARE(payment.findChild<QLineEdit*>(u"pensionEdit"_s)->text(), u"123.45"_s);
        QCOMPARE(payment.findChild<QLabel*>(u"earningsTotal"_s)->text(), u"5000.00"_s);
        QCOMPARE(payment.findChild<QLabel*>(u"deductionsTotal"_s)->text(), u"123.45"_s);
        QCOMPARE(payment.findChild<QLabel*>(u"netPay"_s)->text(), u"¥4,876.55"_s);
        // 0.1 is stored as 10 cents, the 加班工资 = 10 in the query below.
        typeInto(payment.findChild<QLineEdit*>(u"overtimeEdit"_s), u"0.1"_s); // this payment only
        QVERIFY(clickToolButton(&payment, u"saveAction"_s));
        QCOMPARE(lastMessage().text, u"记录添加成功！"_s);
        QCOMPARE(lastMessage().icon, MessageIcon::Information);
        QCOMPARE(changed.count(), round);
    }
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表 WHERE fzgid = 42 AND 月度 = '202604' AND 加班工资 = 10"_s), 2);
    QCOMPARE(count(u"SELECT 加班工资 FROM 工资管理表"_s), 0); // the standing record is untouched

    // Typing into the name after picking drops the employee and the amounts.
    QVERIFY(clickToolButton(&payment, u"newAction"_s));
    pickFirstRowOfNextPicker();
    QTest::mouseClick(payment.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    // One typed letter clears the unit and resets 岗位工资 to "0", so saving asks for an employee
    // again.
    QTest::keyClicks(payment.findChild<QLineEdit*>(u"nameEdit"_s), u"x"_s);
    QVERIFY(payment.findChild<QLineEdit*>(u"unitEdit"_s)->text().isEmpty());
    QCOMPARE(payment.findChild<QLineEdit*>(u"postPayEdit"_s)->text(), u"0"_s);
    QVERIFY(clickToolButton(&payment, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"请选择职工！"_s);
}

void TestPayroll::paymentShownCorrectedDeleted()
{
    TestHome home;
    // The employee numbered 0007, whose number the delete question names.
    const qint64 zgid = home.addEmployee(u"0007"_s, u"甲"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    PayrollDb::Payment saved;
    saved.employeeId = zgid;
    saved.month = u"202601"_s;
    saved.name = u"甲"_s;
    saved.unit = u"总厂"_s;
    saved.department = u"一车间"_s;
    saved.account = u"6217000011112222333"_s;
    saved.recorder = u"张会计"_s;
    saved.amounts.postPay = Money::fromCents(3000000);
    const qint64 ffid = PayrollDb::addPayment(saved);
    // Opened on a saved payment by its key: only 修改 and 删除 are enabled, and each box is read-only.
    PaymentDialog payment(kAdmin, ffid, kToday);
    QSignalSpy changed(&payment, &PaymentDialog::paymentsChanged);
    QVERIFY(payment.load());
    payment.show();
    QVERIFY(QTest::qWaitForWindowActive(&payment));
    auto* name = payment.findChild<QLineEdit*>(u"nameEdit"_s);
    auto* month = payment.findChild<QLineEdit*>(u"monthEdit"_s);
    auto* tax = payment.findChild<QLineEdit*>(u"taxEdit"_s);
    auto* other = payment.findChild<QLineEdit*>(u"otherEarningsEdit"_s);
    auto* taxButton = payment.findChild<QPushButton*>(u"taxButton"_s);

    // On show: read-only, not greyed; roomy boxes; the whole account number.
    QCOMPARE(month->text(), u"202601"_s);
    QCOMPARE(payment.findChild<QLabel*>(u"netPay"_s)->text(), u"¥30,000.00"_s);
    QCOMPARE(enabledButtons(&payment), (QList<bool>{false, true, false, true}));
    for (QLineEdit* box : {name, month, tax, payment.findChild<QLineEdit*>(u"remarkEdit"_s)})
        QVERIFY(box->isEnabled() && box->isReadOnly());
    QVERIFY(!payment.findChild<QPushButton*>(u"pickButton"_s)->isEnabled());
    QVERIFY(!taxButton->isEnabled());
    // The tax box and its button are never squeezed below their size hints.
    QVERIFY(tax->height() >= tax->sizeHint().height());
    QVERIFY(taxButton->height() >= taxButton->sizeHint().height() && taxButton->width() >= taxButton->sizeHint().width());
    auto* account = payment.findChild<QLineEdit*>(u"accountEdit"_s);
    // The whole account number fits in the box, with 8 pixels to spare.
    QVERIFY(account->fontMetrics().horizontalAdvance(account->text()) + 8 <= account->contentsRect().width());

    // 修改: the amounts and the remark open; the month and the employee stay.
    QVERIFY(clickToolButton(&payment, u"editAction"_s));
    QCOMPARE(enabledButtons(&payment), (QList<bool>{false, false, true, false}));
    QVERIFY(month->isReadOnly() && name->isReadOnly());
    QVERIFY(!tax->isReadOnly() && taxButton->isEnabled());
    other->setFocus();
    // Focusing an amount box selects its text so that typing replaces it. QTRY because the
    // selection can come after the focus event.
    QTRY_COMPARE(other->selectedText(), u"0.00"_s);
    QTest::keyClicks(other, u"-100.50"_s);
    // The tax anew: January, 29,899.50 − 5,000 at 3 %; the payment itself is not part of the year so far.
    QTest::mouseClick(taxButton, Qt::LeftButton);
    // 24,899.50 × 3 % is 746.985, shown rounded to 746.99 and stored as 74,699 cents.
    QCOMPARE(tax->text(), u"746.99"_s);
    QVERIFY(clickToolButton(&payment, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"记录更新成功！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Information);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(enabledButtons(&payment), (QList<bool>{false, true, false, true}));
    QCOMPARE(other->text(), u"-100.50"_s);
    // Saving replaces the recorder 张会计 with the operator who saved.
    QCOMPARE(payment.findChild<QLineEdit*>(u"recorderEdit"_s)->text(), u"admin"_s);
    {
        conn::Session cn;
        // Stored in cents: −100.50 as −10050; the month, fzgid and account are unchanged by the
        // correction.
        const TableRows rs = rowsOf(*cn, u"SELECT count(*), 其它应发, 代扣税, 月度, fzgid, 记录人, 银行帐号 FROM 工资发放表"_s);
        QCOMPARE(rs.integer(0, 0), 1);
        QCOMPARE(rs.integer(0, 1), -10050);
        QCOMPARE(rs.integer(0, 2), 74699);
        QCOMPARE(rs.text(0, 3), u"202601"_s);
        QCOMPARE(rs.integer(0, 4), zgid);
        QCOMPARE(rs.text(0, 5), u"admin"_s);
        QCOMPARE(rs.text(0, 6), u"6217000011112222333"_s);
    }

    // 删除 names whose payment it removes; 否 keeps it.
    Messages::setNextAnswer(false);
    QVERIFY(clickToolButton(&payment, u"deleteAction"_s));
    QCOMPARE(lastMessage().text, u"确定要删除该记录吗？\n\n职工：甲（编号：0007）\n月度：202601"_s);
    QCOMPARE(lastMessage().title, u"提示"_s);
    // The question's default button is 否.
    QVERIFY(lastMessage().defaultNo);
    QVERIFY(payment.isVisible());
    QCOMPARE(changed.count(), 1);
    Messages::setNextAnswer(true);
    QVERIFY(clickToolButton(&payment, u"deleteAction"_s));
    // Answering 是 closes the dialog, emits paymentsChanged and removes the row.
    QVERIFY(!payment.isVisible());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

void TestPayroll::settingsStatesAndRefusals()
{
    TestHome home;
    // The apostrophe checks that the name goes through the picker's search and the save unchanged;
    // the query below doubles it for SQL.
    const qint64 zgid = home.addEmployee(u"0001"_s, u"O'Neil 张"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    addStandingRecord(u"李四"_s, 9, 300000);
    SalarySettingsDialog settings;
    settings.show();
    auto* list = settings.findChild<QTableView*>(u"salaryList"_s);
    auto* name = settings.findChild<QLineEdit*>(u"nameEdit"_s);
    // Only 李四's record is listed; with nothing shown only 新增 is enabled and the totals are empty.
    QCOMPARE(settings.findChild<QLabel*>(u"countLabel"_s)->text(), u"符合条件记录： 1 条"_s);
    QCOMPARE(column(list, u"姓名"_s), QStringList{u"李四"_s});
    QCOMPARE(enabledButtons(&settings), (QList<bool>{true, false, false, false}));
    QVERIFY(settings.findChild<QLabel*>(u"earningsTotal"_s)->text().isEmpty());

    // A single click shows a record: 新增, 修改 and 删除 enable, and the totals follow its amounts.
    QVERIFY(clickTableRow(list, 0)); // showing
    QCOMPARE(enabledButtons(&settings), (QList<bool>{true, true, false, true}));
    QCOMPARE(name->text(), u"李四"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"earningsTotal"_s)->text(), u"应发合计：3000.00"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"deductionsTotal"_s)->text(), u"应扣合计：123.45"_s);

    // Adding clears the form, sets the amount boxes to "0" and the totals to 0.00.
    QVERIFY(clickToolButton(&settings, u"newAction"_s)); // adding
    QCOMPARE(enabledButtons(&settings), (QList<bool>{false, false, true, false}));
    QVERIFY(name->text().isEmpty());
    QCOMPARE(settings.findChild<QLineEdit*>(u"taxEdit"_s)->text(), u"0"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"earningsTotal"_s)->text(), u"应发合计：0.00"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"deductionsTotal"_s)->text(), u"应扣合计：0.00"_s);
    // Refusals come in order: the name is checked first, then the unit and department.
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"保存失败，姓名不能为空！"_s);
    typeInto(name, u"O'Neil"_s);
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"保存失败，请选择单位和部门！"_s);
    pickFirstRowOfNextPicker(); // the picker lists the employees whose name holds "O'Neil"
    QTest::mouseClick(settings.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    QCOMPARE(name->text(), u"O'Neil 张"_s);
    QCOMPARE(settings.findChild<QLineEdit*>(u"unitEdit"_s)->text(), u"总厂"_s);
    QTest::keyClicks(name, u"x"_s); // a changed name drops the pick
    QVERIFY(settings.findChild<QLineEdit*>(u"unitEdit"_s)->text().isEmpty());
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"保存失败，请选择单位和部门！"_s);
    QCOMPARE(lastMessage().title, u"提示"_s);

    // "张" finds "O'Neil 张", the only archived employee, through the picker.
    typeInto(name, u"张"_s);
    pickFirstRowOfNextPicker();
    QTest::mouseClick(settings.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    // "4500.5" is stored as 450,050 cents, as the query below expects.
    typeInto(settings.findChild<QLineEdit*>(u"postPayEdit"_s), u"4500.5"_s);
    // A bank typed into the combo box but not in its list is saved as typed.
    settings.findChild<QComboBox*>(u"bankCombo"_s)->setEditText(u"自填银行"_s);
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Information);
    // After saving, the dialog shows the saved record and the list has it appended after 李四.
    QCOMPARE(enabledButtons(&settings), (QList<bool>{true, true, false, true})); // showing it
    QCOMPARE(name->text(), u"O'Neil 张"_s);
    QCOMPARE(column(list, u"姓名"_s), (QStringList{u"李四"_s, u"O'Neil 张"_s}));
    // gzgid holds the archive id of the picked employee.
    QCOMPARE(count(u"SELECT gzgid FROM 工资管理表 WHERE 姓名 = 'O''Neil 张'"_s), zgid);
    QCOMPARE(count(u"SELECT 岗位工资 FROM 工资管理表 WHERE 姓名 = 'O''Neil 张'"_s), 450050);
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表 WHERE 开户银行 = '自填银行'"_s), 1);
}

void TestPayroll::settingsDeleteAsks()
{
    TestHome home;
    addStandingRecord(u"李四"_s, 9, 300000);
    SalarySettingsDialog settings;
    settings.show();
    // With no record chosen, delete only gives a message.
    settings.findChild<QAction*>(u"deleteAction"_s)->setEnabled(true); // as if a record had been shown and then dropped
    QVERIFY(clickToolButton(&settings, u"deleteAction"_s));
    QCOMPARE(lastMessage().text, u"请选择要删除的记录！"_s);
    QVERIFY(clickTableRow(settings.findChild<QTableView*>(u"salaryList"_s), 0));
    Messages::setNextAnswer(false);
    QVERIFY(clickToolButton(&settings, u"deleteAction"_s));
    QCOMPARE(lastMessage().title, u"询问"_s);
    // The question names the employee and adds 无编号 when the record's employee id, here 9, has no
    // archive entry.
    QCOMPARE(lastMessage().text, u"确定要删除该记录吗？\n\n职工：李四（无编号）"_s); // no such employee in the archive
    QVERIFY(lastMessage().defaultNo);
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表"_s), 1);
    Messages::setNextAnswer(true);
    QVERIFY(clickToolButton(&settings, u"deleteAction"_s));
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表"_s), 0);
    // After the delete the list is empty and the buttons are back to nothing shown.
    QCOMPARE(settings.model()->rowCount(), 0);
    QCOMPARE(enabledButtons(&settings), (QList<bool>{true, false, false, false}));
}

// Another clerk changed the standing record on the server while it was shown here: the save is
// refused, the typing stays, and the other clerk's figure is kept.
void TestPayroll::settingsRefuseAnotherClerksChange()
{
    // Needs a PostgreSQL server, where a second connection can change the row while the dialog
    // shows it.
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    // Home then Down selects the second row, 赵一.
    addStandingRecord(u"钱二"_s, home.addEmployee(u"0002"_s, u"钱二"_s, u"正式职工"_s), 300000);
    const qint64 key = addStandingRecord(u"赵一"_s, home.addEmployee(u"0001"_s, u"赵一"_s, u"正式职工"_s), 300000);
    SalarySettingsDialog settings;
    settings.show();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    auto* list = settings.findChild<QTableView*>(u"salaryList"_s);
    auto* allowance = settings.findChild<QLineEdit*>(u"allowanceEdit"_s);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(settings.findChild<QLineEdit*>(u"nameEdit"_s)->text(), u"赵一"_s);
    QVERIFY(clickToolButton(&settings, u"editAction"_s));
    allowance->setFocus();
    QTRY_COMPARE(allowance->selectedText(), u"0.00"_s);
    QTest::keyClicks(allowance, u"250"_s);
    // A separate connection changes 岗位工资, a column the clerk did not touch, and the save is still
    // refused.
    conn::postgresql::connect(DatabaseSettings::server())
        ->execute(u"UPDATE 工资管理表 SET 岗位工资 = 310000 WHERE gzid = ?"_s, {key});
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(lastMessage().text, u"保存失败，该记录已被其他操作员修改，请刷新后再试"_s);
    // The typed allowance stays in the box, while the server keeps 3,100.00 and no allowance.
    QCOMPARE(allowance->text(), u"250"_s);
    QCOMPARE(count(u"SELECT 岗位工资 FROM 工资管理表 WHERE gzid = %1"_s.arg(key)), 310000);
    QCOMPARE(count(u"SELECT 补贴 FROM 工资管理表 WHERE gzid = %1"_s.arg(key)), 0);
}

void TestPayroll::paymentRefusesAnotherClerksChange()
{
    SKIP_WITHOUT_SERVER(TestEngine::PostgreSql);
    TestHome home(TestHome::OnServer);
    addPayment(u"202601"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 300000);
    // count returns the one payment's key here.
    const qint64 ffid = count(u"SELECT ffid FROM 工资发放表"_s);
    PaymentDialog payment(kAdmin, ffid, kToday);
    QVERIFY(payment.load());
    payment.show();
    QVERIFY(QTest::qWaitForWindowActive(&payment));
    auto* other = payment.findChild<QLineEdit*>(u"otherEarningsEdit"_s);
    // Each correction is 修改, focus selecting the whole amount, typed text and then 保存.
    auto correct = [&](const QString& typed) {
        QVERIFY(clickToolButton(&payment, u"editAction"_s));
        other->setFocus();
        QTRY_COMPARE(other->selectedText(), other->text());
        QTest::keyClicks(other, typed);
        QVERIFY(clickToolButton(&payment, u"saveAction"_s));
    };
    // The clerk's own saves follow one another.
    correct(u"10"_s);
    QCOMPARE(lastMessage().text, u"记录更新成功！"_s);
    correct(u"20"_s);
    QCOMPARE(lastMessage().text, u"记录更新成功！"_s);
    QCOMPARE(count(u"SELECT 其它应发 FROM 工资发放表"_s), 2000);

    QVERIFY(clickToolButton(&payment, u"editAction"_s));
    other->setFocus();
    QTRY_COMPARE(other->selectedText(), u"20.00"_s);
    QTest::keyClicks(other, u"30"_s);
    // The server's 补贴 changes behind the dialog, so the next save is refused. The typing stays
    // editable and neither column takes the clerk's value.
    conn::postgresql::connect(DatabaseSettings::server())
        ->execute(u"UPDATE 工资发放表 SET 补贴 = 5000 WHERE ffid = ?"_s, {ffid});
    QVERIFY(clickToolButton(&payment, u"saveAction"_s));
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(lastMessage().text, u"保存失败，该记录已被其他操作员修改，请刷新后再试"_s);
    QCOMPARE(other->text(), u"30"_s);
    QVERIFY(!other->isReadOnly());
    QCOMPARE(count(u"SELECT 补贴 FROM 工资发放表"_s), 5000);
    QCOMPARE(count(u"SELECT 其它应发 FROM 工资发放表"_s), 2000);
}

void TestPayroll::settingsSaveShowsTheSavedRecord()
{
    TestHome home;
    const QStringList names{u"赵一"_s, u"钱二"_s, u"孙三"_s, u"李四"_s};
    QList<qint64> keys;
    // Four records whose employees are numbered 0001 to 0004.
    for (int i = 0; i < names.size(); ++i)
        keys << addStandingRecord(names.at(i), home.addEmployee(u"000%1"_s.arg(i + 1), names.at(i), u"正式职工"_s), 300000);
    SalarySettingsDialog settings;
    settings.show();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    auto* list = settings.findChild<QTableView*>(u"salaryList"_s);
    auto* name = settings.findChild<QLineEdit*>(u"nameEdit"_s);
    auto* allowance = settings.findChild<QLineEdit*>(u"allowanceEdit"_s);
    // The rows the list's selection model marks as selected.
    auto highlighted = [list] {
        QList<int> rows;
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    };

    // The third record, chosen with the keyboard; 修改, a new 补贴, 保存.
    list->setFocus();
    // Home and two Downs select the third record, 孙三, and show it in the form.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(name->text(), u"孙三"_s);
    QVERIFY(clickToolButton(&settings, u"editAction"_s));
    allowance->setFocus();
    QTRY_COMPARE(allowance->selectedText(), u"0.00"_s);
    QTest::keyClicks(allowance, u"250"_s);
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"保存成功！"_s);

    // The form shows the record saved, the list highlights it, and the focus coming back to the
    // list changes neither.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(name->text(), u"孙三"_s);
        QCOMPARE(allowance->text(), u"250.00"_s);
        QCOMPARE(highlighted(), QList<int>{2});
        QCOMPARE(enabledButtons(&settings), (QList<bool>{true, true, false, true}));
        list->setFocus();
    }
    // "250" is stored as 25,000 cents.
    QCOMPARE(count(u"SELECT 补贴 FROM 工资管理表 WHERE gzid = %1"_s.arg(keys.at(2))), 25000);

    // 删除 acts on that record and names it.
    Messages::setNextAnswer(true);
    QVERIFY(clickToolButton(&settings, u"deleteAction"_s));
    // The question names 孙三 with the number 0003. After 是 the list loses the row, the form clears
    // and nothing is highlighted.
    const ShownMessage question = Messages::shown().at(Messages::shown().size() - 1);
    QCOMPARE(question.text, u"确定要删除该记录吗？\n\n职工：孙三（编号：0003）"_s);
    QCOMPARE(question.title, u"询问"_s);
    QCOMPARE(question.icon, MessageIcon::Information);
    QCOMPARE(column(list, u"姓名"_s), (QStringList{u"赵一"_s, u"钱二"_s, u"李四"_s}));
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表 WHERE gzid = %1"_s.arg(keys.at(2))), 0);
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表"_s), 3);
    QVERIFY(name->text().isEmpty());
    QVERIFY(highlighted().isEmpty());
    QCOMPARE(enabledButtons(&settings), (QList<bool>{true, false, false, false}));
}

void TestPayroll::deleteQuestionEnterKeeps_data()
{
    QTest::addColumn<bool>("payment");
    QTest::newRow("工资设置") << false;
    QTest::newRow("工资发放") << true;
}

void TestPayroll::deleteQuestionEnterKeeps()
{
    // The real question box: Enter (or a stray key) answers 否.
    QFETCH(bool, payment);
    TestHome home;
    addStandingRecord(u"张三"_s, 1, 100);
    addPayment(u"202604"_s, u"张三"_s, u"总厂"_s, u"一车间"_s, 100);
    // Owns whichever dialog the data row picks, so it is deleted when the test returns.
    std::unique_ptr<QDialog> screen;
    if (payment) {
        auto* dialog = new PaymentDialog(kAdmin, count(u"SELECT ffid FROM 工资发放表"_s), kToday);
        QVERIFY(dialog->load());
        screen.reset(dialog);
    } else {
        auto* dialog = new SalarySettingsDialog;
        screen.reset(dialog);
        // The settings screen needs a clicked row so 删除 has a record; the payment screen is loaded
        // on its key instead.
        QVERIFY(clickTableRow(dialog->findChild<QTableView*>(u"salaryList"_s), 0));
    }
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    // Test mode goes off only around the click, so a real QMessageBox appears; it is switched back
    // on before the checks.
    Messages::setTestMode(false);
    QString asked;
    whenModal([&asked](QWidget* box) {
        // qt_msgbox_label is the QMessageBox label holding the question's text.
        asked = box->findChild<QLabel*>(u"qt_msgbox_label"_s)->text();
        QTest::keyClick(box, Qt::Key_Return);
        // If Return did not close the box, it is rejected so the click returns and the test can
        // fail instead of hanging.
        if (box->isVisible())
            static_cast<QDialog*>(box)->done(QDialog::Rejected);
    });
    QVERIFY(clickToolButton(screen.get(), u"deleteAction"_s));
    Messages::setTestMode(true);
    QVERIFY(asked.startsWith(u"确定要删除该记录吗？"_s));
    // Return answered 否: the screen stays open and both rows remain.
    QVERIFY(screen->isVisible());
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表"_s), 1);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 1);
}

void TestPayroll::settingsBankBox()
{
    TestHome home;
    home.addEmployee(u"0001"_s, u"张三"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    // One bank in the list so the combo box has something to open.
    PayrollDb::addBank(u"中国银行"_s);
    SalarySettingsDialog settings;
    settings.show();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    auto* bank = settings.findChild<QComboBox*>(u"bankCombo"_s);
    QVERIFY(clickToolButton(&settings, u"newAction"_s));
    // A click on the bank's text opens its list.
    QTest::mouseClick(bank->lineEdit(), Qt::LeftButton);
    QTRY_VERIFY(bank->view()->isVisible());
    bank->hidePopup();

    pickFirstRowOfNextPicker();
    QTest::mouseClick(settings.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    typeInto(settings.findChild<QLineEdit*>(u"accountEdit"_s), u"6217000011112222333"_s);
    // An account number without a bank asks for confirmation. 否 saves nothing and puts the focus
    // on the bank box; 是 saves the record with an empty bank.
    bank->setEditText(QString());
    Messages::setNextAnswer(false);
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"已填写银行帐号，但没有选择开户银行，确定要保存吗？"_s);
    QVERIFY(lastMessage().question);
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表"_s), 0);
    QCOMPARE(settings.focusWidget(), bank);
    Messages::setNextAnswer(true);
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表 WHERE 开户银行 = ''"_s), 1);
}

void TestPayroll::banksReachTheSettings()
{
    TestHome home;
    SalarySettingsDialog settings;
    settings.show();
    auto* banks = settings.findChild<QComboBox*>(u"bankCombo"_s);
    // The combo box count before the banks dialog, to measure what its adds bring.
    const int before = banks->count();
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<BanksDialog*>(modal);
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>(u"nameEdit"_s);
        // Adding with an empty name is refused.
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"addButton"_s), Qt::LeftButton);
        QCOMPARE(lastMessage().text, u"银行名称不能为空！"_s);
        // The same name is added twice.
        for (int i = 0; i < 2; ++i) {
            typeInto(name, u"O'Bank 村镇银行"_s);
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"addButton"_s), Qt::LeftButton);
        }
        // Deleting a name not in the list gives a message and keeps the typed name.
        typeInto(name, u"无此银行"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
        QCOMPARE(lastMessage().text, u"没有找到有以删除的记录！"_s);
        QCOMPARE(name->text(), u"无此银行"_s);
        // Choosing the name in the list and deleting it clears the name box.
        QVERIFY(clickListItem(dialog->findChild<QListWidget*>(u"bankList"_s), u"O'Bank 村镇银行"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
        QVERIFY(name->text().isEmpty());
        dialog->reject();
    });
    QVERIFY(clickToolButton(&settings, u"banksAction"_s));
    QCOMPARE(banks->count(), before + 2); // each add offered at once, the delete not taken back
    QCOMPARE(banks->itemText(before), u"O'Bank 村镇银行"_s);
    QCOMPARE(PayrollDb::bankNames().count(u"O'Bank 村镇银行"_s), 1);
}

void TestPayroll::amountBoxTyping_data()
{
    QTest::addColumn<bool>("special"); // the settings' 专项附加扣除, which takes no minus
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    // Each entry of first is a key code that may carry modifier bits. They are split by
    // KeyboardModifierMask into key and modifiers and clicked before the text.
    auto keys = [](const QString& text, const QList<int>& first = {}) {
        QTestEventList list;
        for (int key : first)
            list.addKeyClick(Qt::Key(key & ~int(Qt::KeyboardModifierMask)),
                             Qt::KeyboardModifiers(key & int(Qt::KeyboardModifierMask)));
        list.addKeyClicks(text);
        return list;
    };
    // Ctrl+A, which selects the whole box before Backspace empties it.
    const int selectAll = int(Qt::ControlModifier) | Qt::Key_A;
    // typed is the text right after the keys; left is the text once Tab has left the box. An empty
    // box or a lone minus is left as "0", a third decimal and any letters or commas are never
    // taken, and the deduction box drops the minus.
    QTest::newRow("a minus over the selection") << false << keys(u"-100.50"_s) << u"-100.50"_s << u"-100.50"_s;
    QTest::newRow("emptied") << false << keys({}, {selectAll, Qt::Key_Backspace}) << QString() << u"0"_s;
    QTest::newRow("emptied, then 8000") << false << keys(u"8000"_s, {selectAll, Qt::Key_Backspace}) << u"8000"_s
                                        << u"8000"_s;
    QTest::newRow("8 after the 0") << false << keys(u"8"_s, {Qt::Key_End}) << u"8"_s << u"8"_s;
    QTest::newRow("a lone minus") << false << keys(u"-"_s) << u"-"_s << u"0"_s;
    QTest::newRow("a third decimal") << false << keys(u"12.345"_s) << u"12.34"_s << u"12.34"_s;
    QTest::newRow("letters and commas") << false << keys(u"1a,2"_s) << u"12"_s << u"12"_s;
    QTest::newRow("a zero before the point") << false << keys(u"0.5"_s) << u"0.5"_s << u"0.5"_s;
    QTest::newRow("no minus for the deduction") << true << keys(u"-5"_s) << u"5"_s << u"5"_s;
    QTest::newRow("deduction emptied") << true << keys({}, {selectAll, Qt::Key_Backspace}) << QString() << u"0"_s;
}

void TestPayroll::amountBoxTyping()
{
    QFETCH(bool, special);
    QFETCH(QTestEventList, keys);
    QFETCH(QString, typed);
    QFETCH(QString, left);
    TestHome home;
    std::unique_ptr<QDialog> screen;
    if (special)
        screen.reset(new SalarySettingsDialog);
    else
        screen.reset(new PaymentDialog(kAdmin, 0, kToday));
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen.get()));
    QVERIFY(clickToolButton(screen.get(), u"newAction"_s));
    // 奖金 in a new payment, 专项附加扣除 in a new standing record.
    auto* box = screen->findChild<QLineEdit*>(special ? u"specialDeductionEdit"_s : u"bonusEdit"_s);
    QCOMPARE(box->text(), u"0"_s);
    box->setFocus();
    QTRY_COMPARE(box->selectedText(), u"0"_s); // typing replaces it
    // The box starts as a selected "0", so the first key replaces it.
    keys.simulate(box);
    QCOMPARE(box->text(), typed);
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(box->text(), left);
    // On a new payment every other item is zero, so 应发 equals the box's text as money, or zero
    // when it does not parse.
    if (!special) // the totals follow the box
        QCOMPARE(screen->findChild<QLabel*>(u"earningsTotal"_s)->text(),
                 Money::parse(left).value_or(Money()).toString());
}

void TestPayroll::screensFitTheScreen()
{
    TestHome home;
    // Thirty records with long texts, so the list and form need all the room they can get.
    for (int i = 0; i < 30; ++i) {
        PayrollDb::SalaryRecord r;
        r.name = u"欧阳明月"_s;
        r.duty = u"部门副经理"_s;
        r.unit = u"总经理办公室"_s;
        r.department = u"人力资源部"_s;
        r.bank = u"中国工商银行"_s;
        r.account = u"6222020200112233445"_s;
        PayrollDb::saveSalaryRecord(r);
    }
    // True when each non-separator toolbar button is visible and wholly inside the screen, and the
    // given last widget shows once its scroll area scrolls to it.
    auto reachable = [](QWidget* screen, QScrollArea* scroll, QWidget* last) {
        const QRect inside = screen->rect();
        for (QAction* action : screen->findChild<QToolBar*>(u"toolbar"_s)->actions()) {
            if (action->isSeparator())
                continue;
            QWidget* button = screen->findChild<QToolBar*>(u"toolbar"_s)->widgetForAction(action);
            if (!button || !button->isVisible() ||
                !inside.contains(QRect(button->mapTo(screen, QPoint(0, 0)), button->size())))
                return false;
        }
        scroll->ensureWidgetVisible(last);
        return !last->visibleRegion().isEmpty();
    };

    SalarySettingsDialog settings;
    // A 1366 × 768 screen: the dialog fits, and the list shows every column with no horizontal
    // scroll bar.
    settings.fitTo(QSize(1366, 768));
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    auto* list = settings.findChild<QTableView*>(u"salaryList"_s);
    QVERIFY(settings.height() <= 768 && settings.width() <= 1366);
    QVERIFY(!list->horizontalScrollBar()->isVisible()); // every column at once
    QVERIFY(reachable(&settings, settings.findChild<QScrollArea*>(u"bodyScroll"_s),
                      settings.findChild<QLineEdit*>(u"specialDeductionEdit"_s)));
    settings.fitTo(QSize(800, 500)); // scale 2 on 1600 × 1000
    // Lets the layout settle after the resize.
    QTest::qWait(10);
    QVERIFY(settings.height() <= 500 && settings.width() <= 800);
    QVERIFY(reachable(&settings, settings.findChild<QScrollArea*>(u"bodyScroll"_s),
                      settings.findChild<QLineEdit*>(u"specialDeductionEdit"_s)));

    // The payment dialog at the small size: the toolbar stays inside and the tax button can be
    // scrolled to.
    PaymentDialog payment(kAdmin, 0, kToday);
    payment.fitTo(QSize(800, 500));
    payment.show();
    QVERIFY(QTest::qWaitForWindowExposed(&payment));
    QVERIFY(payment.height() <= 500);
    QVERIFY(reachable(&payment, payment.findChild<QScrollArea*>(u"formScroll"_s),
                      payment.findChild<QPushButton*>(u"taxButton"_s)));
}

void TestPayroll::monthRunFromTheBrowser()
{
    TestHome home;
    // Two records at 5,000.00 and 3,000.00, each less 123.45 pension: 8,000.00 − 246.90 = 7,753.10
    // net. Neither reaches the 5,000.00 a month before tax, so the run's tax is zero.
    addStandingRecord(u"张三"_s, 1, 500000);
    addStandingRecord(u"李四"_s, 2, 300000);
    SalaryBrowser browser(kAdmin, kToday);
    QVERIFY(browser.load());
    browser.showMaximized(); // as the main window shows it
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    // Types the month, sets the tax box and presses OK. If the dialog is still open, because the
    // month was refused, it is rejected so the toolbar click returns.
    auto runFor = [&](const QString& month, bool tax) {
        whenModal([=](QWidget* modal) {
            auto* run = qobject_cast<MonthRunDialog*>(modal);
            QVERIFY(run);
            typeInto(run->findChild<QLineEdit*>(u"monthEdit"_s), month);
            QVERIFY(run->findChild<QCheckBox*>(u"taxBox"_s)->isChecked()); // on for a new database, and kept
            run->findChild<QCheckBox*>(u"taxBox"_s)->setChecked(tax);
            QTest::mouseClick(run->findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
            if (run->isVisible())
                run->done(QDialog::Rejected);
        });
        QVERIFY(clickToolButton(&browser, u"monthRunAction"_s));
    };
    // Month 13 is refused.
    runFor(u"202613"_s, false);
    QCOMPARE(lastMessage().text, u"月度应为四位年份加两位月份（01～12），如：200701"_s);
    // Answers the confirmation, which is the second-to-last message; the report is the last.
    Messages::setNextAnswer(true);
    runFor(u"202605"_s, true);
    const QList<ShownMessage> shown = Messages::shown();
    QVERIFY(shown.at(shown.size() - 2).question);
    QCOMPARE(shown.at(shown.size() - 2).text,
             u"将为 2 份工资档案发放 202605 月工资，按档案计实发合计 ¥7,753.10。\n代扣税将按累计预扣法计算。\n确定发放吗？"_s);
    QCOMPARE(lastMessage().text, u"202605 月工资已发放：2 条，实发合计 ¥7,753.10。"_s); // no tax below 5,000 a month
    // After a run the browser shows the month just paid.
    QCOMPARE(browser.findChild<QComboBox*>(u"monthFilter"_s)->currentText(), u"202605"_s);
    QCOMPARE(column(browser.findChild<QTableView*>(u"paymentList"_s), u"姓名"_s), (QStringList{u"张三"_s, u"李四"_s}));
    QVERIFY(PayrollDb::taxByDefault()); // the tick is kept for the next run

    Messages::clearShown();
    // A month that already has payments cannot be run again, so the table still holds 2 rows.
    runFor(u"202605"_s, false);
    QCOMPARE(lastMessage().text,
             u"202605 月已有 2 条发放记录，不能再整月发放。如确需再发，请在“工资发放”中逐条录入。"_s);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 2);
}

void TestPayroll::taxButtonAndSpecialDeduction()
{
    TestHome home;
    // The archive employee the standing record and the payment are picked from.
    const qint64 zgid = home.addEmployee(u"0001"_s, u"高薪"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    // The special deduction is kept with the standing record's employee.
    SalarySettingsDialog settings;
    settings.show();
    QVERIFY(clickToolButton(&settings, u"newAction"_s));
    typeInto(settings.findChild<QLineEdit*>(u"nameEdit"_s), u"高薪"_s);
    pickFirstRowOfNextPicker();
    QTest::mouseClick(settings.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    typeInto(settings.findChild<QLineEdit*>(u"postPayEdit"_s), u"30000"_s);
    typeInto(settings.findChild<QLineEdit*>(u"specialDeductionEdit"_s), u"2000"_s);
    QVERIFY(clickToolButton(&settings, u"saveAction"_s));
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    // Saving the record keeps 2,000.00 as the special deduction of the picked employee's id.
    QCOMPARE(PayrollDb::specialDeduction(zgid).toString(), u"2000.00"_s);

    // Dated 15 January 2026, so the new payment's month is 202601 and the year so far holds only
    // this month.
    PaymentDialog payment(kAdmin, 0, QDate(2026, 1, 15));
    payment.show();
    QVERIFY(clickToolButton(&payment, u"newAction"_s));
    // Asking for the tax before an employee is picked gives the same message as saving.
    QTest::mouseClick(payment.findChild<QPushButton*>(u"taxButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"请选择职工！"_s);
    pickFirstRowOfNextPicker();
    QTest::mouseClick(payment.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    QTest::mouseClick(payment.findChild<QPushButton*>(u"taxButton"_s), Qt::LeftButton);
    // January: 30,000 − 5,000 − 2,000 = 23,000 taxable at 3 %.
    QCOMPARE(payment.findChild<QLineEdit*>(u"taxEdit"_s)->text(), u"690.00"_s);
    // Net pay is 30,000.00 − 690.00; the record made through the dialog has no pension.
    QCOMPARE(payment.findChild<QLabel*>(u"netPay"_s)->text(), u"¥29,310.00"_s);
}

// The summary's year is four digits from 1900 to 2100, nothing else ("20" once mixed 202610–202701).
void TestPayroll::summaryYearMatchedWhole()
{
    TestHome home;
    addPayment(u"202610"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 100, 0);
    // Opened on kToday, with no parent window.
    YearSummaryWindow summary(kToday, nullptr);
    summary.show();
    auto* year = summary.findChild<QLineEdit*>(u"yearEdit"_s);
    auto* toolbar = summary.findChild<QToolBar*>(u"toolbar"_s);
    // The 按单位统计 action is found by its text.
    QAction* byUnit = nullptr;
    for (QAction* action : toolbar->actions())
        if (action->text() == u"按单位统计"_s)
            byUnit = action;
    QVERIFY(byUnit);
    // Each of these is refused with a warning: too short, not digits, a leading space, out of
    // range, or empty.
    for (const QString& typed : {u"20"_s, u"abc"_s, u"0"_s, u" 202"_s, u"1899"_s, u"2101"_s, QString()}) {
        year->clear();
        QTest::keyClicks(year, typed);
        Messages::clearShown();
        QTest::mouseClick(toolbar->widgetForAction(byUnit), Qt::LeftButton);
        QCOMPARE(lastMessage().text, u"年度应为四位年份（1900～2100），如：2026"_s);
        QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    }
    // 2026 is accepted without a message, and the one 202610 payment of 100 cents shows 1.00 in
    // column 1 of the first row.
    year->clear();
    QTest::keyClicks(year, u"2026"_s);
    Messages::clearShown();
    QTest::mouseClick(toolbar->widgetForAction(byUnit), Qt::LeftButton);
    QVERIFY(Messages::shown().isEmpty());
    QCOMPARE(summary.findChild<QTableView*>()->model()->data(summary.findChild<QTableView*>()->model()->index(0, 1)).toString(),
             u"1.00"_s);
}

QTEST_MAIN(TestPayroll)
#include "TestPayroll.moc"
