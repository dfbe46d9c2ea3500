// Amounts have a ceiling wherever they enter, sums never wrap around, and a database's payroll
// tables are checked for amounts and months the program would never have written.
#include "core/Connection.h"
#include "core/Money.h"
#include "core/payroll/PayrollCheck.h"
#include "core/payroll/PayrollDb.h"
#include "support/TestHome.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {
// The qint64 extremes drive the wrap-around rows. The ceiling lies far inside them, so kCeiling +
// kCeiling still fits and the "two ceilings" row expects a plain sum.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kCeiling = Money::kCeilingCents;

// Counts a table's rows through a fresh session. The callers pass only fixed payroll table names.
qint64 count(const QString& table)
{
    conn::Session cn;
    return cn->integer(u"SELECT count(*) FROM "_s + table);
}
} // namespace

class TestAmounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void sumsRefuseToWrap_data();
    void sumsRefuseToWrap();
    void recordTotalsRefuseToWrap();
    void mostNegativeAmountShown();
    void amountsEnterWithinTheCeiling_data();
    void amountsEnterWithinTheCeiling();
    void monthRunRefusesRecordsBeyondTheCeiling();
    void storedPayrollChecked_data();
    void storedPayrollChecked();
};

// By the "a wage" row, text is read as whole units with two decimals, so 12345.67 gives 1234567
// cents. The "the ceiling" row therefore expects 1000000000 units to be exactly kCeiling. One cent
// beyond on either side is refused. So are texts whose value would not fit in qint64 cents, a
// third decimal and stray letters.
void TestAmounts::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("the ceiling") << u"1000000000"_s << true << kCeiling;
    // Grouping commas and a leading minus sign are accepted together with the full ceiling.
    QTest::newRow("minus the ceiling") << u"-1,000,000,000.00"_s << true << -kCeiling;
    QTest::newRow("a cent above") << u"1000000000.01"_s << false << qint64(0);
    QTest::newRow("a cent below") << u"-1000000000.01"_s << false << qint64(0);
    QTest::newRow("eleven digits") << u"99999999999"_s << false << qint64(0);
    QTest::newRow("int64 max") << u"9223372036854775807"_s << false << qint64(0);
    // This is kMax cents written as units. It is refused by the ceiling long before qint64 runs
    // out.
    QTest::newRow("int64 max in cents") << u"92233720368547758.07"_s << false << qint64(0);
    QTest::newRow("nine thousand trillion cents") << u"90000000000000000"_s << false << qint64(0);
    QTest::newRow("a wage") << u"12345.67"_s << true << qint64(1234567);
    QTest::newRow("three decimals") << u"1.234"_s << false << qint64(0);
    QTest::newRow("letters") << u"12x"_s << false << qint64(0);
}

// A refused text gives an empty optional. Cents are compared only for accepted rows, so the 0 in
// the refused rows is never read.
void TestAmounts::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(qint64, cents);
    const std::optional<Money> parsed = Money::parse(text);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted)
        QCOMPARE(parsed->cents(), cents);
}

// Each row is one operation on raw qint64 cents. The fits column says whether the true result lies
// within qint64.
void TestAmounts::sumsRefuseToWrap_data()
{
    QTest::addColumn<qint64>("left");
    QTest::addColumn<char>("operation"); // '+', '-' or 'n' (negate the left)
    QTest::addColumn<qint64>("right");
    QTest::addColumn<bool>("fits");
    QTest::newRow("max + 1") << kMax << '+' << qint64(1) << false;
    QTest::newRow("min - 1") << kMin << '-' << qint64(1) << false;
    QTest::newRow("min + -1") << kMin << '+' << qint64(-1) << false;
    // 0 - kMin would be kMax + 1, one past the top of the range.
    QTest::newRow("0 - min") << qint64(0) << '-' << kMin << false;
    // Negating kMin has no qint64 result, because the range reaches one further below zero than
    // above it.
    QTest::newRow("-min") << kMin << 'n' << qint64(0) << false;
    QTest::newRow("max - max") << kMax << '-' << kMax << true;
    QTest::newRow("max + min") << kMax << '+' << kMin << true;
    QTest::newRow("two ceilings") << kCeiling << '+' << kCeiling << true;
}

