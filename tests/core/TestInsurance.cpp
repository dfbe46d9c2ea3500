// Social insurance and housing fund from bases and rates: floor and ceiling, the six roundings, fixed
// amounts, the scheme and the bases in force in a month, and an employee without bases. Every figure
// is worked by hand: base × rate in yuan, then rounded as the item says.
#include "core/payroll/Insurance.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace Insurance;

namespace {

// Unwraps Money::parse's result directly, so it serves only for texts that parse, as every call in
// this file does.
Money yuan(const QString& text)
{
    return *Money::parse(text);
}

// A large city's scheme as it holds from `from`: social items between `floor` and `ceiling`; the
// housing fund between 2,540 and the same ceiling, rounded to the yuan.
QList<SchemeItem> scheme(int from, const QString& floor, const QString& ceiling)
{
    // Rates are in hundredths of a percent, so 800 is 8 % and 950 is 9.5 %, as rates_data
    // confirms. floor and ceiling are captured by reference and used only while scheme runs.
    auto social = [&](const QString& item, int personal, int employer, Target target) {
        SchemeItem s;
        s.item = item;
        s.fromMonth = from;
        s.personalRate = personal;
        s.employerRate = employer;
        s.baseFloor = yuan(floor);
        s.baseCeiling = yuan(ceiling);
        s.target = target;
        return s;
    };
    // 大病医疗 has both rates zero and a fixed personal 3 yuan, so each computed row shows 3.00 and
    // 0.00 on the social base; its Medical target adds the 3 to 医保金.
    SchemeItem illness = social(u"大病医疗"_s, 0, 0, Target::Medical);
    illness.personalFixed = yuan(u"3"_s);
    // The housing fund reads the separate housing base with its own floor of 2,540 and whole-yuan
    // rounding, but keeps the social ceiling from the lambda.
    SchemeItem housing = social(u"住房公积金"_s, 700, 700, Target::HousingFund);
    housing.base = BaseKind::HousingFund;
    housing.baseFloor = yuan(u"2540"_s);
    housing.roundTo = RoundTo::Yuan;
    // Items come back in this order in the expected item rows. 工伤保险 has Target::None, so its
    // employer share is listed but feeds none of the four deductions.
    return {social(u"养老保险"_s, 800, 1600, Target::Pension), social(u"医疗保险"_s, 200, 950, Target::Medical),
            illness, social(u"失业保险"_s, 50, 50, Target::Unemployment), social(u"工伤保险"_s, 0, 40, Target::None),
            housing};
}

// The scheme changes in July 2024: floor 6,326 → 6,821, ceiling 33,891 → 35,283.
QList<SchemeItem> schemeHistory()
{
    // For a month, the rows with the latest fromMonth not after it apply. 202406 uses the 202307
    // rows, 202407 onward the 202407 rows, and a month before 202307 finds none, as the last
    // contributions row shows.
    return scheme(202307, u"6326"_s, u"33891"_s) + scheme(202407, u"6821"_s, u"35283"_s);
}

// "-" for a history without rows; otherwise "yyyymm=amount" rows, "yyyymm=none" ending the base.
QList<BaseRow> bases(const QString& text)
{
    // Each space-separated row splits on '=' into a yyyymm month and an amount. "none" gives an
    // empty amount, which the "bases ended" row shows stops the base from that month on.
    QList<BaseRow> rows;
    if (text == u"-"_s)
        return rows;
    for (const QString& row : text.split(u' ')) {
        const QStringList parts = row.split(u'=');
        rows << BaseRow{parts.at(0).toInt(), parts.at(1) == u"none"_s ? std::nullopt : Money::parse(parts.at(1))};
    }
    return rows;
}

} // namespace

class TestInsurance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contributions_data();
    void contributions();
    void rounding_data();
    void rounding();
    void sharesBeyondTheCeilingRefused();
    void rates_data();
    void rates();
    void badSchemeRowsNamed();
};

