// Cumulative withholding beyond one figure a month: special deductions by category and month, the
// 60,000 rule over a year, a year begun elsewhere (opening figures), and who is eligible for the rule.
// Every tax is worked by hand on the annual table: 3 % up to 36,000; 10 % less 2,520 up to 144,000.
#include "core/payroll/WageTax.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace WageTax;
using SpecialDeductions::Category;
using SpecialDeductions::Declaration;

Q_DECLARE_METATYPE(QList<Declaration>)
Q_DECLARE_METATYPE(QList<PaidMonth>)

namespace {

Money yuan(const QString& text)
{
    return *Money::parse(text);
}

// Paid months from `first` to `last` of 2026, each with the same taxed income.
QList<PaidMonth> months(int first, int last, const QString& income)
{
    QList<PaidMonth> result;
    for (int m = first; m <= last; ++m)
        result << PaidMonth{202600 + m, yuan(income)};
    return result;
}

QStringList taxes(const Year& year)
{
    QStringList result;
    for (const MonthResult& r : withholdYear(year))
        result << r.tax.toString();
    return result;
}

QStringList texts(const SpecialDeductions::ByCategory& amounts)
{
    QStringList result;
    for (const Money& m : amounts)
        result << m.toString();
    return result;
}

} // namespace

class TestWageTax : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void specialByMonth_data();
    void specialByMonth();
    void carryOver();
    void year_data();
    void year();
    void midYearOpening();
    void eligibility_data();
    void eligibility();
    void oneFigureAMonthAsBefore();
};

void TestWageTax::specialByMonth_data()
{
    QTest::addColumn<QList<Declaration>>("declarations");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("month");
    QTest::addColumn<QStringList>("byCategory"); // 子女教育 … 个人养老金
    const QList<Declaration> declared{
        {Category::ChildEducation, 202606, yuan(u"2000"_s)}, // declared in June
        {Category::ElderlySupport, 202501, yuan(u"3000"_s)}, // from last year, in force all year
        {Category::HousingRent, 202601, yuan(u"1500"_s)},
        {Category::HousingRent, 202604, yuan(u"0"_s)}, // ended when a flat was bought
        {Category::HousingLoanInterest, 202604, yuan(u"1000"_s)},
    };
    const QString z = u"0.00"_s;
    // January to May: no 子女教育; 赡养老人 5 × 3,000; rent 3 × 1,500; interest April and May.
    QTest::newRow("before the declaration") << declared << 202601 << 202605
                                            << QStringList{z, z, u"2000.00"_s, u"4500.00"_s, u"15000.00"_s, z, z};
    QTest::newRow("the month declared") << declared << 202601 << 202606
                                        << QStringList{u"2000.00"_s, z, u"3000.00"_s, u"4500.00"_s, u"18000.00"_s, z, z};
    // Hired in May: only May and June count.
    QTest::newRow("from the first month counted")
        << declared << 202605 << 202606 << QStringList{u"2000.00"_s, z, u"2000.00"_s, z, u"6000.00"_s, z, z};
    QTest::newRow("first after month") << declared << 202607 << 202606 << QStringList{z, z, z, z, z, z, z};
}

void TestWageTax::specialByMonth()
{
    QFETCH(QList<Declaration>, declarations);
    QFETCH(int, first);
    QFETCH(int, month);
    QFETCH(QStringList, byCategory);
    QCOMPARE(texts(SpecialDeductions::cumulative(declarations, first, month)), byCategory);
}

