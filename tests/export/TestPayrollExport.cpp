// The payroll workbooks, read back from their .xlsx: what is a number stays a number, what is text
// (account numbers) stays text, and every amount is exact to the cent.
#include "core/payroll/PayrollDb.h"
#include "export/BankListExport.h"
#include "export/PayrollExport.h"
#include "export/WorkbookTemplate.h"
#include "support/TestHome.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Workbook::readFirstSheet;

namespace {

PayrollDb::Amounts amounts(std::initializer_list<qint64> cents)
{
    PayrollDb::Amounts a;
    int i = 0;
    for (qint64 c : cents)
        a.items[std::size_t(i++)] = Money::fromCents(c);
    return a;
}

void addPayment(const QString& month, const QString& name, const QString& unit, const PayrollDb::Amounts& a)
{
    PayrollDb::Payment p;
    p.month = month;
    p.name = name;
    p.duty = u"职员"_s;
    p.unit = unit;
    p.department = u"一车间"_s;
    p.bank = u"中国银行"_s;
    p.account = u"6217000011112222333"_s;
    p.recorder = u"admin"_s;
    p.remark = u"备注"_s;
    p.amounts = a;
    PayrollDb::addPayment(p);
}

} // namespace

class TestPayrollExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void monthOfPayments();
    void standingRecords();
    void summaryAsShown();
    void bankList();
};

