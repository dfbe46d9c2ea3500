// The payroll screens driven as a clerk does: the salary browser's filters, the standing records,
// the payment screen and the banks.
#include "core/AppInfo.h"
#include "core/Connection.h"
#include "core/ProgramHome.h"
#include "core/payroll/PayrollDb.h"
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
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const Operator kAdmin{u"admin"_s, u"111111"_s, u"测试公司"_s};
const QDate kToday(2026, 4, 20);

void addPayment(const QString& month, const QString& name, const QString& unit, const QString& department,
                qint64 postPay, qint64 tax = 0)
{
    PayrollDb::Payment p;
    p.month = month;
    p.name = name;
    p.unit = unit;
    p.department = department;
    p.amounts.items[0] = Money::fromCents(postPay);
    p.amounts.items[11] = Money::fromCents(tax);
    PayrollDb::addPayment(p);
}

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
    r.amounts.items[0] = Money::fromCents(postPay);
    r.amounts.items[5] = Money::fromCents(12345);
    return PayrollDb::saveSalaryRecord(r);
}

qint64 count(const QString& sql)
{
    conn::Session cn;
    return cn->read(sql).integer(0);
}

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

QAction* toolbarButton(QWidget* screen, int position)
{
    return screen->findChild<QToolBar*>(u"toolbar"_s)->actions().at(position - 1);
}

QList<bool> enabledButtons(QWidget* screen, const QList<int>& positions)
{
    QList<bool> out;
    for (int p : positions)
        out << toolbarButton(screen, p)->isEnabled();
    return out;
}

// Answers the next picker by double-clicking its first row.
void pickFirstRowOfNextPicker()
{
    whenModal([](QWidget* picker) {
        QVERIFY(clickTableRow(picker->findChild<QTableView*>(u"pickerList"_s), 0, true));
    });
}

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
    void paymentShownThenDeleted();
    void settingsStatesAndRefusals();
    void settingsDeleteAsks();
    void banksReachTheSettings();
    void amountBoxes();
    void monthRunFromTheBrowser();
    void taxButtonAndSpecialDeduction();
    void payslipsAsPdf();
    void summaryYearMatchedWhole();
};