void TestWageTax::carryOver()
{
    // The single figure of 1,500 a month becomes 子女教育 from January 2026: March counts 4,500.
    const std::optional<Declaration> d = SpecialDeductions::carriedOver(yuan(u"1500"_s), 2026, Category::ChildEducation);
    QVERIFY(d);
    QCOMPARE(d->fromMonth, 202601);
    QCOMPARE(d->category, Category::ChildEducation);
    QCOMPARE(SpecialDeductions::total(SpecialDeductions::cumulative({*d}, 202601, 202603)).toString(), u"4500.00"_s);
    QVERIFY(!SpecialDeductions::carriedOver(Money(), 2026, Category::ChildEducation));
    QCOMPARE(SpecialDeductions::categoryName(Category::InfantCare), u"3岁以下婴幼儿照护"_s);
    QCOMPARE(SpecialDeductions::categoryFromName(u"赡养老人"_s), Category::ElderlySupport);
    QVERIFY(!SpecialDeductions::categoryFromName(u"大病医疗"_s));
    QCOMPARE(SpecialDeductions::problems({{Category::HousingRent, 202601, yuan(u"-1"_s)},
                                          {Category::HousingRent, 202601, yuan(u"1500"_s)},
                                          {Category::ChildEducation, 2026, yuan(u"1"_s)}}),
             (QStringList{u"“住房租金”的每月金额 -¥1.00 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s,
                          u"“住房租金”从 202601 起有两行：同一类别同一起始月度只能有一行。"_s,
                          u"“子女教育”的起始月度“2026”不是有效的月度（应如 202607）。"_s}));
}

void TestWageTax::year_data()
{
    QTest::addColumn<QList<PaidMonth>>("paid");
    QTest::addColumn<QList<Declaration>>("declarations");
    QTest::addColumn<bool>("yearlyAllowance");
    QTest::addColumn<QStringList>("taxes");
    QTest::addColumn<QString>("total");
    const QList<Declaration> juneChild{{Category::ChildEducation, 202606, yuan(u"2000"_s)}};
    // 20,000 a month. Jan 15,000 taxable → 450; Feb 30,000 → 900, 450; Mar 45,000 → 10 % − 2,520 =
    // 1,980, 1,080; Apr 60,000 → 3,480, 1,500; May 75,000 → 4,980, 1,500. June: 120,000 − 30,000 −
    // 2,000 (June's alone) = 88,000 → 6,280, 1,300. (Were June's declaration counted for every month:
    // 78,000 → 5,280 and June only 300.)
    QTest::newRow("deduction declared in June")
        << months(1, 6, u"20000"_s) << juneChild << false
        << QStringList{u"450.00"_s, u"450.00"_s, u"1080.00"_s, u"1500.00"_s, u"1500.00"_s, u"1300.00"_s}
        << u"6280.00"_s;
    // 7,000 a month with 5,000 a month allowed: 2,000 taxable a month, 60.00 each.
    QTest::newRow("7,000 a month, monthly allowance")
        << months(1, 12, u"7000"_s) << QList<Declaration>{} << false << QStringList(12, u"60.00"_s) << u"720.00"_s;
    // The 60,000 rule: nothing until September's 63,000 passes it: 3,000 → 90; Oct 10,000 → 300, 210;
    // Nov 17,000 → 510, 210; Dec 24,000 → 720, 210. The year's total is the same, paid later.
    QTest::newRow("7,000 a month, 60,000 rule")
        << months(1, 12, u"7000"_s) << QList<Declaration>{} << true
        << (QStringList(8, u"0.00"_s) << u"90.00"_s << u"210.00"_s << u"210.00"_s << u"210.00"_s) << u"720.00"_s;
    // Under the rule with 子女教育 2,000 from January: December 84,000 − 60,000 − 24,000 = 0.
    QTest::newRow("60,000 rule and a deduction")
        << months(1, 12, u"7000"_s) << QList<Declaration>{{Category::ChildEducation, 202601, yuan(u"2000"_s)}}
        << true << QStringList(12, u"0.00"_s) << u"0.00"_s;
    // A bonus-sized month under the rule: January 70,000 − 60,000 = 10,000 → 300 at once.
    QTest::newRow("60,000 rule passed in January")
        << QList<PaidMonth>{{202601, yuan(u"70000"_s)}, {202602, yuan(u"1000"_s)}} << QList<Declaration>{} << true
        << QStringList{u"300.00"_s, u"30.00"_s} << u"330.00"_s;
    // Hired in April at 9,000; the declaration of 1,000 from January counts from April only: April
    // 9,000 − 5,000 − 1,000 = 3,000 → 90; May 18,000 − 10,000 − 2,000 = 6,000 → 180, less 90 = 90.
    QTest::newRow("hired in April")
        << months(4, 5, u"9000"_s) << QList<Declaration>{{Category::ElderlySupport, 202601, yuan(u"1000"_s)}} << false
        << QStringList{u"90.00"_s, u"90.00"_s} << u"180.00"_s;
}