void TestInsurance::contributions_data()
{
    // The social and housing strings go through bases(); rows whose base starts later or has ended
    // leave that base out of the month.
    QTest::addColumn<QString>("social");  // the employee's 社保基数 history
    QTest::addColumn<QString>("housing"); // 公积金基数
    // The month is yyyymm; 202607 falls under the 202407 scheme rows.
    QTest::addColumn<int>("month");
    // "项目 base personal employer" of each item computed.
    QTest::addColumn<QStringList>("items");
    // 养老金, 失业金, 医保金, 公积金; "-" where the typed amount stays.
    QTest::addColumn<QStringList>("deductions");

    // 6,821 × 8 % = 545.68, × 16 % = 1,091.36; × 2 % = 136.42, × 9.5 % = 647.995 → 648.00;
    // × 0.5 % = 34.105 → 34.11; × 0.4 % = 27.284 → 27.28. 医保金 136.42 + 3.00 大病医疗 = 139.42.
    // Housing: 5,000 is above its floor, × 7 % = 350.00.
    QTest::newRow("base under the floor")
        << u"202401=5000"_s << u"202401=5000"_s << 202607
        << QStringList{u"养老保险 6821.00 545.68 1091.36"_s, u"医疗保险 6821.00 136.42 648.00"_s,
                       u"大病医疗 6821.00 3.00 0.00"_s,      u"失业保险 6821.00 34.11 34.11"_s,
                       u"工伤保险 6821.00 0.00 27.28"_s,     u"住房公积金 5000.00 350.00 350.00"_s}
        << QStringList{u"545.68"_s, u"34.11"_s, u"139.42"_s, u"350.00"_s};
    // 35,283 × 8 % = 2,822.64, × 16 % = 5,645.28; × 2 % = 705.66, × 9.5 % = 3,351.885 → 3,351.89;
    // × 0.5 % = 176.415 → 176.42; × 0.4 % = 141.132 → 141.13; housing × 7 % = 2,469.81 → 2,470 (yuan).
    QTest::newRow("base over the ceiling")
        << u"202401=50000"_s << u"202401=50000"_s << 202607
        << QStringList{u"养老保险 35283.00 2822.64 5645.28"_s, u"医疗保险 35283.00 705.66 3351.89"_s,
                       u"大病医疗 35283.00 3.00 0.00"_s,       u"失业保险 35283.00 176.42 176.42"_s,
                       u"工伤保险 35283.00 0.00 141.13"_s,     u"住房公积金 35283.00 2470.00 2470.00"_s}
        << QStringList{u"2822.64"_s, u"176.42"_s, u"708.66"_s, u"2470.00"_s};
    // Housing 12,345.67 × 7 % = 864.1969 → 864 to the yuan, half up. Social 10,000 within the bounds:
    // 800.00/1,600.00, 200.00/950.00, 50.00/50.00, 0/40.00.
    QTest::newRow("housing rounded to the yuan")
        << u"202401=10000"_s << u"202401=12345.67"_s << 202607
        << QStringList{u"养老保险 10000.00 800.00 1600.00"_s, u"医疗保险 10000.00 200.00 950.00"_s,
                       u"大病医疗 10000.00 3.00 0.00"_s,      u"失业保险 10000.00 50.00 50.00"_s,
                       u"工伤保险 10000.00 0.00 40.00"_s,     u"住房公积金 12345.67 864.00 864.00"_s}
        << QStringList{u"800.00"_s, u"50.00"_s, u"203.00"_s, u"864.00"_s};
    // June 2024 is still under the old scheme: 6,500 is above 6,326, × 8 % = 520.00, × 16 % = 1,040;
    // × 2 % = 130.00, × 9.5 % = 617.50; × 0.5 % = 32.50; × 0.4 % = 26.00.
    QTest::newRow("June before the scheme change")
        << u"202401=6500"_s << u"-"_s << 202406
        << QStringList{u"养老保险 6500.00 520.00 1040.00"_s, u"医疗保险 6500.00 130.00 617.50"_s,
                       u"大病医疗 6500.00 3.00 0.00"_s, u"失业保险 6500.00 32.50 32.50"_s,
                       u"工伤保险 6500.00 0.00 26.00"_s}
        << QStringList{u"520.00"_s, u"32.50"_s, u"133.00"_s, u"-"_s};
    // From July the floor is 6,821: the same base is raised to it (figures as under the floor).
    QTest::newRow("July after the scheme change")
        << u"202401=6500"_s << u"-"_s << 202407
        << QStringList{u"养老保险 6821.00 545.68 1091.36"_s, u"医疗保险 6821.00 136.42 648.00"_s,
                       u"大病医疗 6821.00 3.00 0.00"_s, u"失业保险 6821.00 34.11 34.11"_s,
                       u"工伤保险 6821.00 0.00 27.28"_s}
        << QStringList{u"545.68"_s, u"34.11"_s, u"139.42"_s, u"-"_s};
    // Old ceiling 33,891 × 8 % = 2,711.28; × 16 % = 5,422.56; × 2 % = 677.82, × 9.5 % = 3,219.645 →
    // 3,219.65; × 0.5 % = 169.455 → 169.46; × 0.4 % = 135.564 → 135.56; housing 33,891 × 7 % = 2,372.37
    // → 2,372.
    QTest::newRow("old ceiling in June")
        << u"202401=40000"_s << u"202401=40000"_s << 202406
        << QStringList{u"养老保险 33891.00 2711.28 5422.56"_s, u"医疗保险 33891.00 677.82 3219.65"_s,
                       u"大病医疗 33891.00 3.00 0.00"_s,       u"失业保险 33891.00 169.46 169.46"_s,
                       u"工伤保险 33891.00 0.00 135.56"_s,     u"住房公积金 33891.00 2372.00 2372.00"_s}
        << QStringList{u"2711.28"_s, u"169.46"_s, u"680.82"_s, u"2372.00"_s};
    // The employee's base changes in July: June on 10,000 (as above), July on 12,000: 960.00 pension.
    QTest::newRow("base raised in July, June")
        << u"202401=10000 202607=12000"_s << u"-"_s << 202606
        << QStringList{u"养老保险 10000.00 800.00 1600.00"_s, u"医疗保险 10000.00 200.00 950.00"_s,
                       u"大病医疗 10000.00 3.00 0.00"_s, u"失业保险 10000.00 50.00 50.00"_s,
                       u"工伤保险 10000.00 0.00 40.00"_s}
        << QStringList{u"800.00"_s, u"50.00"_s, u"203.00"_s, u"-"_s};
    // 12,000 × 8 % = 960, × 16 % = 1,920; × 2 % = 240, × 9.5 % = 1,140; × 0.5 % = 60; × 0.4 % = 48.
    QTest::newRow("base raised in July, July")
        << u"202401=10000 202607=12000"_s << u"-"_s << 202607
        << QStringList{u"养老保险 12000.00 960.00 1920.00"_s, u"医疗保险 12000.00 240.00 1140.00"_s,
                       u"大病医疗 12000.00 3.00 0.00"_s, u"失业保险 12000.00 60.00 60.00"_s,
                       u"工伤保险 12000.00 0.00 48.00"_s}
        << QStringList{u"960.00"_s, u"60.00"_s, u"243.00"_s, u"-"_s};
    // Only a housing fund base: the three social deductions keep their typed amounts.
    QTest::newRow("housing fund base only")
        << u"-"_s << u"202401=3000"_s << 202607 << QStringList{u"住房公积金 3000.00 210.00 210.00"_s}
        << QStringList{u"-"_s, u"-"_s, u"-"_s, u"210.00"_s};
    // With no base history nothing is computed, and all four deductions keep their typed amounts.
    QTest::newRow("without bases") << u"-"_s << u"-"_s << 202607 << QStringList{}
                                   << QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s};
    // Bases starting in 202608 are not yet in force in 202607, so the employee counts as having
    // none.
    QTest::newRow("bases from a later month") << u"202608=9000"_s << u"202608=9000"_s << 202607 << QStringList{}
                                              << QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s};
    // Both bases end with the 202605 "none" row, before 202607, so again nothing is computed.
    QTest::newRow("bases ended") << u"202401=9000 202605=none"_s << u"202401=9000 202605=none"_s << 202607
                                 << QStringList{} << QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s};
    // Bases exist, but 202306 comes before the first scheme month 202307, so no item applies.
    QTest::newRow("before the first scheme") << u"202201=9000"_s << u"202201=9000"_s << 202306 << QStringList{}
                                             << QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s};
}