void TestPayrollExport::monthOfPayments()
{
    TestHome home;
    addPayment(u"202603"_s, u"甲"_s, u"总厂"_s, amounts({10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    addPayment(u"202603"_s, u"乙"_s, u"总厂"_s, amounts({100000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 110050}));
    addPayment(u"202604"_s, u"丙"_s, u"总厂"_s, amounts({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const QString path = home.file(u"month.xlsx"_s);
    PayrollExport::writeMonth(u"202603"_s, path, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    const Workbook::ReadSheet sheet = readFirstSheet(path);
    QVERIFY(sheet.value(1).value(1).text.contains(u"测试公司"_s));
    QVERIFY(sheet.value(2).value(1).text.contains(u"202603"_s));
    QCOMPARE(sheet.value(3).value(22).text, u"实发工资"_s); // the template's headings stay
    QVERIFY(!sheet.contains(6)); // only the month's two payments, from row 4
    const auto& first = sheet.value(4);
    QCOMPARE(first.value(1).text, u"甲"_s);
    QCOMPARE(first.value(3).text, u"202603"_s);
    QCOMPARE(first.value(7).text, u"6217000011112222333"_s);
    QVERIFY(!first.value(7).number);
    QCOMPARE(first.value(8).text, u"0.10"_s);
    QVERIFY(first.value(8).number);
    QCOMPARE(first.value(13).text, u"0.30"_s); // 0.10 + 0.20 exactly
    QCOMPARE(first.value(21).text, u"0.00"_s);
    QCOMPARE(first.value(22).text, u"0.30"_s);
    QVERIFY(first.value(22).number);
    QCOMPARE(first.value(23).text, u"admin"_s);
    QCOMPARE(first.value(24).text, u"备注"_s);
    const auto& second = sheet.value(5);
    QCOMPARE(second.value(20).text, u"1100.50"_s);
    QCOMPARE(second.value(22).text, u"-100.50"_s);
}

void TestPayrollExport::standingRecords()
{
    TestHome home;
    PayrollDb::SalaryRecord r;
    r.name = u"甲"_s;
    r.unit = u"总厂"_s;
    r.department = u"一车间"_s;
    r.account = u"0012"_s;
    r.amounts = amounts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    PayrollDb::saveSalaryRecord(r);
    const QString path = home.file(u"records.xlsx"_s);
    PayrollExport::writeSalaryRecords(path, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    const auto row = readFirstSheet(path).value(4);
    QCOMPARE(row.value(1).text, u"甲"_s);
    QCOMPARE(row.value(6).text, u"0012"_s); // an account keeps its leading zeros
    QVERIFY(!row.value(6).number);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(row.value(7 + i).text, Money::fromCents(i + 1).toString());
        QVERIFY(row.value(7 + i).number);
    }
    QVERIFY(!row.contains(19));
}

void TestPayrollExport::summaryAsShown()
{
    TestHome home;
    addPayment(u"202601"_s, u"甲"_s, u"总厂"_s, amounts({10}));
    addPayment(u"202601"_s, u"甲"_s, u"总厂"_s, amounts({20}));
    addPayment(u"202603"_s, u"乙"_s, u"分厂"_s, amounts({500}));
    const PayrollDb::YearSummary summary = PayrollDb::summarise(u"2026"_s, true);
    const QString path = home.file(u"summary.xlsx"_s);
    PayrollExport::writeSummary(summary, u"2026"_s, path, QDateTime(QDate(2026, 4, 1), QTime(9, 30)));
    const Workbook::ReadSheet sheet = readFirstSheet(path);
    QVERIFY(sheet.value(1).value(1).text.contains(u"2026"_s));
    QCOMPARE(sheet.value(3).value(1).text, u"单位"_s);
    QCOMPARE(sheet.value(3).value(2).text, u"姓名"_s);
    QCOMPARE(sheet.value(3).value(3).text, u"202601"_s);
    QCOMPARE(sheet.value(3).value(4).text, u"202603"_s);
    QCOMPARE(sheet.value(4).value(1).text, u"分厂"_s);
    QVERIFY(!sheet.value(4).contains(3)); // nothing paid: an empty cell
    QCOMPARE(sheet.value(4).value(4).text, u"5.00"_s);
    QCOMPARE(sheet.value(5).value(2).text, u"甲"_s);
    QCOMPARE(sheet.value(5).value(3).text, u"0.30"_s);
    QVERIFY(sheet.value(5).value(3).number);
    QVERIFY(!sheet.value(5).contains(4));
}

void TestPayrollExport::bankList()
{
    TestHome home;
    auto pay = [](const QString& name, const QString& bank, const QString& account, qint64 cents) {
        PayrollDb::Payment p;
        p.month = u"202603"_s;
        p.name = name;
        p.bank = bank;
        p.account = account;
        p.amounts.items[0] = Money::fromCents(cents);
        PayrollDb::addPayment(p);
    };
    pay(u"甲"_s, u"中国银行"_s, u"0012345"_s, 10);
    pay(u"乙"_s, u"工商银行 [北京]"_s, u"6222"_s, 500000);
    pay(u"甲"_s, u"中国银行"_s, u"0012345"_s, 20); // a second payment to the same account
    pay(u"丙"_s, QString(), u"6333"_s, 700);
    pay(u"丁"_s, u"中国银行"_s, QString(), 800);
    const QString path = home.file(u"bank.xlsx"_s);
    BankListExport::write(u"202603"_s, path);
    const auto sheets = Workbook::readSheets(path);
    QCOMPARE(sheets.size(), 3);
    QCOMPARE(sheets.at(0).first, u"中国银行"_s);
    QCOMPARE(sheets.at(1).first, u"工商银行 _北京_"_s);
    QCOMPARE(sheets.at(2).first, u"未填银行"_s);
    const Workbook::ReadSheet& china = sheets.at(0).second;
    QCOMPARE(china.value(1).value(2).text, u"银行帐号"_s);
    QCOMPARE(china.value(2).value(1).text, u"甲"_s);
    QCOMPARE(china.value(2).value(2).text, u"0012345"_s);
    QVERIFY(!china.value(2).value(2).number);
    QCOMPARE(china.value(2).value(3).text, u"0.30"_s);
    QCOMPARE(china.value(3).value(1).text, u"合计"_s);
    QCOMPARE(china.value(3).value(3).text, u"0.30"_s);
    const Workbook::ReadSheet& unfilled = sheets.at(2).second;
    QCOMPARE(unfilled.value(2).value(1).text, u"丙"_s);
    QCOMPARE(unfilled.value(3).value(1).text, u"丁"_s);
    // The totals of all sheets are the month's net pay.
    Money total;
    for (const auto& [name, sheet] : sheets)
        total += *Money::parse(sheet.last().value(3).text);
    QCOMPARE(total.toString(), u"5015.30"_s);
}

QTEST_GUILESS_MAIN(TestPayrollExport)
#include "TestPayrollExport.moc"
