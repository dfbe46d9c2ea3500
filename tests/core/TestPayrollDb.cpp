// The payroll's statements: filters, months, the yearly summary, banks, and texts that are matched
// as typed.
#include "core/Connection.h"
#include "core/payroll/PayrollDb.h"
#include "core/payroll/WageTax.h"
#include "support/TestHome.h"

#include <QtTest>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Builds a payment with only month, name, unit, department, 岗位工资 and 代扣税 filled in; every other
// field keeps its default. Both amounts are parsed and dereferenced unchecked, so callers must
// pass valid amounts.
PayrollDb::Payment paymentOf(const QString& month, const QString& name, const QString& unit,
                             const QString& department, const QString& postPay, const QString& tax = u"0"_s)
{
    PayrollDb::Payment p;
    p.month = month;
    p.name = name;
    p.unit = unit;
    p.department = department;
    p.amounts.postPay = *Money::parse(postPay);
    p.amounts.tax = *Money::parse(tax);
    return p;
}

// Loads the rows into a TextTableModel with the same headers and reads one column back as shown
// text, so tests compare what the table would display. The heading must be one of the headers.
QStringList column(const TextTableModel::Rows& rows, const QStringList& headers, const QString& heading)
{
    TextTableModel model(headers);
    model.setRows(rows);
    QStringList out;
    const int c = int(headers.indexOf(heading));
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.textAt(r, c);
    return out;
}

} // namespace

// Each slot is one Qt Test case; a slot ending in _data supplies the rows for the slot of the same
// name.
class TestPayrollDb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void monthsNewestFirstAfterTheCurrent();
    void filters();
    void textsMatchedAsTyped_data();
    void textsMatchedAsTyped();
    void summaryCellByCell();
    void summaryOfNothing();
    void summaryThatCannotBeSummedIsRefused();
    void standingRecordRoundTrip();
    void banksDeleteOneRowAtATime();
    void wageTax_data();
    void wageTax();
    void monthRunPaysEveryRecordOnce();
    void monthRunComputesTheTax();
    void taxCountsEveryPaymentOfTheYearSoFar_data();
    void taxCountsEveryPaymentOfTheYearSoFar();
};

// Four payments, one month entered twice: months() must list each month once, newest first. The
// reference date's own month heads the list even with no payments in it.
void TestPayrollDb::monthsNewestFirstAfterTheCurrent()
{
    TestHome home;
    for (const QString& month : {u"202603"_s, u"202512"_s, u"202604"_s, u"202603"_s})
        PayrollDb::addPayment(paymentOf(month, u"甲"_s, u"总厂"_s, u"一车间"_s, u"1"_s));
    // 20 April 2026 falls in 202604, which already has a payment, so it appears once rather than
    // twice.
    QCOMPARE(PayrollDb::months(QDate(2026, 4, 20)), (QStringList{u"202604"_s, u"202603"_s, u"202512"_s}));
    QCOMPARE(PayrollDb::months(QDate(2026, 7, 1)),
             (QStringList{u"202607"_s, u"202604"_s, u"202603"_s, u"202512"_s}));
}