void TestInsurance::contributions()
{
    QFETCH(QString, social);
    QFETCH(QString, housing);
    QFETCH(int, month);
    QFETCH(QStringList, items);
    QFETCH(QStringList, deductions);
    // compute takes the whole scheme history, the social and housing base rows in that order, and
    // the month to compute.
    const Contributions c = compute(schemeHistory(), {bases(social), bases(housing)}, month);
    QStringList found;
    Money personal, employer;
    // Shares are printed as "item base personal employer" and summed here. personalTotal and
    // employerTotal must equal the sum over the items, the fixed 3 yuan of 大病医疗 included.
    for (const ItemShare& s : c.items) {
        found << u"%1 %2 %3 %4"_s.arg(s.item, s.base.toString(), s.personal.toString(), s.employer.toString());
        personal += s.personal;
        employer += s.employer;
    }
    QCOMPARE(found, items);
    // computed() must be true exactly when at least one item share came out.
    QCOMPARE(c.computed(), !items.isEmpty());
    QStringList sums;
    // The deductions hold, in the order 养老金, 失业金, 医保金, 公积金, either a computed sum or nothing where
    // the typed amount stays; nothing prints as "-".
    for (const std::optional<Money>& d : c.deductions)
        sums << (d ? d->toString() : u"-"_s);
    QCOMPARE(sums, deductions);
    QCOMPARE(c.personalTotal(), personal);
    QCOMPARE(c.employerTotal(), employer);
}