void TestPayroll::browserFilters()
{
    TestHome home;
    addPayment(u"202603"_s, u"王小明"_s, u"总厂"_s, u"一车间"_s, 300000, 10050);
    addPayment(u"202603"_s, u"李明"_s, u"分厂"_s, u"一车间"_s, 10000, 20050);
    addPayment(u"202512"_s, u"王小明"_s, u"总厂"_s, u"一车间"_s, 100);

    {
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
    QCOMPARE(months->count(), 3);
    QCOMPARE(months->itemText(0), u"202604"_s); // the current month, with nothing paid yet
    QCOMPARE(months->itemText(1), u"202603"_s);
    QCOMPARE(months->itemText(2), u"202512"_s);
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(counter->text(), u"0"_s);

    auto chooseMonth = [&](int index) {
        months->setCurrentIndex(index);
        Q_EMIT months->activated(index);
    };
    chooseMonth(1);
    QCOMPARE(column(list, u"姓名"_s), (QStringList{u"王小明"_s, u"李明"_s}));
    QCOMPARE(column(list, u"实发工资"_s), (QStringList{u"¥2,899.50"_s, u"-¥100.50"_s}));
    QCOMPARE(counter->text(), u"2"_s);

    // A unit keeps the month; a department is its unit's only.
    auto* tree = browser.findChild<QTreeWidget*>(u"orgTree"_s);
    QVERIFY(clickTreeRow(tree, 0, u"分厂"_s));
    QCOMPARE(column(list, u"姓名"_s), QStringList{u"李明"_s});
    tree->expandAll();
    const QTreeWidgetItem* mainDepartment = tree->findItems(u"总厂"_s, Qt::MatchExactly | Qt::MatchRecursive).first()->child(0);
    browser.filterByNode(const_cast<QTreeWidgetItem*>(mainDepartment));
    QCOMPARE(column(list, u"姓名"_s), QStringList{u"王小明"_s});
    QCOMPARE(column(list, u"月度"_s), QStringList{u"202603"_s});
    // Choosing a month drops the unit.
    chooseMonth(1);
    QCOMPARE(list->model()->rowCount(), 2);
    // The name search covers every month; an empty one is refused.
    typeInto(browser.findChild<QLineEdit*>(u"nameSearch"_s), u"小明"_s);
    QTest::keyClick(browser.findChild<QLineEdit*>(u"nameSearch"_s), Qt::Key_Return);
    QCOMPARE(column(list, u"月度"_s), (QStringList{u"202603"_s, u"202512"_s}));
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
    int opened = 0;
    whenModal([&](QWidget* modal) {
        auto* payment = qobject_cast<PaymentDialog*>(modal);
        QVERIFY(payment);
        ++opened;
        QCOMPARE(payment->findChild<QLineEdit*>(u"nameEdit"_s)->text(), u"甲"_s);
        Messages::setNextAnswer(true);
        toolbarButton(payment, 3)->trigger(); // delete: closes and reloads the browser
    });
    QVERIFY(clickTableRow(browser.findChild<QTableView*>(u"paymentList"_s), 0, true));
    QCOMPARE(opened, 1);
    QCOMPARE(browser.model()->rowCount(), 0);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

void TestPayroll::paymentMonthMessages()
{
    TestHome home;
    PaymentDialog payment(kAdmin, 0, kToday);
    QVERIFY(payment.load());
    payment.show();
    auto* month = payment.findChild<QLineEdit*>(u"monthEdit"_s);
    QCOMPARE(month->text(), u"202604"_s);
    QCOMPARE(payment.findChild<QLineEdit*>(u"recorderEdit"_s)->text(), u"admin"_s);
    QVERIFY(!month->isEnabled());
    QCOMPARE(enabledButtons(&payment, {1, 2, 3}), (QList<bool>{true, false, false}));
    toolbarButton(&payment, 1)->trigger();
    QCOMPARE(enabledButtons(&payment, {1, 2, 3}), (QList<bool>{false, true, false}));
    QVERIFY(month->isEnabled());

    month->selectAll();
    QTest::keyClick(month, Qt::Key_Backspace); // emptied: told at once
    ShownMessage shown = lastMessage();
    QCOMPARE(shown.text, u"格式为四位年份加两位月份，如：200701"_s);
    QCOMPARE(shown.title, appTitle());
    QCOMPARE(shown.icon, MessageIcon::None);
    QTest::keyClicks(month, u"20261"_s);
    Messages::clearShown();
    toolbarButton(&payment, 2)->trigger();
    QCOMPARE(lastMessage().text, u"格式不对，请重新填写月度！"_s);
    QCOMPARE(lastMessage().title, appTitle());
    QTest::keyClicks(month, u"3"_s); // six digits, but no month
    Messages::clearShown();
    toolbarButton(&payment, 2)->trigger();
    QCOMPARE(lastMessage().text, u"格式不对，请重新填写月度！"_s);
    QTest::keyClick(month, Qt::Key_Backspace);
    QTest::keyClicks(month, u"2"_s);
    toolbarButton(&payment, 2)->trigger();
    QCOMPARE(lastMessage().text, u"请选择职工！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

void TestPayroll::paymentFromStandingRecord()
{
    TestHome home;
    addStandingRecord(u"张三"_s, 42, 500000);
    PaymentDialog payment(kAdmin, 0, kToday);
    QSignalSpy changed(&payment, &PaymentDialog::paymentsChanged);
    payment.show();
    for (int round = 1; round <= 2; ++round) { // two payments of one employee in one month are both kept
        toolbarButton(&payment, 1)->trigger();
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
        typeInto(payment.findChild<QLineEdit*>(u"overtimeEdit"_s), u"0.1"_s); // this payment only
        toolbarButton(&payment, 2)->trigger();
        QCOMPARE(lastMessage().text, u"记录添加成功！"_s);
        QCOMPARE(lastMessage().icon, MessageIcon::Information);
        QCOMPARE(changed.count(), round);
    }
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表 WHERE fzgid = 42 AND 月度 = '202604' AND 加班工资 = 10"_s), 2);
    QCOMPARE(count(u"SELECT 加班工资 FROM 工资管理表"_s), 0); // the standing record is untouched

    // Typing into the name after picking drops the employee and the amounts.
    toolbarButton(&payment, 1)->trigger();
    pickFirstRowOfNextPicker();
    QTest::mouseClick(payment.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    QTest::keyClicks(payment.findChild<QLineEdit*>(u"nameEdit"_s), u"x"_s);
    QVERIFY(payment.findChild<QLineEdit*>(u"unitEdit"_s)->text().isEmpty());
    QCOMPARE(payment.findChild<QLineEdit*>(u"postPayEdit"_s)->text(), u"0"_s);
    toolbarButton(&payment, 2)->trigger();
    QCOMPARE(lastMessage().text, u"请选择职工！"_s);
}

void TestPayroll::paymentShownThenDeleted()
{
    TestHome home;
    addPayment(u"202603"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 100, 200);
    const qint64 ffid = count(u"SELECT ffid FROM 工资发放表"_s);
    PaymentDialog payment(kAdmin, ffid, kToday);
    QSignalSpy changed(&payment, &PaymentDialog::paymentsChanged);
    QVERIFY(payment.load());
    payment.show();
    QCOMPARE(payment.findChild<QLineEdit*>(u"monthEdit"_s)->text(), u"202603"_s);
    QCOMPARE(payment.findChild<QLabel*>(u"netPay"_s)->text(), u"-¥1.00"_s);
    QCOMPARE(enabledButtons(&payment, {1, 2, 3}), (QList<bool>{false, false, true}));
    QVERIFY(!payment.findChild<QLineEdit*>(u"nameEdit"_s)->isEnabled());
    Messages::setNextAnswer(false);
    toolbarButton(&payment, 3)->trigger();
    QCOMPARE(lastMessage().text, u"确定要删除该记录吗？"_s);
    QCOMPARE(lastMessage().title, u"提示"_s);
    QVERIFY(payment.isVisible());
    QCOMPARE(changed.count(), 0);
    Messages::setNextAnswer(true);
    toolbarButton(&payment, 3)->trigger();
    QVERIFY(!payment.isVisible());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 0);
}

void TestPayroll::settingsStatesAndRefusals()
{
    TestHome home;
    const qint64 zgid = home.addEmployee(u"0001"_s, u"O'Neil 张"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    addStandingRecord(u"李四"_s, 9, 300000);
    SalarySettingsDialog settings;
    settings.show();
    auto* list = settings.findChild<QTableView*>(u"salaryList"_s);
    auto* name = settings.findChild<QLineEdit*>(u"nameEdit"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"countLabel"_s)->text(), u"符合条件记录： 1 条"_s);
    QCOMPARE(column(list, u"姓名"_s), QStringList{u"李四"_s});
    QCOMPARE(enabledButtons(&settings, {1, 2, 3, 4}), (QList<bool>{true, false, false, false}));
    QVERIFY(settings.findChild<QLabel*>(u"earningsTotal"_s)->text().isEmpty());

    QVERIFY(clickTableRow(list, 0)); // showing
    QCOMPARE(enabledButtons(&settings, {1, 2, 3, 4}), (QList<bool>{true, true, false, true}));
    QCOMPARE(name->text(), u"李四"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"earningsTotal"_s)->text(), u"应发合计：3000.00"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"deductionsTotal"_s)->text(), u"应扣合计：123.45"_s);

    toolbarButton(&settings, 1)->trigger(); // adding
    QCOMPARE(enabledButtons(&settings, {1, 2, 3, 4}), (QList<bool>{false, false, true, false}));
    QVERIFY(name->text().isEmpty());
    QCOMPARE(settings.findChild<QLineEdit*>(u"taxEdit"_s)->text(), u"0"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"earningsTotal"_s)->text(), u"应发合计：0.00"_s);
    QCOMPARE(settings.findChild<QLabel*>(u"deductionsTotal"_s)->text(), u"应扣合计：0.00"_s);
    toolbarButton(&settings, 3)->trigger();
    QCOMPARE(lastMessage().text, u"保存失败，姓名不能为空！"_s);
    typeInto(name, u"O'Neil"_s);
    toolbarButton(&settings, 3)->trigger();
    QCOMPARE(lastMessage().text, u"保存失败，请选择单位和部门！"_s);
    pickFirstRowOfNextPicker(); // the picker lists the employees whose name holds "O'Neil"
    QTest::mouseClick(settings.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    QCOMPARE(name->text(), u"O'Neil 张"_s);
    QCOMPARE(settings.findChild<QLineEdit*>(u"unitEdit"_s)->text(), u"总厂"_s);
    QTest::keyClicks(name, u"x"_s); // a changed name drops the pick
    QVERIFY(settings.findChild<QLineEdit*>(u"unitEdit"_s)->text().isEmpty());
    toolbarButton(&settings, 3)->trigger();
    QCOMPARE(lastMessage().text, u"保存失败，请选择单位和部门！"_s);
    QCOMPARE(lastMessage().title, u"提示"_s);

    typeInto(name, u"张"_s);
    pickFirstRowOfNextPicker();
    QTest::mouseClick(settings.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    typeInto(settings.findChild<QLineEdit*>(u"postPayEdit"_s), u"4500.5"_s);
    settings.findChild<QComboBox*>(u"bankCombo"_s)->setEditText(u"自填银行"_s);
    toolbarButton(&settings, 3)->trigger();
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    QCOMPARE(lastMessage().icon, MessageIcon::Information);
    QCOMPARE(enabledButtons(&settings, {1, 2, 3, 4}), (QList<bool>{true, false, false, false}));
    QCOMPARE(column(list, u"姓名"_s), (QStringList{u"李四"_s, u"O'Neil 张"_s}));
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
    toolbarButton(&settings, 4)->setEnabled(true); // as if a record had been shown and then dropped
    toolbarButton(&settings, 4)->trigger();
    QCOMPARE(lastMessage().text, u"请选择要删除的记录！"_s);
    QVERIFY(clickTableRow(settings.findChild<QTableView*>(u"salaryList"_s), 0));
    Messages::setNextAnswer(false);
    toolbarButton(&settings, 4)->trigger();
    QCOMPARE(lastMessage().title, u"询问"_s);
    QCOMPARE(lastMessage().text, u"确定要删除该记录吗？"_s);
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表"_s), 1);
    Messages::setNextAnswer(true);
    toolbarButton(&settings, 4)->trigger();
    QCOMPARE(count(u"SELECT count(*) FROM 工资管理表"_s), 0);
    QCOMPARE(settings.model()->rowCount(), 0);
    QCOMPARE(enabledButtons(&settings, {1, 2, 3, 4}), (QList<bool>{true, false, false, false}));
}

void TestPayroll::banksReachTheSettings()
{
    TestHome home;
    SalarySettingsDialog settings;
    settings.show();
    auto* banks = settings.findChild<QComboBox*>(u"bankCombo"_s);
    const int before = banks->count();
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<BanksDialog*>(modal);
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>(u"nameEdit"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"addButton"_s), Qt::LeftButton);
        QCOMPARE(lastMessage().text, u"银行名称不能为空！"_s);
        for (int i = 0; i < 2; ++i) {
            typeInto(name, u"O'Bank 村镇银行"_s);
            QTest::mouseClick(dialog->findChild<QPushButton*>(u"addButton"_s), Qt::LeftButton);
        }
        typeInto(name, u"无此银行"_s);
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
        QCOMPARE(lastMessage().text, u"没有找到有以删除的记录！"_s);
        QCOMPARE(name->text(), u"无此银行"_s);
        QVERIFY(clickListItem(dialog->findChild<QListWidget*>(u"bankList"_s), u"O'Bank 村镇银行"_s));
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
        QVERIFY(name->text().isEmpty());
        dialog->reject();
    });
    toolbarButton(&settings, 6)->trigger();
    QCOMPARE(banks->count(), before + 2); // each add offered at once, the delete not taken back
    QCOMPARE(banks->itemText(before), u"O'Bank 村镇银行"_s);
    QCOMPARE(PayrollDb::bankNames().count(u"O'Bank 村镇银行"_s), 1);
}

