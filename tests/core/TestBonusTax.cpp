// The year-end bonus: separate tax on the monthly table, the six ranges where a higher bonus keeps
// less (each bound and each end ± 1 cent), the cut-off date, and the year's tax both ways. Figures are
// worked by hand (amount × rate − quick deduction, rounded half up once) and the ranges' ends were
// checked with a separate exact-fraction script.
#include "core/payroll/BonusTax.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BonusTax;

Q_DECLARE_METATYPE(QList<WageTax::PaidMonth>)

namespace {

Money yuan(const QString& text)
{
    return *Money::parse(text);
}

QList<WageTax::PaidMonth> months(int first, int last, const QString& income)
{
    QList<WageTax::PaidMonth> result;
    for (int m = first; m <= last; ++m)
        result << WageTax::PaidMonth{202600 + m, yuan(income)};
    return result;
}

} // namespace

class TestBonusTax : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void separate_data();
    void separate();
    void ranges();
    void deadRange_data();
    void deadRange();
    void cutOff();
    void bothWays_data();
    void bothWays();
};

void TestBonusTax::separate_data()
{
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<QString>("tax");
    QTest::newRow("10,000 at 3 %") << u"10000"_s << u"300.00"_s;
    QTest::newRow("36,000: a twelfth is 3,000") << u"36000"_s << u"1080.00"_s;
    // 3,600.001 − 210 = 3,390.001.
    QTest::newRow("a cent above 36,000") << u"36000.01"_s << u"3390.00"_s;
    // 3,600.005 − 210: the half cent goes up.
    QTest::newRow("half a cent") << u"36000.05"_s << u"3390.01"_s;
    QTest::newRow("144,000 at 10 %") << u"144000"_s << u"14190.00"_s;
    // 28,800.002 − 1,410.
    QTest::newRow("a cent above 144,000") << u"144000.01"_s << u"27390.00"_s;
    QTest::newRow("300,000 at 20 %") << u"300000"_s << u"58590.00"_s;
    QTest::newRow("420,000 at 25 %") << u"420000"_s << u"102340.00"_s;
    QTest::newRow("660,000 at 30 %") << u"660000"_s << u"193590.00"_s;
    QTest::newRow("960,000 at 35 %") << u"960000"_s << u"328840.00"_s;
    QTest::newRow("1,000,000 at 45 %") << u"1000000"_s << u"434840.00"_s;
    // 0.17 × 3 % = 0.0051 → 0.01; 0.16 × 3 % = 0.0048 → 0.00.
    QTest::newRow("0.17") << u"0.17"_s << u"0.01"_s;
    QTest::newRow("0.16") << u"0.16"_s << u"0.00"_s;
    QTest::newRow("nothing") << u"0"_s << u"0.00"_s;
    // The ceiling of one amount: 10^9 × 45 % − 15,160.
    QTest::newRow("ceiling") << u"1000000000"_s << u"449984840.00"_s;
}

void TestBonusTax::separate()
{
    QFETCH(QString, bonus);
    QFETCH(QString, tax);
    QCOMPARE(separateTax(yuan(bonus)).toString(), tax);
    QCOMPARE(afterTax(yuan(bonus)), yuan(bonus) - yuan(tax));
}

void TestBonusTax::ranges()
{
    // Each end: the bound keeps bound − bound's tax; above it, x − (x × rate − quick deduction) keeps
    // less while below that. 36,000 keeps 34,920; 0.9x + 210 reaches it at 38,566.666…: 38,566.66 keeps
    // 34,919.99, 38,566.67 keeps 34,920.00 exactly. Likewise 144,000 keeps 129,810, 0.8x + 1,410 at
    // 160,500; 300,000 keeps 241,410, 0.75x + 2,660 at 318,333.33 (tax rounds, so it keeps exactly
    // 241,410.00 there); 420,000 keeps 317,660, 0.7x + 4,410 at 447,500; 660,000 keeps 466,410, 0.65x +
    // 7,160 at 706,538.46 (rounded, 706,538.46 keeps 466,410.00); 960,000 keeps 631,160, 0.55x + 15,160
    // at 1,120,000.
    QStringList found;
    for (const DeadRange& r : deadRanges())
        found << r.bound.toString() + u'-' + r.upTo.toString();
    QCOMPARE(found, (QStringList{u"36000.00-38566.66"_s, u"144000.00-160499.99"_s, u"300000.00-318333.32"_s,
                                 u"420000.00-447499.99"_s, u"660000.00-706538.45"_s, u"960000.00-1119999.99"_s}));
}