void TestInsurance::rounding_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("roundTo");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("share");
    // RoundTo and RoundMode travel through the table as ints and are cast back in rounding().
    const int cent = int(RoundTo::Cent), jiao = int(RoundTo::Jiao), yuanTo = int(RoundTo::Yuan);
    const int halfUp = int(RoundMode::HalfUp), up = int(RoundMode::Up);
    // 10,000.50 × 7 % = 700.035.
    QTest::newRow("cent, half up") << u"10000.50"_s << 700 << cent << halfUp << u"0"_s << u"700.04"_s;
    // To the cent, 700.035 has exactly half a cent over 700.03, so half up and up agree on 700.04.
    QTest::newRow("cent, up") << u"10000.50"_s << 700 << cent << up << u"0"_s << u"700.04"_s;
    // To the jiao, 700.035 is 0.035 over 700.0, under half a jiao, so half up keeps 700.00 while
    // up goes to 700.10.
    QTest::newRow("jiao, half up") << u"10000.50"_s << 700 << jiao << halfUp << u"0"_s << u"700.00"_s;
    QTest::newRow("jiao, up") << u"10000.50"_s << 700 << jiao << up << u"0"_s << u"700.10"_s;
    QTest::newRow("yuan, half up") << u"10000.50"_s << 700 << yuanTo << halfUp << u"0"_s << u"700.00"_s;
    // To the yuan, up lifts any remainder, here 0.035, to the next yuan: 701.00.
    QTest::newRow("yuan, up") << u"10000.50"_s << 700 << yuanTo << up << u"0"_s << u"701.00"_s;
    // 7,150 × 7 % = 500.50: the half goes up; 7,135 × 7 % = 499.45: under half a yuan, half a jiao.
    QTest::newRow("half a yuan") << u"7150"_s << 700 << yuanTo << halfUp << u"0"_s << u"501.00"_s;
    QTest::newRow("under half a yuan") << u"7135"_s << 700 << yuanTo << halfUp << u"0"_s << u"499.00"_s;
    QTest::newRow("half a jiao") << u"7135"_s << 700 << jiao << halfUp << u"0"_s << u"499.50"_s;
    // 10,000 × 7 % = 700 exactly: nothing to round up.
    QTest::newRow("exact stays") << u"10000"_s << 700 << yuanTo << up << u"0"_s << u"700.00"_s;
    // 0.01 × 0.01 % = a millionth of a cent: up takes any remainder, half up none of it.
    QTest::newRow("least remainder, up") << u"0.01"_s << 1 << cent << up << u"0"_s << u"0.01"_s;
    QTest::newRow("least remainder, half up") << u"0.01"_s << 1 << cent << halfUp << u"0"_s << u"0.00"_s;
    // The fixed amount is added after rounding: 701 + 3.
    QTest::newRow("fixed after rounding") << u"10000.50"_s << 700 << yuanTo << up << u"3"_s << u"704.00"_s;
    // A zero rate leaves only the fixed amount: 0 + 3 = 3.00, whatever the base.
    QTest::newRow("fixed only") << u"8000"_s << 0 << yuanTo << up << u"3"_s << u"3.00"_s;
    // 1,000,000,000 × 100 %: the largest product, exactly the ceiling.
    QTest::newRow("ceiling") << u"1000000000"_s << 10000 << cent << halfUp << u"0"_s << u"1000000000.00"_s;
}