// Two units each hold a 一车间, and 王小明 is paid in two months, so every filter below must tell them
// apart. The names come back in the order entered.
void TestPayrollDb::filters()
{
    TestHome home;
    PayrollDb::addPayment(paymentOf(u"202603"_s, u"王小明"_s, u"总厂"_s, u"一车间"_s, u"3000"_s, u"100.5"_s));
    PayrollDb::addPayment(paymentOf(u"202603"_s, u"李明"_s, u"总厂"_s, u"二车间"_s, u"100"_s, u"200"_s));
    PayrollDb::addPayment(paymentOf(u"202603"_s, u"赵四"_s, u"分厂"_s, u"一车间"_s, u"1"_s));
    PayrollDb::addPayment(paymentOf(u"202604"_s, u"王小明"_s, u"总厂"_s, u"一车间"_s, u"2"_s));
    // The same headers serve every column lookup below. In the net column, 3000 − 100.5 reads
    // 289950 and 100 − 200 reads −10000.
    const QStringList& h = PayrollDb::paymentHeaders();
    // Returns the 姓名 column of whatever rows the query loads.
    auto names = [&](const conn::Query& q) { return column(PayrollDb::loadPayments(q), h, u"姓名"_s); };
    QCOMPARE(names(PayrollDb::paymentsOfMonth(u"202603"_s)), (QStringList{u"王小明"_s, u"李明"_s, u"赵四"_s}));
    QCOMPARE(names(PayrollDb::paymentsByNode({OrgFilter::Unit, u"总厂"_s, {}}, u"202603"_s)),
             (QStringList{u"王小明"_s, u"李明"_s}));
    // A department is matched together with its unit, so 分厂's 一车间 stays out.
    QCOMPARE(names(PayrollDb::paymentsByNode({OrgFilter::Department, u"总厂"_s, u"一车间"_s}, u"202603"_s)),
             QStringList{u"王小明"_s}); // not 分厂's 一车间
    // The company node with empty unit and department takes the whole month; 202604 has only one
    // payment.
    QCOMPARE(names(PayrollDb::paymentsByNode({OrgFilter::Company, {}, {}}, u"202604"_s)), QStringList{u"王小明"_s});
    // The name search matches any part of the name across all months. It returns 王小明 twice, once
    // for each month paid.
    QCOMPARE(names(PayrollDb::paymentsByName(u"明"_s)), (QStringList{u"王小明"_s, u"李明"_s, u"王小明"_s}));
    // Net pay in whole cents, negative where the deductions are larger.
    QCOMPARE(column(PayrollDb::loadPayments(PayrollDb::paymentsOfMonth(u"202603"_s)), h, u"实发工资"_s),
             (QStringList{u"289950"_s, u"-10000"_s, u"100"_s}));
}

// Each text would change meaning if pasted into SQL or a LIKE pattern. These are a quote, the
// wildcards % and _, a backslash, and a character that takes two UTF-16 units.
void TestPayrollDb::textsMatchedAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quote") << u"O'Neil"_s;
    QTest::newRow("percent") << u"100%"_s;
    QTest::newRow("underscore") << u"a_b"_s;
    QTest::newRow("backslash") << u"a\\b"_s;
    QTest::newRow("unicode") << u"𠀀李"_s;
}

// The text serves as name, unit and department at once, so the name search and the node filter are
// both tested with it.
void TestPayrollDb::textsMatchedAsTyped()
{
    QFETCH(QString, name);
    TestHome home;
    PayrollDb::addPayment(paymentOf(u"202601"_s, name, name, name, u"1"_s));
    // A decoy matches these texts only as patterns, never as typed: "axb" for "a_b", "100x" for
    // "100%" and a doubled backslash for "a\b". It sits in another unit and department.
    PayrollDb::addPayment(paymentOf(u"202601"_s, u"axb 100x a\\\\b"_s, u"其他"_s, u"其他"_s, u"1"_s));
    const QStringList& h = PayrollDb::paymentHeaders();
    // Exactly one row, the typed text's own; the decoy would add a second row.
    QCOMPARE(column(PayrollDb::loadPayments(PayrollDb::paymentsByName(name)), h, u"姓名"_s), QStringList{name});
    QCOMPARE(column(PayrollDb::loadPayments(PayrollDb::paymentsByNode({OrgFilter::Department, name, name}, u"202601"_s)),
                    h, u"姓名"_s),
             QStringList{name});
    // A year box holding such a text finds nothing and fails nothing.
    QVERIFY(PayrollDb::summarise(name.left(4), false).rows.empty());
}