void TestBonusTax::deadRange_data()
{
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<QString>("lowerKeepsMore"); // empty: outside every range
    // Inside each range: 37,000 keeps 37,000 − 3,490 = 33,510, 1,410 less than 34,920.
    QTest::newRow("37,000") << u"37000"_s << u"1410.00"_s;
    QTest::newRow("150,000") << u"150000"_s << u"8400.00"_s;   // 121,410 against 129,810
    QTest::newRow("310,000") << u"310000"_s << u"6250.00"_s;   // 235,160 against 241,410
    QTest::newRow("430,000") << u"430000"_s << u"12250.00"_s;  // 305,410 against 317,660
    QTest::newRow("700,000") << u"700000"_s << u"4250.00"_s;   // 462,160 against 466,410
    QTest::newRow("1,000,000") << u"1000000"_s << u"66000.00"_s; // 565,160 against 631,160
    // Each bound: outside; a cent above: inside, by the jump in tax less that cent.
    QTest::newRow("36,000.00") << u"36000"_s << QString();
    QTest::newRow("36,000.01") << u"36000.01"_s << u"2309.99"_s;       // keeps 32,610.01
    QTest::newRow("144,000.00") << u"144000"_s << QString();
    QTest::newRow("144,000.01") << u"144000.01"_s << u"13199.99"_s;    // keeps 116,610.01
    QTest::newRow("300,000.00") << u"300000"_s << QString();
    QTest::newRow("300,000.01") << u"300000.01"_s << u"13749.99"_s;    // 75,000.0025 − 2,660 → 72,340
    QTest::newRow("420,000.00") << u"420000"_s << QString();
    QTest::newRow("420,000.01") << u"420000.01"_s << u"19249.99"_s;    // 126,000.003 − 4,410 → 121,590
    QTest::newRow("660,000.00") << u"660000"_s << QString();
    QTest::newRow("660,000.01") << u"660000.01"_s << u"30249.99"_s;    // 231,000.0035 − 7,160 → 223,840
    QTest::newRow("960,000.00") << u"960000"_s << QString();
    QTest::newRow("960,000.01") << u"960000.01"_s << u"87999.99"_s;    // 432,000.0045 − 15,160 → 416,840
    // Each end: the last cent keeps a cent less; the next keeps as much as the bound.
    QTest::newRow("38,566.66") << u"38566.66"_s << u"0.01"_s;          // tax 3,856.666 → 3,856.67 − 210
    QTest::newRow("38,566.67") << u"38566.67"_s << QString();
    QTest::newRow("160,499.99") << u"160499.99"_s << u"0.01"_s;        // 32,099.998 → 32,100 − 1,410
    QTest::newRow("160,500.00") << u"160500"_s << QString();
    QTest::newRow("318,333.32") << u"318333.32"_s << u"0.01"_s;        // 79,583.33 − 2,660
    QTest::newRow("318,333.33") << u"318333.33"_s << QString();        // 79,583.3325 → 79,583.33
    QTest::newRow("447,499.99") << u"447499.99"_s << u"0.01"_s;        // 134,249.997 → 134,250 − 4,410
    QTest::newRow("447,500.00") << u"447500"_s << QString();
    QTest::newRow("706,538.45") << u"706538.45"_s << u"0.01"_s;        // 247,288.4575 → 247,288.46 − 7,160
    QTest::newRow("706,538.46") << u"706538.46"_s << QString();        // 247,288.461 → 247,288.46
    QTest::newRow("1,119,999.99") << u"1119999.99"_s << u"0.01"_s;     // 503,999.9955 → 504,000 − 15,160
    QTest::newRow("1,120,000.00") << u"1120000"_s << QString();
    QTest::newRow("small") << u"5000"_s << QString();
}

void TestBonusTax::deadRange()
{
    QFETCH(QString, bonus);
    QFETCH(QString, lowerKeepsMore);
    const std::optional<DeadRangeHit> hit = deadRangeOf(yuan(bonus));
    QCOMPARE(hit ? hit->lowerKeepsMore.toString() : QString(), lowerKeepsMore);
    if (hit) {
        QVERIFY(yuan(bonus) > hit->range.bound && yuan(bonus) <= hit->range.upTo);
        QCOMPARE(afterTax(hit->range.bound) - afterTax(yuan(bonus)), hit->lowerKeepsMore);
    }
}

void TestBonusTax::cutOff()
{
    QCOMPARE(defaultCutOff(), QDate(2027, 12, 31));
    QVERIFY(separateAllowed(QDate(2027, 12, 31)));
    QVERIFY(!separateAllowed(QDate(2028, 1, 1)));
    QVERIFY(!separateAllowed(QDate(2026, 1, 15), QDate(2025, 12, 31)));
    QVERIFY(separateAllowed(QDate(2030, 1, 15), QDate(2030, 12, 31)));
    QVERIFY(!separateAllowed(QDate(), QDate(2030, 12, 31)));
}