void TestInsurance::rounding()
{
    QFETCH(QString, base);
    QFETCH(int, rate);
    QFETCH(int, roundTo);
    QFETCH(int, mode);
    QFETCH(QString, fixed);
    QFETCH(QString, share);
    // The arguments are base, rate in hundredths of a percent, fixed amount, rounding unit, mode
    // and an item name; the result is compared as text with two decimals.
    QCOMPARE(Insurance::share(yuan(base), rate, yuan(fixed), RoundTo(roundTo), RoundMode(mode), u"x"_s).toString(),
             share);
}

void TestInsurance::sharesBeyondTheCeilingRefused()
{
    const Money ceiling = Money::fromCents(Money::kCeilingCents);
    // The ceiling at 100 % is exactly allowed, as the "ceiling" rounding row shows, but the fixed
    // 0.01 added after it goes one cent past and must throw AmountOutOfRange.
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange, share(ceiling, 10000, yuan(u"0.01"_s), RoundTo::Cent,
                                                     RoundMode::HalfUp, u"养老保险"_s));
    // A base already one cent past the ceiling is refused even at 8 %.
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange, share(Money::fromCents(Money::kCeilingCents + 1), 800, Money(),
                                                     RoundTo::Cent, RoundMode::HalfUp, u"养老保险"_s));
    // A rate of 10001, i.e. 100.01 %, and a negative base are both expected to throw AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, share(yuan(u"100"_s), 10001, Money(), RoundTo::Cent, RoundMode::HalfUp,
                                             u"养老保险"_s));
    QVERIFY_THROWS_EXCEPTION(AppError, share(yuan(u"-1"_s), 800, Money(), RoundTo::Cent, RoundMode::HalfUp,
                                             u"养老保险"_s));
    // Two items of 600,000,000 each into 医保金 exceed what one salary item may hold.
    SchemeItem a;
    a.item = u"医疗保险"_s;
    a.fromMonth = 202601;
    // Each item alone stays within range; only their sum into the same target, 1,200,000,000,
    // passes the 1,000,000,000 limit named in baseProblems' messages.
    a.personalFixed = yuan(u"600000000"_s);
    a.target = Target::Medical;
    // b is a copy of a, so it shares fromMonth, fixed amount and Medical target, differing only in
    // name.
    SchemeItem b = a;
    b.item = u"大病医疗"_s;
    try {
        // A social base of 1 from 202601 puts both items in force in 202601; the housing history
        // is empty.
        compute({a, b}, {bases(u"202601=1"_s), {}}, 202601);
        // Reached only if compute returns instead of throwing.
        QFAIL("the sum was taken");
    } catch (const AmountOutOfRange& e) {
        // The message must name the deduction 医保金 where the sum overflowed.
        QVERIFY2(e.message().contains(u"医保金"_s), qPrintable(e.message()));
    }
}