void TestAmounts::sumsRefuseToWrap()
{
    QFETCH(qint64, left);
    QFETCH(char, operation);
    QFETCH(qint64, right);
    QFETCH(bool, fits);
    const Money a = Money::fromCents(left), b = Money::fromCents(right);
    auto compute = [&] {
        Money sum = a;
        if (operation == '+')
            sum += b;
        else if (operation == '-')
            sum -= b;
        else
            sum = -a;
        return sum;
    };
    // For rows that fit, the Money result must equal the plain qint64 arithmetic. No 'n' row fits,
    // so this expression only has to cover '+' and '-'.
    if (fits) {
        QCOMPARE(compute(), operation == '+' ? Money::fromCents(left + right) : Money::fromCents(left - right));
        return;
    }
    // Rows that do not fit must throw AmountOutOfRange instead of returning. Reaching QFAIL means
    // a wrapped value came back. The message must carry the range text the check looks for.
    try {
        compute();
        QFAIL("the sum wrapped around");
    } catch (const AmountOutOfRange& e) {
        QVERIFY(e.message().contains(u"超出可以计算的范围"_s));
    }
}

// A record's totals (payslips, exports, the month run) are sums of the same kind.
void TestAmounts::recordTotalsRefuseToWrap()
{
    // earnings adds postPay and allowance, so kMax plus 1 cent must throw. net, built on the same
    // sum, must throw too.
    PayrollDb::Amounts amounts;
    amounts.postPay = Money::fromCents(kMax);
    amounts.allowance = Money::fromCents(1);
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange, amounts.earnings());
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange, amounts.net());
    // With the allowance back at zero, earnings is exactly kMax. A tax of -1 cent then makes the
    // net kMax - (-1), one past the top.
    amounts.allowance = Money();
    amounts.tax = Money::fromCents(-1); // a negative deduction adds to the net
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange, amounts.net());
    // kMin earnings less a 1 cent tax lands one below the bottom of the range.
    amounts.postPay = Money::fromCents(kMin);
    amounts.tax = Money::fromCents(1);
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange, amounts.net());
}

void TestAmounts::mostNegativeAmountShown()
{
    // kMin cannot be negated in qint64, yet the text must show its full magnitude
    // 92233720368547758.08 with a sign, in both the currency form and the plain form.
    QCOMPARE(Money::fromCents(kMin).toCurrency(), u"-¥92,233,720,368,547,758.08"_s);
    QCOMPARE(Money::fromCents(kMin).toString(), u"-92233720368547758.08"_s);
    // The largest positive amount ends in .07, one cent short of the negative magnitude above.
    QCOMPARE(Money::fromCents(kMax).toCurrency(), u"¥92,233,720,368,547,758.07"_s);
}

// A payment, a standing record or a special deduction beyond the ceiling is refused and nothing is
// written; at the ceiling it is kept.
void TestAmounts::amountsEnterWithinTheCeiling_data()
{
    QTest::addColumn<QString>("what"); // payment, record, special
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<bool>("kept");
    // Each of the three entry paths gets three rows. Exactly kCeiling is kept and one cent above
    // is refused. -9e18 cents fits in qint64 but lies far below minus the ceiling, so it is
    // refused too.
    for (const QString& what : {u"payment"_s, u"record"_s, u"special"_s}) {
        QTest::newRow(qPrintable(what + u" at the ceiling"_s)) << what << kCeiling << true;
        QTest::newRow(qPrintable(what + u" above"_s)) << what << kCeiling + 1 << false;
        QTest::newRow(qPrintable(what + u" far below"_s)) << what << qint64(-9'000'000'000'000'000'000) << false;
    }
}

// Each row runs in its own TestHome, so a count of 1 afterwards can only come from this attempt.
void TestAmounts::amountsEnterWithinTheCeiling()
{
    QFETCH(QString, what);
    QFETCH(qint64, cents);
    QFETCH(bool, kept);
    TestHome home;
    const Money amount = Money::fromCents(cents);
    auto enter = [&] {
        if (what == u"special"_s) {
            PayrollDb::setSpecialDeduction(7, amount);
        } else if (what == u"record"_s) {
            PayrollDb::SalaryRecord record;
            record.name = u"甲"_s;
            record.amounts.tax = amount;
            PayrollDb::saveSalaryRecord(record);
        } else {
            PayrollDb::Payment payment;
            payment.month = u"202601"_s;
            payment.name = u"甲"_s;
            payment.amounts.bonus = amount;
            PayrollDb::addPayment(payment);
        }
    };
    if (kept) {
        enter();
    } else {
        try {
            enter();
            QFAIL("an amount beyond the ceiling was taken");
        } catch (const AmountOutOfRange& e) {
            // QVERIFY2 prints the actual message if it lacks the expected out-of-range text.
            QVERIFY2(e.message().contains(u"超出范围"_s), qPrintable(e.message()));
        }
    }
    // For the special deduction, the check is whether employee 7's stored amount equals the
    // attempted one, which turns into 1 or 0. The other two paths count the rows of the
    // standing-record table or the payment table.
    const qint64 rows = what == u"special"_s ? PayrollDb::specialDeduction(7) == amount
                                              : count(what == u"record"_s ? u"工资管理表"_s : u"工资发放表"_s);
    QCOMPARE(rows, kept ? 1 : 0);
}