// Sums are kept here in cents, apart from the code under test. The std::map keys sort by unit,
// then name. Walking these maps in step with the summary rows therefore also requires that row
// order.
void TestPayrollDb::summaryCellByCell()
{
    TestHome home;
    // Every entry goes in with department 科; only month, name, unit and the two amounts vary.
    struct Entry {
        const char16_t* month;
        const char16_t* name;
        const char16_t* unit;
        const char16_t* amount; // 岗位工资
        const char16_t* tax;
    };
    // Three 张三 payments in 202601 must fold into one cell. 202512 and 202703 lie outside 2026. 李四
    // is paid in two units and so has two employee rows.
    const Entry entries[] = {
        {u"202601", u"张三", u"总厂", u"0.10", u"0"},    {u"202601", u"张三", u"总厂", u"0.20", u"0"},
        {u"202601", u"张三", u"总厂", u"1000", u"0.01"}, // a namesake in the same unit: one row by employee
        {u"202602", u"李四", u"总厂", u"2500.55", u"12.3"}, {u"202603", u"李四", u"分厂", u"300", u"0"},
        {u"202603", u"王五", u"分厂", u"10", u"20"},    {u"202512", u"张三", u"总厂", u"999", u"0"},
        {u"202703", u"张三", u"总厂", u"999", u"0"},
    };
    // The sums, computed here independently in cents.
    std::map<std::pair<QString, QString>, std::map<QString, qint64>> byEmployee;
    std::map<QString, std::map<QString, qint64>> byUnit;
    for (const Entry& e : entries) {
        PayrollDb::addPayment(paymentOf(QString::fromUtf16(e.month), QString::fromUtf16(e.name),
                                        QString::fromUtf16(e.unit), u"科"_s, QString::fromUtf16(e.amount),
                                        QString::fromUtf16(e.tax)));
        const QString month = QString::fromUtf16(e.month);
        // Only 2026 payments count in the expectations, as summarise(u"2026") should count them.
        if (!month.startsWith(u"2026"_s))
            continue;
        // Net is 岗位工资 less 代扣税: 2500.55 − 12.3 gives 250055 − 1230 = 248825 cents. 王五's 10 − 20
        // gives −1000.
        const qint64 net = Money::parse(QString::fromUtf16(e.amount))->cents() - Money::parse(QString::fromUtf16(e.tax))->cents();
        byEmployee[{QString::fromUtf16(e.unit), QString::fromUtf16(e.name)}][month] += net;
        byUnit[QString::fromUtf16(e.unit)][month] += net;
    }
    // Only the months of 2026 that have payments; no column for a month without any.
    const QStringList months{u"202601"_s, u"202602"_s, u"202603"_s};

    // true groups by unit and name, giving two key columns.
    const PayrollDb::YearSummary employees = PayrollDb::summarise(u"2026"_s, true);
    QCOMPARE(employees.keyHeadings, (QStringList{u"单位"_s, u"姓名"_s}));
    QCOMPARE(employees.months, months);
    // Equal counts first, so the lockstep walk below cannot run past either end.
    QCOMPARE(employees.rows.size(), byEmployee.size());
    auto expectedRow = byEmployee.begin();
    for (const auto& row : employees.rows) {
        QCOMPARE(row.keys, (QStringList{expectedRow->first.first, expectedRow->first.second}));
        for (int m = 0; m < months.size(); ++m) {
            const auto found = expectedRow->second.find(months.at(m));
            if (found == expectedRow->second.end())
                QVERIFY(!row.cells[std::size_t(m)]); // empty, not 0
            else
                QCOMPARE(row.cells[std::size_t(m)]->cents(), found->second);
        }
        ++expectedRow;
    }
    // 0.10 + 0.20 + 1000 - 0.01 to the cent.
    const auto zhang = std::find_if(employees.rows.begin(), employees.rows.end(), [](const auto& row) {
        return row.keys == QStringList{u"总厂"_s, u"张三"_s};
    });
    QVERIFY(zhang != employees.rows.end() && zhang->cells[0]);
    QCOMPARE(zhang->cells[0]->toString(), u"1000.29"_s);

    // false groups by unit alone. 总厂 gets 100029 in 202601 and 248825 in 202602; 分厂 gets 30000 −
    // 1000 = 29000 in 202603.
    const PayrollDb::YearSummary units = PayrollDb::summarise(u"2026"_s, false);
    QCOMPARE(units.rows.size(), byUnit.size());
    auto expectedUnit = byUnit.begin();
    for (const auto& row : units.rows) {
        QCOMPARE(row.keys, QStringList{expectedUnit->first});
        for (int m = 0; m < months.size(); ++m) {
            const auto found = expectedUnit->second.find(months.at(m));
            // A cell must exist exactly where the unit had payments in that month.
            QCOMPARE(bool(row.cells[std::size_t(m)]), found != expectedUnit->second.end());
            if (found != expectedUnit->second.end())
                QCOMPARE(row.cells[std::size_t(m)]->cents(), found->second);
        }
        ++expectedUnit;
    }
    // An empty year: every month of every year, side by side.
    QCOMPARE(PayrollDb::summarise(QString(), false).months,
             (QStringList{u"202512"_s, u"202601"_s, u"202602"_s, u"202603"_s, u"202703"_s}));
}

// On an empty database the key headings are still both given, but there are no months and no rows.
void TestPayrollDb::summaryOfNothing()
{
    TestHome home;
    const PayrollDb::YearSummary summary = PayrollDb::summarise(u"2026"_s, true);
    QCOMPARE(summary.keyHeadings.size(), 2);
    QVERIFY(summary.months.isEmpty() && summary.rows.empty());
}