void TestInsurance::rates_data()
{
    QTest::addColumn<QString>("text");
    // A parsed rate is in hundredths of a percent; -1 marks text parseRate refuses.
    QTest::addColumn<int>("rate"); // -1: refused
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << u"8"_s << 800 << u"8"_s;
    QTest::newRow("one decimal") << u"9.5"_s << 950 << u"9.5"_s;
    QTest::newRow("two decimals") << u"0.25"_s << 25 << u"0.25"_s;
    // Surrounding blanks and a trailing % are accepted. The shown text drops both, and whole
    // numbers show no decimals: 700 becomes "7".
    QTest::newRow("blanks and sign") << u" 7% "_s << 700 << u"7"_s;
    // 100 is accepted as the upper bound, while 100.01 in the next row is refused.
    QTest::newRow("hundred") << u"100"_s << 10000 << u"100"_s;
    QTest::newRow("zero") << u"0"_s << 0 << u"0"_s;
    QTest::newRow("least") << u"0.01"_s << 1 << u"0.01"_s;
    QTest::newRow("above a hundred") << u"100.01"_s << -1 << QString();
    QTest::newRow("negative") << u"-1"_s << -1 << QString();
    // Only two decimals fit in hundredths of a percent, so 1.234 is refused rather than rounded.
    QTest::newRow("three decimals") << u"1.234"_s << -1 << QString();
    QTest::newRow("empty") << u""_s << -1 << QString();
    // A whole part and at least one digit after any dot are required; exponents and full-width
    // digits are refused too.
    QTest::newRow("no whole part") << u".5"_s << -1 << QString();
    QTest::newRow("dangling dot") << u"5."_s << -1 << QString();
    QTest::newRow("exponent") << u"1e2"_s << -1 << QString();
    QTest::newRow("full-width digit") << u"８"_s << -1 << QString();
}

void TestInsurance::rates()
{
    QFETCH(QString, text);
    QFETCH(int, rate);
    QFETCH(QString, shown);
    const std::optional<int> parsed = parseRate(text);
    QCOMPARE(parsed.value_or(-1), rate);
    // rateText is checked only for accepted rates, where it must give the shown text.
    if (parsed)
        QCOMPARE(rateText(*parsed), shown);
}

// Each of the first four rows is broken one way, then a name is blanked and a duplicate appended.
// schemeProblems must name each fault in row order, with the duplicate reported after the blank
// name.
void TestInsurance::badSchemeRowsNamed()
{
    QList<SchemeItem> rows = scheme(202607, u"6821"_s, u"35283"_s);
    // schemeHistory holds every item twice but with different fromMonth, and that gives no
    // problem; only the same item with the same month collides.
    QVERIFY(schemeProblems(schemeHistory()).isEmpty());
    rows[0].personalRate = 10001;
    rows[1].baseFloor = yuan(u"40000"_s);
    rows[2].personalFixed = yuan(u"-3"_s);
    rows[3].fromMonth = 202613;
    // Appends a copy of 工伤保险 with the same fromMonth 202607, giving the duplicate named last.
    rows << rows[4];
    // Row 5, 住房公积金, now has a blank name; its message names no item.
    rows[5].item = u" "_s;
    QCOMPARE(schemeProblems(rows),
             (QStringList{u"“养老保险”的个人比例 100.01% 超出范围：应在 0 到 100% 之间。"_s,
                          u"“医疗保险”的基数下限 ¥40,000.00 高于基数上限 ¥35,283.00。"_s,
                          u"“大病医疗”的个人固定额 -¥3.00 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s,
                          u"“失业保险”的起始月度“202613”不是有效的月度（应如 202607）。"_s, u"项目不能为空。"_s,
                          u"“工伤保险”从 202607 起有两行：同一项目同一起始月度只能有一行。"_s}));
    // baseProblems prefixes each message with the label given. -1 is out of range, the second
    // 202601 row duplicates the first, and 202600 has no valid month; the messages follow the row
    // order.
    QCOMPARE(baseProblems(bases(u"202601=-1 202601=5000 202600=1"_s), u"社保基数"_s),
             (QStringList{u"社保基数 -¥1.00 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s,
                          u"社保基数从 202601 起有两行：同一起始月度只能有一行。"_s,
                          u"社保基数的起始月度“202600”不是有效的月度（应如 202607）。"_s}));
}

// The same GUI-less main and moc include as the identity number tests, for this class.
QTEST_GUILESS_MAIN(TestInsurance)
#include "TestInsurance.moc"