void TestBonusTax::bothWays_data()
{
    QTest::addColumn<QList<WageTax::PaidMonth>>("wages"); // taxed income a month
    QTest::addColumn<bool>("yearlyAllowance");
    QTest::addColumn<int>("bonusMonth");
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<bool>("separateAllowed");
    QTest::addColumn<QString>("wagesTax");
    QTest::addColumn<QString>("separateYear");
    QTest::addColumn<QString>("mergedYear");
    QTest::addColumn<int>("cheaper");
    const int separate = int(Method::Separate), merged = int(Method::Merged);
    // 4,000 a month stays under the allowance: separate 20,000 × 3 % = 600; merged 48,000 + 20,000 −
    // 60,000 = 8,000 → 240.
    QTest::newRow("low wages: merging is cheaper") << months(1, 12, u"4000"_s) << false << 202612 << u"20000"_s
                                                   << true << u"0.00"_s << u"600.00"_s << u"240.00"_s << merged;
    // 30,000 a month: 300,000 taxable → 20 % − 16,920 = 43,080. Separate: + 36,000 × 3 % = 1,080 →
    // 44,160. Merged: 336,000 → 25 % − 31,920 = 52,080.
    QTest::newRow("high wages: separate is cheaper") << months(1, 12, u"30000"_s) << false << 202612 << u"36000"_s
                                                     << true << u"43080.00"_s << u"44160.00"_s << u"52080.00"_s
                                                     << separate;
    QTest::newRow("after the cut-off only merging") << months(1, 12, u"30000"_s) << false << 202612 << u"36000"_s
                                                    << false << u"43080.00"_s << u"44160.00"_s << u"52080.00"_s
                                                    << merged;
    // 6,000 a month: 12,000 taxable → 360. Separate 600 → 960; merged 32,000 → 960: equal, merged kept.
    QTest::newRow("equal: merged") << months(1, 12, u"6000"_s) << false << 202612 << u"20000"_s << true
                                   << u"360.00"_s << u"960.00"_s << u"960.00"_s << merged;
    // Left in June; the bonus in September is a month of its own: 24,000 + 20,000 − 9 × 5,000 < 0.
    QTest::newRow("bonus in a month without wages") << months(1, 6, u"4000"_s) << false << 202609 << u"20000"_s
                                                    << true << u"0.00"_s << u"600.00"_s << u"0.00"_s << merged;
    // Paid in March between wages: 12 × 8,000 + 100,000 − 60,000 = 136,000 → 10 % − 2,520 = 11,080
    // merged; wages alone 36,000 → 1,080; separate 100,000 / 12 = 8,333.33 → 10 % − 210 = 9,790 → 10,870.
    QTest::newRow("bonus in March") << months(1, 12, u"8000"_s) << false << 202603 << u"100000"_s << true
                                    << u"1080.00"_s << u"10870.00"_s << u"11080.00"_s << separate;
    // The 60,000 rule: 7,000 a month → 720 (see the wage tax test). Separate 10,000 → 300: 1,020;
    // merged 84,000 + 10,000 − 60,000 = 34,000 → 1,020.
    QTest::newRow("under the 60,000 rule") << months(1, 12, u"7000"_s) << true << 202612 << u"10000"_s << true
                                           << u"720.00"_s << u"1020.00"_s << u"1020.00"_s << merged;
}

void TestBonusTax::bothWays()
{
    QFETCH(QList<WageTax::PaidMonth>, wages);
    QFETCH(bool, yearlyAllowance);
    QFETCH(int, bonusMonth);
    QFETCH(QString, bonus);
    QFETCH(bool, separateAllowed);
    QFETCH(QString, wagesTax);
    QFETCH(QString, separateYear);
    QFETCH(QString, mergedYear);
    QFETCH(int, cheaper);
    WageTax::Year year;
    year.months = wages;
    year.yearlyAllowance = yearlyAllowance;
    const Comparison c = compare(year, bonusMonth, yuan(bonus), separateAllowed);
    QCOMPARE(c.wagesTax.toString(), wagesTax);
    QCOMPARE(c.bonusTax, separateTax(yuan(bonus)));
    QCOMPARE(c.separateYear.toString(), separateYear);
    QCOMPARE(c.mergedYear.toString(), mergedYear);
    QCOMPARE(int(c.cheaper), cheaper);
}

QTEST_GUILESS_MAIN(TestBonusTax)
#include "TestBonusTax.moc"