// Standing records that hold more than the ceiling (written around the program) are not paid:
// the run refuses as a whole instead of totalling a wrapped figure.
void TestAmounts::monthRunRefusesRecordsBeyondTheCeiling()
{
    // Three standing records of 9e18 cents each are written with plain SQL, so the entry checks
    // never see them. Each is far above the ceiling, and any two together would pass kMax.
    TestHome home;
    {
        conn::Session cn;
        for (int i = 0; i < 3; ++i)
            cn->execute(u"INSERT INTO 工资管理表 (gzgid, 姓名, 岗位工资) VALUES (?, ?, ?)"_s,
                        {i + 1, u"职工%1"_s.arg(i), qint64(9'000'000'000'000'000'000)});
    }
    // The run must throw before any payment is written, so none of the three records is paid.
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange, PayrollDb::runMonth(u"202601"_s, u"admin"_s, false));
    QCOMPARE(count(u"工资发放表"_s), 0);
    // A month with a line break is never a month to pay.
    QVERIFY_THROWS_EXCEPTION(AppError, PayrollDb::runMonth(u"202601\n"_s, u"admin"_s, false));
}

// Each row corrupts one cell of a stored table. problem is a fragment the reported text must
// contain, together with the table's name. An empty problem means nothing may be reported.
void TestAmounts::storedPayrollChecked_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("problem"); // a part of the reason; empty: sound
    const QString payments = u"工资发放表"_s, records = u"工资管理表"_s;
    QTest::newRow("sound") << payments << u"岗位工资"_s << QVariant(qint64(123456)) << QString();
    QTest::newRow("at the ceiling") << records << u"代扣税"_s << QVariant(-kCeiling) << QString();
    QTest::newRow("a decimal") << payments << u"岗位工资"_s << QVariant(12345.67) << u"“岗位工资”有 1 个金额"_s;
    QTest::newRow("a text") << records << u"补贴"_s << QVariant(u"12x"_s) << u"“补贴”有 1 个金额"_s;
    QTest::newRow("beyond the ceiling") << payments << u"代扣税"_s << QVariant(kCeiling + 1) << u"“代扣税”"_s;
    QTest::newRow("far below") << records << u"其它应扣"_s << QVariant(kMin) << u"“其它应扣”"_s;
    QTest::newRow("a whole-number text") << payments << u"房水电"_s << QVariant(u"100"_s) << QString(); // stored as 100
    // A fraction of a cent in the special-deduction table is flagged just like one in the payroll
    // tables.
    QTest::newRow("special deduction") << u"专项附加扣除"_s << u"每月金额"_s << QVariant(0.5) << u"“每月金额”"_s;
    // A month text must be exactly a valid month. A trailing line break, month 13 and a year
    // before 1900 are all flagged.
    QTest::newRow("month with a line break") << payments << u"月度"_s << QVariant(u"202701\n"_s) << u"月度"_s;
    QTest::newRow("month 13") << payments << u"月度"_s << QVariant(u"202613"_s) << u"月度"_s;
    QTest::newRow("month of year 1899") << payments << u"月度"_s << QVariant(u"189901"_s) << u"月度"_s;
    // A month stored as the integer 202601 is accepted as sound.
    QTest::newRow("month as a number") << payments << u"月度"_s << QVariant(qint64(202601)) << QString();
}

// Setup writes one standing record, two payments for the same month and a special deduction for
// employee 1. Every checked table therefore has a row for the UPDATE to hit.
void TestAmounts::storedPayrollChecked()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, problem);
    TestHome home;
    PayrollDb::SalaryRecord record;
    record.name = u"甲"_s;
    PayrollDb::saveSalaryRecord(record);
    PayrollDb::Payment payment;
    payment.month = u"202601"_s;
    payment.name = u"甲"_s;
    PayrollDb::addPayment(payment);
    PayrollDb::addPayment(payment);
    PayrollDb::setSpecialDeduction(1, Money::fromCents(100000));
    conn::Session cn;
    // Only the row with the smallest rowid is changed. Table and column come from the data rows
    // and are quoted as identifiers.
    cn->execute(u"UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = (SELECT min(rowid) FROM \"%1\")"_s.arg(table, column),
                {value});
    // problemIn gives no value for a sound database, and value_or turns that into an empty text so
    // both cases can be compared the same way.
    const QString found = PayrollCheck::problemIn(*cn).value_or(QString());
    if (problem.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.contains(problem) && found.contains(table), qPrintable(found));
}

QTEST_GUILESS_MAIN(TestAmounts)
#include "TestAmounts.moc"