// Amounts stored by another program beyond what the program writes: a month whose sum does not
// fit is named, never wrapped around into a wrong figure.
void TestPayrollDb::summaryThatCannotBeSummedIsRefused()
{
    // Two 202602 payments are each set to max/2 + 1. Since the maximum is odd, 2 × (max/2 + 1) is
    // max + 1, one past what qint64 holds. 202601 stays ordinary, so the message must name 202602.
    TestHome home;
    for (int i = 0; i < 2; ++i)
        PayrollDb::addPayment(paymentOf(u"202602"_s, u"张三"_s, u"总厂"_s, u"科"_s, u"1"_s));
    PayrollDb::addPayment(paymentOf(u"202601"_s, u"张三"_s, u"总厂"_s, u"科"_s, u"1"_s));
    {
        // The braces end this session before summarise runs. The UPDATE matches both 202602 rows.
        conn::Session cn;
        cn->execute(u"UPDATE 工资发放表 SET 岗位工资 = ? WHERE 月度 = ?"_s,
                    {qint64(std::numeric_limits<qint64>::max() / 2 + 1), u"202602"_s});
    }
    // Both groupings must refuse the same month.
    for (const bool byEmployee : {false, true}) {
        try {
            PayrollDb::summarise(u"2026"_s, byEmployee);
            QFAIL("the sum wrapped around");
        } catch (const AmountOutOfRange& e) {
            // QVERIFY2 prints the actual message when it fails.
            QVERIFY2(e.message().startsWith(u"202602 月的实发工资合计超出可以计算的范围"_s), qPrintable(e.message()));
        }
    }
}

// Every amount gets a different value, so an amount stored in the wrong column would show in the
// read-back.
void TestPayrollDb::standingRecordRoundTrip()
{
    TestHome home;
    PayrollDb::SalaryRecord record;
    record.employeeId = 7;
    record.name = u"O'Neil"_s;
    record.unit = u"总厂"_s;
    record.department = u"一车间"_s;
    record.account = u"6222000011112222333"_s;
    qint64 cents = 0;
    for (const PayrollDb::Item& item : PayrollDb::items())
        record.amounts.*item.amount = Money::fromCents(cents += 101);
    // The returned id is kept in the record, so the next save of this record updates the same row.
    record.salaryRecordId = PayrollDb::saveSalaryRecord(record);
    QVERIFY(record.salaryRecordId > 0);
    auto read = PayrollDb::salaryRecord(record.salaryRecordId);
    QVERIFY(read);
    QCOMPARE(read->name, record.name);
    QCOMPARE(read->account, record.account);
    // The employee id survives the round trip.
    QCOMPARE(read->employeeId, 7);
    cents = 0;
    for (const PayrollDb::Item& item : PayrollDb::items())
        QCOMPARE((read->amounts.*item.amount).cents(), cents += 101);
    record.duty = u"主管"_s;
    QCOMPARE(PayrollDb::saveSalaryRecord(record), record.salaryRecordId); // changed in place
    QCOMPARE(PayrollDb::salaryRecord(record.salaryRecordId)->duty, u"主管"_s);
    const QStringList& h = PayrollDb::salaryHeaders();
    // A search text containing a quote finds O'Neil.
    QCOMPARE(column(PayrollDb::loadSalaryRecords(PayrollDb::salaryRecordsWhere(u"姓名"_s, u"'N"_s)), h, u"姓名"_s),
             QStringList{u"O'Neil"_s});
    // The unit 总厂 contains no 分, so the search finds nothing.
    QVERIFY(PayrollDb::loadSalaryRecords(PayrollDb::salaryRecordsWhere(u"单位"_s, u"分"_s)).empty());
    // After deletion, salaryRecord returns an empty result for the id.
    PayrollDb::deleteSalaryRecord(record.salaryRecordId);
    QVERIFY(!PayrollDb::salaryRecord(record.salaryRecordId));
}