void TestWageTax::year()
{
    QFETCH(QList<PaidMonth>, paid);
    QFETCH(QList<Declaration>, declarations);
    QFETCH(bool, yearlyAllowance);
    QFETCH(QStringList, taxes);
    QFETCH(QString, total);
    Year y;
    y.months = paid;
    y.declarations = declarations;
    y.yearlyAllowance = yearlyAllowance;
    QCOMPARE(::taxes(y), taxes);
    QCOMPARE(yearTax(y).toString(), total);
}

void TestWageTax::midYearOpening()
{
    // January to June withheld elsewhere: 10,000 earned a month, 1,750 insurance (养老 800, 失业 50,
    // 医保 200, 公积金 700), 子女教育 2,000 a month. June's cumulative taxable: 60,000 − 10,500 −
    // 30,000 − 12,000 = 7,500 → 225.00 withheld.
    Year y;
    y.opening.throughMonth = 202606;
    y.opening.months = 6;
    y.opening.earnings = yuan(u"60000"_s);
    y.opening.insurance = {yuan(u"4800"_s), yuan(u"300"_s), yuan(u"1200"_s), yuan(u"4200"_s)};
    y.opening.special[std::size_t(Category::ChildEducation)] = yuan(u"12000"_s);
    y.opening.tax = yuan(u"225"_s);
    QVERIFY(openingProblems(y.opening).isEmpty());
    // The declaration from January must not count January to June twice.
    y.declarations = {{Category::ChildEducation, 202601, yuan(u"2000"_s)}};
    y.months = months(7, 12, u"8250"_s);
    // July: 49,500 + 8,250 − 35,000 − 14,000 = 8,750 → 262.50, less 225 = 37.50; each later month adds
    // 8,250 − 5,000 − 2,000 = 1,250 taxable, 37.50 tax; December 15,000 → 450 for the year.
    const QList<MonthResult> result = withholdYear(y);
    QCOMPARE(taxes(y), QStringList(6, u"37.50"_s));
    QCOMPARE(result.first().cumulative.allowance.toString(), u"35000.00"_s);
    QCOMPARE(result.first().cumulative.special.toString(), u"14000.00"_s);
    QCOMPARE(result.first().cumulative.income.toString(), u"57750.00"_s);
    QCOMPARE(result.first().cumulative.earlierTax.toString(), u"225.00"_s);
    QCOMPARE(yearTax(y).toString(), u"450.00"_s);

    // Hired in March (four months counted by June) and first paid here in September: September counts
    // 4 + 3 = 7 months and the deduction of July to September: 49,500 + 8,250 − 35,000 − 12,000 − 6,000
    // = 4,750 → 142.50, less 225: nothing.
    y.opening.months = 4;
    y.months = months(9, 9, u"8250"_s);
    const MonthResult september = withholdYear(y).first();
    QCOMPARE(september.cumulative.allowance.toString(), u"35000.00"_s);
    QCOMPARE(september.cumulative.special.toString(), u"18000.00"_s);
    QCOMPARE(september.tax.toString(), u"0.00"_s);

    // The month run's one call: the payments so far and the month.
    const Cumulative c = cumulativeFor(202607, SoFar{202607, yuan(u"8250"_s), Money()}, y.declarations, y.opening);
    QCOMPARE(c.allowance.toString(), u"25000.00"_s);
    QCOMPARE(c.special.toString(), u"14000.00"_s);

    Opening bad = y.opening;
    bad.months = 7;
    bad.tax = yuan(u"-1"_s);
    bad.special[std::size_t(Category::HousingRent)] = Money::fromCents(Money::kCeilingCents + 1);
    QCOMPARE(openingProblems(bad),
             (QStringList{u"期初累计的已计月份数 7 不对：截至 202606 最多 6 个月。"_s,
                          u"期初累计的累计住房租金 ¥1,000,000,000.01 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s,
                          u"期初累计的累计已扣税额 -¥1.00 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s}));
    bad.throughMonth = 202613;
    QCOMPARE(openingProblems(bad).first(), u"期初累计的截至月度“202613”不是有效的月度（应如 202606）。"_s);
}

void TestWageTax::eligibility_data()
{
    QTest::addColumn<int>("monthsDeclared"); // January to this month
    QTest::addColumn<QString>("wages");
    QTest::addColumn<QString>("bonuses");
    QTest::addColumn<QString>("reason"); // empty: eligible
    QTest::newRow("exactly 60,000") << 12 << u"60000"_s << u"0"_s << QString();
    QTest::newRow("a month with no tax still counts") << 12 << u"4000"_s << u"0"_s << QString();
    QTest::newRow("a cent above") << 12 << u"60000.01"_s << u"0"_s
                                  << u"上年工资薪金收入 ¥60,000.01 超过 ¥60,000.00"_s;
    QTest::newRow("the bonus is wage income") << 12 << u"55000"_s << u"6000"_s
                                              << u"上年工资薪金收入 ¥61,000.00 超过 ¥60,000.00"_s;
    QTest::newRow("not paid last November and December")
        << 10 << u"70000"_s << u"0"_s
        << u"上年11月、12月未在本单位发放工资并申报个税；上年工资薪金收入 ¥70,000.00 超过 ¥60,000.00"_s;
}

void TestWageTax::eligibility()
{
    QFETCH(int, monthsDeclared);
    QFETCH(QString, wages);
    QFETCH(QString, bonuses);
    QFETCH(QString, reason);
    LastYear last;
    for (int m = 0; m < monthsDeclared; ++m)
        last.declared[std::size_t(m)] = true;
    last.grossWages = yuan(wages);
    last.bonuses = yuan(bonuses);
    const Eligibility e = yearlyAllowanceEligibility(last);
    QCOMPARE(e.eligible, reason.isEmpty());
    QCOMPARE(e.reason, reason);
}

void TestWageTax::oneFigureAMonthAsBefore()
{
    // The entry point of one special figure a month equals the cumulative one with that figure times
    // the months: 3 months of 10,000 with 2,000 a month: 30,000 − 15,000 − 6,000 = 9,000 → 270, less
    // 180 withheld = 90.
    const Money before = monthTax(YearSoFar{yuan(u"30000"_s), 3, yuan(u"180"_s)}, yuan(u"2000"_s));
    const Money now = monthTax(Cumulative{yuan(u"30000"_s), basicAllowance(3, false), yuan(u"6000"_s), yuan(u"180"_s)});
    QCOMPARE(before.toString(), u"90.00"_s);
    QCOMPARE(now, before);
    // Sums past 64 bits are refused, not wrapped.
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange,
                             monthTax(YearSoFar{yuan(u"1"_s), 12, Money()}, Money::fromCents(INT64_MAX / 4)));
    QVERIFY_THROWS_EXCEPTION(AmountOutOfRange,
                             monthTax(Cumulative{Money::fromCents(INT64_MAX / 2), Money(), Money(), Money()}));
}

QTEST_GUILESS_MAIN(TestWageTax)
#include "TestWageTax.moc"