void TestPayroll::amountBoxes()
{
    TestHome home;
    PaymentDialog payment(kAdmin, 0, kToday);
    payment.show();
    toolbarButton(&payment, 1)->trigger();
    auto* box = payment.findChild<QLineEdit*>(u"bonusEdit"_s);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, u"12.345"_s);
    QCOMPARE(box->text(), u"12.34"_s); // the third decimal is refused as typed
    box->selectAll();
    QTest::keyClicks(box, u"1a,2"_s);
    QCOMPARE(box->text(), u"12"_s);
    box->setText(u"-"_s);
    QCOMPARE(box->text(), u"0"_s); // no number: 0
    box->setText(u"-7.5"_s);
    QCOMPARE(payment.findChild<QLabel*>(u"netPay"_s)->text(), u"-¥7.50"_s);
}

void TestPayroll::monthRunFromTheBrowser()
{
    TestHome home;
    addStandingRecord(u"张三"_s, 1, 500000);
    addStandingRecord(u"李四"_s, 2, 300000);
    SalaryBrowser browser(kAdmin, kToday);
    QVERIFY(browser.load());
    browser.show();
    auto runFor = [&](const QString& month, bool tax) {
        whenModal([=](QWidget* modal) {
            auto* run = qobject_cast<MonthRunDialog*>(modal);
            QVERIFY(run);
            typeInto(run->findChild<QLineEdit*>(u"monthEdit"_s), month);
            run->findChild<QCheckBox*>(u"taxBox"_s)->setChecked(tax);
            QTest::mouseClick(run->findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
            if (run->isVisible())
                run->done(QDialog::Rejected);
        });
        toolbarButton(&browser, 7)->trigger();
    };
    runFor(u"202613"_s, false);
    QCOMPARE(lastMessage().text, u"月度应为四位年份加两位月份（01～12），如：200701"_s);
    Messages::setNextAnswer(true);
    runFor(u"202605"_s, true);
    const QList<ShownMessage> shown = Messages::shown();
    QVERIFY(shown.at(shown.size() - 2).question);
    QVERIFY(shown.at(shown.size() - 2).text.startsWith(u"将为 2 份工资档案发放 202605 月工资，按档案计实发合计 ¥7,753.10"_s));
    QCOMPARE(lastMessage().text, u"202605 月工资已发放：2 条，实发合计 ¥7,753.10。"_s); // no tax below 5,000 a month
    QCOMPARE(browser.findChild<QComboBox*>(u"monthFilter"_s)->currentText(), u"202605"_s);
    QCOMPARE(column(browser.findChild<QTableView*>(u"paymentList"_s), u"姓名"_s), (QStringList{u"张三"_s, u"李四"_s}));
    QVERIFY(PayrollDb::taxByDefault()); // the tick is kept for the next run

    Messages::clearShown();
    runFor(u"202605"_s, false);
    QCOMPARE(lastMessage().text,
             u"202605 月已有 2 条发放记录，不能再整月发放。如确需再发，请在“工资发放”中逐条录入。"_s);
    QCOMPARE(count(u"SELECT count(*) FROM 工资发放表"_s), 2);
}

void TestPayroll::taxButtonAndSpecialDeduction()
{
    TestHome home;
    const qint64 zgid = home.addEmployee(u"0001"_s, u"高薪"_s, u"正式职工"_s, u"总厂"_s, u"一车间"_s);
    // The special deduction is kept with the standing record's employee.
    SalarySettingsDialog settings;
    settings.show();
    toolbarButton(&settings, 1)->trigger();
    typeInto(settings.findChild<QLineEdit*>(u"nameEdit"_s), u"高薪"_s);
    pickFirstRowOfNextPicker();
    QTest::mouseClick(settings.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    typeInto(settings.findChild<QLineEdit*>(u"postPayEdit"_s), u"30000"_s);
    typeInto(settings.findChild<QLineEdit*>(u"specialDeductionEdit"_s), u"2000"_s);
    toolbarButton(&settings, 3)->trigger();
    QCOMPARE(lastMessage().text, u"保存成功！"_s);
    QCOMPARE(PayrollDb::specialDeduction(zgid).toString(), u"2000.00"_s);

    PaymentDialog payment(kAdmin, 0, QDate(2026, 1, 15));
    payment.show();
    toolbarButton(&payment, 1)->trigger();
    QTest::mouseClick(payment.findChild<QPushButton*>(u"taxButton"_s), Qt::LeftButton);
    QCOMPARE(lastMessage().text, u"请选择职工！"_s);
    pickFirstRowOfNextPicker();
    QTest::mouseClick(payment.findChild<QPushButton*>(u"pickButton"_s), Qt::LeftButton);
    QTest::mouseClick(payment.findChild<QPushButton*>(u"taxButton"_s), Qt::LeftButton);
    // January: 30,000 − 5,000 − 2,000 = 23,000 taxable at 3 %.
    QCOMPARE(payment.findChild<QLineEdit*>(u"taxEdit"_s)->text(), u"690.00"_s);
    QCOMPARE(payment.findChild<QLabel*>(u"netPay"_s)->text(), u"¥29,310.00"_s);
}

void TestPayroll::payslipsAsPdf()
{
    TestHome home;
    for (int i = 1; i <= 6; ++i) // two pages of four slips
        addPayment(u"202603"_s, u"职工%1号"_s.arg(i), u"总厂"_s, u"一车间"_s, 100000 * i + 5, i == 6 ? 700000 : 0);
    addPayment(u"202604"_s, u"别月"_s, u"总厂"_s, u"一车间"_s, 1);
    // Headless, as an administrator would: second right, a PDF nobody else reads.
    const QString pdf = home.file(u"slips.pdf"_s);
    QString input = u"secret1\n"_s, out, err;
    QTextStream in(&input), o(&out), e(&err);
    const auto options = CommandLine::parse({u"hrpay"_s, u"--user"_s, u"admin"_s, u"--payslips"_s, u"--month"_s,
                                             u"202603"_s, u"--out"_s, pdf});
    QCOMPARE(CommandLine::runHeadless(options, in, o, e, kToday), 0);
    QVERIFY(ownerOnly(pdf));
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    QVERIFY2(text.waitForFinished(30000), "pdftotext (poppler-utils) is needed to read the PDF back");
    // The font maps some shared glyphs back to Kangxi radicals (⼯ for 工); compatibility
    // normalisation reads them as the characters drawn.
    const QString shown = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    auto holds = [&shown](const QString& expected) {
        return shown.contains(expected.normalized(QString::NormalizationForm_KC));
    };
    QVERIFY(holds(u"测试公司"_s));
    for (int i = 1; i <= 5; ++i) {
        QVERIFY2(holds(u"职工%1号"_s.arg(i)), qPrintable(shown));
        QVERIFY(holds(u"实发工资：¥%1,000.05"_s.arg(i)));
    }
    QVERIFY(holds(u"实发工资：-¥999.95"_s)); // 6,000.05 − 7,000.00
    QVERIFY(!shown.contains(u"别月"_s));
    QCOMPARE(shown.count(QChar(u'\f')), 2); // two pages

    // From the browser: the month's slips saved in exports/ and previewed.
    Desktop::setTestMode(true);
    SalaryBrowser browser(kAdmin, QDate(2026, 3, 31));
    QVERIFY(browser.load());
    toolbarButton(&browser, 9)->trigger();
    QCOMPARE(QDir(ProgramHome::exportsDir()).entryList({u"工资条 202603 *.pdf"_s}).size(), 1);
    QVERIFY(Desktop::started().last().startsWith(u"print preview: 工资条 202603"_s));
}

// The summary's year is four digits from 1900 to 2100, nothing else ("20" once mixed 202610–202701).
void TestPayroll::summaryYearMatchedWhole()
{
    TestHome home;
    addPayment(u"202610"_s, u"甲"_s, u"总厂"_s, u"一车间"_s, 100, 0);
    YearSummaryWindow summary(kToday, nullptr);
    summary.show();
    auto* year = summary.findChild<QLineEdit*>(u"yearEdit"_s);
    auto* toolbar = summary.findChild<QToolBar*>(u"toolbar"_s);
    QAction* byUnit = nullptr;
    for (QAction* action : toolbar->actions())
        if (action->text() == u"按单位统计"_s)
            byUnit = action;
    QVERIFY(byUnit);
    for (const QString& typed : {u"20"_s, u"abc"_s, u"0"_s, u" 202"_s, u"1899"_s, u"2101"_s, QString()}) {
        year->clear();
        QTest::keyClicks(year, typed);
        Messages::clearShown();
        QTest::mouseClick(toolbar->widgetForAction(byUnit), Qt::LeftButton);
        QCOMPARE(lastMessage().text, u"年度应为四位年份（1900～2100），如：2026"_s);
        QCOMPARE(lastMessage().icon, MessageIcon::Warning);
    }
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