// The new database may already hold banks, so counts are taken relative to that seed. A duplicate
// name and a blank name are both stored as rows of their own.
void TestPayrollDb::banksDeleteOneRowAtATime()
{
    TestHome home;
    const qsizetype seeded = PayrollDb::bankNames().size();
    PayrollDb::addBank(u"O'Bank"_s);
    PayrollDb::addBank(u"O'Bank"_s);
    PayrollDb::addBank(u"  "_s);
    QCOMPARE(PayrollDb::bankNames().size(), seeded + 3);
    // Each deleteBank removes one row of that name. The third call finds none and returns false.
    QVERIFY(PayrollDb::deleteBank(u"O'Bank"_s));
    QCOMPARE(PayrollDb::bankNames().count(u"O'Bank"_s), 1);
    QVERIFY(PayrollDb::deleteBank(u"O'Bank"_s));
    QVERIFY(!PayrollDb::deleteBank(u"O'Bank"_s));
    // The blank name is kept untrimmed and is listed last.
    QCOMPARE(PayrollDb::bankNames().last(), u"  "_s);
}

// Incomes are monthly and summed here. Each tax is cumulative tax less what earlier months
// withheld, on 5,000 allowance a month.
void TestPayrollDb::wageTax_data()
{
    // Each row: the monthly taxed income (earnings less the four insurances) of the paid months,
    // "-" for a month without pay, the special deduction a month, and the tax of each paid month.
    QTest::addColumn<QStringList>("incomes");
    QTest::addColumn<QString>("special");
    QTest::addColumn<QStringList>("taxes");
    // 4800 + 5000 = 9800 stays below 2 × 5000, so nothing is withheld.
    QTest::newRow("under the allowance") << QStringList{u"4800"_s, u"5000"_s} << u"0"_s
                                         << QStringList{u"0.00"_s, u"0.00"_s};
    // Cumulative taxable 5000, 10000, 15000 at 3 % gives 150, 300, 450; each month withholds 150.
    QTest::newRow("3 % each month") << QStringList{u"10000"_s, u"10000"_s, u"10000"_s} << u"0"_s
                                    << QStringList{u"150.00"_s, u"150.00"_s, u"150.00"_s};
    // 10000 − 5000 − 2000 = 3000 a month at 3 % = 90.
    QTest::newRow("special deduction") << QStringList{u"10000"_s, u"10000"_s} << u"2000"_s
                                       << QStringList{u"90.00"_s, u"90.00"_s};
    // 30,000 a month: 25,000 taxable a month, crossing 36,000, 144,000 within the year.
    QTest::newRow("high earner crossing brackets")
        << QStringList{u"30000"_s, u"30000"_s, u"30000"_s, u"30000"_s, u"30000"_s, u"30000"_s} << u"0"_s
        << QStringList{u"750.00"_s, u"1730.00"_s, u"2500.00"_s, u"2500.00"_s, u"2500.00"_s, u"3100.00"_s};
    // No pay in February: its allowance still counts in March, and March's tax is not negative.
    QTest::newRow("a month without pay") << QStringList{u"8000"_s, u"-"_s, u"8000"_s} << u"0"_s
                                         << QStringList{u"90.00"_s, u"-"_s, u"0.00"_s};
    // 0.50 taxable at 3 % = 1.5 cents, which rounds to 0.02.
    QTest::newRow("half a cent rounds up") << QStringList{u"5000.50"_s} << u"0"_s << QStringList{u"0.02"_s};
    // 0.11 at 3 % = 0.33 cents, which rounds to 0.00.
    QTest::newRow("a third of a cent rounds down") << QStringList{u"5000.11"_s} << u"0"_s << QStringList{u"0.00"_s};
}

// The month count runs from the first paid month and includes unpaid months after it. For the
// February gap, March counts three months: 16000 − 15000 = 1000 → 30, less January's 90. The
// result is held at 0.00, not −60.
void TestPayrollDb::wageTax()
{
    QFETCH(QStringList, incomes);
    QFETCH(QString, special);
    QFETCH(QStringList, taxes);
    Money income, earlierTax;
    int first = -1;
    // A "-" month is neither taxed nor compared, but its index still advances the month count.
    for (int m = 0; m < incomes.size(); ++m) {
        if (incomes.at(m) == u"-"_s)
            continue;
        // The first paid month fixes the start, so months before it add no allowance.
        if (first < 0)
            first = m;
        income += *Money::parse(incomes.at(m));
        // monthTax takes the cumulative income, the months so far and the tax already withheld. In
        // the high earner row, month 6 gives 150000 → 30000 − 16920 = 13080, less 9980 = 3100.
        const Money tax = WageTax::monthTax({income, m - first + 1, earlierTax}, *Money::parse(special));
        QCOMPARE(tax.toString(), taxes.at(m));
        earlierTax += tax;
    }
}

// Pay is 1000, 2000 and 3000; the third has 4000 deducted, so its net is −1000. The total net is
// 1000 + 2000 − 1000 = 2000.
void TestPayrollDb::monthRunPaysEveryRecordOnce()
{
    TestHome home;
    for (int i = 1; i <= 3; ++i) {
        PayrollDb::SalaryRecord r;
        r.employeeId = 100 + i;
        r.name = u"职工%1"_s.arg(i);
        r.unit = u"总厂"_s;
        r.account = u"62%1"_s.arg(i);
        r.amounts.postPay = Money::fromCents(i * 100000);
        r.amounts.otherDeductions = Money::fromCents(i == 3 ? 400000 : 0); // the third ends up below zero
        PayrollDb::saveSalaryRecord(r);
    }
    // The preview writes nothing. Its total already includes the negative record.
    const PayrollDb::RunPreview preview = PayrollDb::previewRun(u"202605"_s);
    QCOMPARE(preview.records, 3);
    QCOMPARE(preview.totalNet.toString(), u"2000.00"_s);
    QCOMPARE(preview.existing, 0);
    QList<int> progress;
    const PayrollDb::RunResult result =
        PayrollDb::runMonth(u"202605"_s, u"admin"_s, false, [&](int done, int) { progress << done; });
    QCOMPARE(result.payments, 3);
    QCOMPARE(result.totalNet.toString(), u"2000.00"_s);
    QCOMPARE(result.negative, QStringList{u"职工3"_s});
    QCOMPARE(progress.last(), 3);
    auto value = [](const QString& sql) {
        conn::Session cn;
        return cn->text(sql);
    };
    // Each record's fzgid is paid once in 202605, with the recorder stored.
    QCOMPARE(value(u"SELECT count(DISTINCT fzgid) FROM 工资发放表 WHERE 月度 = '202605' AND 记录人 = 'admin'"_s), u"3"_s);
    // fzgid 102 is the second record, whose account was built as "62" plus "2".
    QCOMPARE(value(u"SELECT 银行帐号 FROM 工资发放表 WHERE fzgid = 102"_s), u"622"_s);
    // A second run of the month is refused and changes nothing.
    QVERIFY_THROWS_EXCEPTION(PayrollDb::RunRefused, PayrollDb::runMonth(u"202605"_s, u"admin"_s, false));
    QCOMPARE(value(u"SELECT count(*) FROM 工资发放表"_s), u"3"_s);
    // After the run, the preview reports the three payments already in the month.
    QCOMPARE(PayrollDb::previewRun(u"202605"_s).existing, 3);
}

// 32,000 less the 2,000 pension leaves 30,000 taxed. This is the high earner row of wageTax, so
// the run must give 750, 1730, 2500.
void TestPayrollDb::monthRunComputesTheTax()
{
    TestHome home;
    PayrollDb::SalaryRecord r;
    r.employeeId = 7;
    r.name = u"高薪"_s;
    r.amounts.postPay = Money::fromCents(3200000); // 32,000 earned
    r.amounts.pension = Money::fromCents(200000);  // 2,000 pension: 30,000 taxed a month
    r.amounts.utilities = Money::fromCents(50000);   // 房水电 does not lower the tax
    r.amounts.tax = Money::fromCents(99);     // the standing 代扣税 is replaced
    PayrollDb::saveSalaryRecord(r);
    PayrollDb::setSpecialDeduction(7, Money::fromCents(0));
    // The setting is turned off and on again, so the runs below compute the tax.
    QVERIFY(PayrollDb::taxByDefault()); // a new database computes the tax
    PayrollDb::setTaxByDefault(false);
    QVERIFY(!PayrollDb::taxByDefault());
    PayrollDb::setTaxByDefault(true);
    QVERIFY(PayrollDb::taxByDefault());
    const QStringList expected{u"750.00"_s, u"1730.00"_s, u"2500.00"_s};
    // Months 202601 to 202603, run in order so each sees the tax withheld before it.
    for (int m = 1; m <= 3; ++m) {
        const QString month = u"20260%1"_s.arg(m);
        try {
            // Any AppError fails the test with its own message.
            PayrollDb::runMonth(month, u"admin"_s, true);
        } catch (const AppError& e) {
            QFAIL(qPrintable(e.message()));
        }
        conn::Session cn;
        QCOMPARE(Money::fromCents(cn->integer(u"SELECT 代扣税 FROM 工资发放表 WHERE 月度 = ?"_s, {month})).toString(),
                 expected.at(m - 1));
    }
    // The payment screen's button computes the same for a fourth month.
    QCOMPARE(PayrollDb::taxFor(7, u"202604"_s, r.amounts).toString(), u"2500.00"_s);
    // A special deduction of 2,000 a month lowers April's tax.
    PayrollDb::setSpecialDeduction(7, Money::fromCents(200000));
    // Only a direction is checked: lower than the 2,500.00 computed without the deduction.
    QVERIFY(PayrollDb::taxFor(7, u"202604"_s, r.amounts) < Money::fromCents(250000));
}

void TestPayrollDb::taxCountsEveryPaymentOfTheYearSoFar_data()
{
    // Each step either enters a payment ("yyyymm taxed-income"), its tax computed as the payment
    // screen computes it and stored with it, or recomputes the n-th payment entered ("redo n") as
    // a correction does, leaving it out of its own year so far. `taxes`: the tax of each step.
    // Worked by hand on the annual table: 3 % up to 36,000, 10 % less 2,520 up to 144,000.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("taxes");
    // January once: 20,000 − 5,000 = 15,000 at 3 % = 450, of which 150 withheld already.
    QTest::newRow("second payment of a month")
        << QStringList{u"202601 10000"_s, u"202601 10000"_s} << QStringList{u"150.00"_s, u"300.00"_s};
    // February: 80,000 − 2 × 5,000 = 70,000 → 7,000 − 2,520 = 4,480, less 750 + 1,730.
    QTest::newRow("a bonus in a later month")
        << QStringList{u"202601 30000"_s, u"202602 30000"_s, u"202602 20000"_s}
        << QStringList{u"750.00"_s, u"1730.00"_s, u"2000.00"_s};
    // March is not part of January's year so far.
    QTest::newRow("a later month stays out")
        << QStringList{u"202601 10000"_s, u"202603 10000"_s, u"202601 10000"_s}
        << QStringList{u"150.00"_s, u"0.00"_s, u"300.00"_s};
    // Recomputing the first January payment: 450 for January less the second's 300.
    QTest::newRow("a correction leaves itself out")
        << QStringList{u"202601 10000"_s, u"202601 10000"_s, u"redo 1"_s}
        << QStringList{u"150.00"_s, u"300.00"_s, u"150.00"_s};
    // The previous year does not count.
    QTest::newRow("a new year starts afresh")
        << QStringList{u"202512 40000"_s, u"202601 10000"_s, u"202601 10000"_s}
        << QStringList{u"1050.00"_s, u"150.00"_s, u"300.00"_s};
}

// Entered payments are stored with their computed tax, which later steps count as withheld. In "a
// later month stays out", March sees 20000 − 3 × 5000 = 5000 → 150, less January's 150, giving
// 0.00. Each row starts from an empty home.
void TestPayrollDb::taxCountsEveryPaymentOfTheYearSoFar()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, taxes);
    TestHome home;
    const qint64 employee = 42;
    std::vector<PayrollDb::Payment> entered;
    for (int i = 0; i < steps.size(); ++i) {
        const QStringList parts = steps.at(i).split(u' ');
        Money tax;
        if (parts.first() == u"redo"_s) {
            // "redo n" counts from 1 into the payments entered, ignoring redo steps.
            const PayrollDb::Payment& p = entered.at(std::size_t(parts.at(1).toInt() - 1));
            // Passing the payment's id leaves it out of its own year so far, as a correction does.
            tax = PayrollDb::taxFor(employee, p.month, p.amounts, p.paymentId);
        } else {
            PayrollDb::Payment p = paymentOf(parts.at(0), u"黄明"_s, u"总厂"_s, u"一车间"_s, parts.at(1));
            p.employeeId = employee;
            // Without an id, every stored payment of the year up to this month counts.
            tax = PayrollDb::taxFor(employee, p.month, p.amounts);
            p.amounts.tax = tax;
            // The id is kept so a later redo can exclude this payment.
            p.paymentId = PayrollDb::addPayment(p);
            entered.push_back(p);
        }
        QCOMPARE(tax.toString(), taxes.at(i));
    }
}

QTEST_GUILESS_MAIN(TestPayrollDb)
#include "TestPayrollDb.moc"
