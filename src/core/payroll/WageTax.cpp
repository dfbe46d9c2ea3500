/*
 * Computes wage tax by cumulative withholding. The annual bracket table turns a year's cumulative
 * taxable income into tax in hundredths of a cent, monthTax subtracts the tax withheld earlier and
 * rounds to the cent, and cumulativeFor builds the year's income, basic deduction and special
 * deductions from the opening figures and the program's own payments. withholdYear runs this month
 * by month, adding each month's tax to the earlier tax of the next, so months must come in
 * ascending order. It also checks opening figures and judges eligibility for the 60,000 rule.
 */
#include "core/payroll/WageTax.h"

#include "core/payroll/MonthHistory.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace WageTax {
namespace {

struct Bracket {
    qint64 upToYuan; // the bracket's upper bound; the last has none
    int percent;
    qint64 quickDeductionYuan;
};

// Bounds and quick deductions are whole yuan; the last bound keeps upToYuan * 100 from overflowing
// while still covering any positive cents.
constexpr Bracket kBrackets[] = {
    {36000, 3, 0},          {144000, 10, 2520},     {300000, 20, 16920},      {420000, 25, 31920},
    {660000, 30, 52920},    {960000, 35, 85920},    {INT64_MAX / 100, 45, 181920},
};

[[noreturn]] void outOfRange()
{
    throw AmountOutOfRange(u"个税的累计金额超出可以计算的范围，请检查各项金额（每项不能超过 ¥1,000,000,000.00）。"_s);
}

// Every scaling of cents goes through here, so an overflow throws AmountOutOfRange instead of
// wrapping.
qint64 times(qint64 a, qint64 b)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        outOfRange();
    return product;
}

} // namespace

qint64 cumulativeTaxHundredths(Money taxable)
{
    const qint64 cents = taxable.cents();
    if (cents <= 0)
        return 0;
    for (const Bracket& b : kBrackets)
        if (cents <= b.upToYuan * 100)
            return times(cents, b.percent) - b.quickDeductionYuan * 100 * 100;
    return 0; // unreachable: the last bracket has no bound
}

Money monthTax(const Cumulative& year)
{
    const Money taxable = year.income - year.allowance - year.special;
    // The earlier tax is scaled to hundredths so the subtraction is exact and rounding happens
    // only once.
    const qint64 due = cumulativeTaxHundredths(taxable) - times(year.earlierTax.cents(), 100);
    if (due <= 0)
        return {};
    // due is positive here, so adding 50 before dividing rounds half up: 24,850 hundredths becomes
    // 249 cents.
    return Money::fromCents((due + 50) / 100); // half up
}

Money monthTax(const YearSoFar& year, Money monthlySpecial)
{
    return monthTax(Cumulative{year.income, basicAllowance(year.months, false),
                               Money::fromCents(times(monthlySpecial.cents(), year.months)), year.earlierTax});
}

Money basicAllowance(int months, bool yearlyAllowance)
{
    if (yearlyAllowance)
        return Money::fromCents(kYearlyAllowanceCents);
    // A negative month count is clamped to no allowance. Under the yearly rule the count is
    // ignored.
    return Money::fromCents(kMonthlyAllowanceCents * std::max(0, months));
}

Money Opening::taxedIncome() const
{
    Money income = earnings;
    for (const Money& item : insurance)
        income -= item;
    return income;
}

QStringList openingProblems(const Opening& opening)
{
    QStringList problems;
    if (!opening.present())
        return problems;
    // The month count is checked only against a valid throughMonth, because monthOfYear needs a
    // real month.
    if (!MonthHistory::isMonth(opening.throughMonth))
        problems << u"期初累计的截至月度“%1”不是有效的月度（应如 202606）。"_s.arg(opening.throughMonth);
    else if (opening.months < 0 || opening.months > MonthHistory::monthOfYear(opening.throughMonth))
        problems << u"期初累计的已计月份数 %1 不对：截至 %2 最多 %3 个月。"_s.arg(opening.months)
                        .arg(opening.throughMonth)
                        .arg(MonthHistory::monthOfYear(opening.throughMonth));
    QList<std::pair<QString, Money>> figures{{u"累计收入额"_s, opening.earnings},
                                              {u"累计养老金"_s, opening.insurance[0]},
                                              {u"累计失业金"_s, opening.insurance[1]},
                                              {u"累计医保金"_s, opening.insurance[2]},
                                              {u"累计公积金"_s, opening.insurance[3]}};
    for (int c = 0; c < SpecialDeductions::kCategories; ++c)
        figures.append({u"累计"_s + SpecialDeductions::categoryName(SpecialDeductions::Category(c)),
                        opening.special[std::size_t(c)]});
    figures.append({u"累计已扣税额"_s, opening.tax});
    for (const auto& [field, amount] : figures)
        if (amount.cents() < 0 || !amount.withinCeiling())
            problems << u"期初累计的%1 %2 超出范围：不能为负数，也不能超过 ¥1,000,000,000.00。"_s.arg(
                            field, amount.toCurrency());
    return problems;
}

int monthsCounted(int month, int firstMonth, const Opening& opening)
{
    const int m = MonthHistory::monthOfYear(month);
    if (opening.present())
        return opening.months + m - MonthHistory::monthOfYear(opening.throughMonth);
    return m - MonthHistory::monthOfYear(firstMonth != 0 ? firstMonth : month) + 1;
}

Cumulative cumulativeFor(int month, const SoFar& soFar, const QList<SpecialDeductions::Declaration>& declarations,
                         const Opening& opening, bool yearlyAllowance)
{
    // Declarations count only from the month after the opening figures, whose own special sums
    // cover the months before, so no month is deducted twice.
    const int firstCounted = opening.present() ? opening.throughMonth + 1
                                               : (soFar.firstMonth != 0 ? soFar.firstMonth : month);
    Cumulative c;
    c.income = opening.taxedIncome() + soFar.income;
    c.allowance = basicAllowance(monthsCounted(month, soFar.firstMonth, opening), yearlyAllowance);
    c.special = SpecialDeductions::total(opening.special) +
                SpecialDeductions::total(SpecialDeductions::cumulative(declarations, firstCounted, month));
    c.earlierTax = opening.tax + soFar.earlierTax;
    return c;
}

QList<MonthResult> withholdYear(const Year& year)
{
    QList<MonthResult> result;
    SoFar soFar;
    for (const PaidMonth& paid : year.months) {
        // The month's tax joins earlierTax only after it is computed, so each month subtracts just
        // the months before it.
        if (soFar.firstMonth == 0)
            soFar.firstMonth = paid.month;
        soFar.income += paid.income;
        MonthResult r;
        r.month = paid.month;
        r.cumulative = cumulativeFor(paid.month, soFar, year.declarations, year.opening, year.yearlyAllowance);
        r.tax = monthTax(r.cumulative);
        soFar.earlierTax += r.tax;
        result << r;
    }
    return result;
}

Money yearTax(const Year& year)
{
    Money total = year.opening.tax;
    for (const MonthResult& r : withholdYear(year))
        total += r.tax;
    return total;
}

Eligibility yearlyAllowanceEligibility(const LastYear& lastYear)
{
    QStringList missing;
    for (int m = 0; m < 12; ++m)
        if (!lastYear.declared[std::size_t(m)])
            missing << u"%1月"_s.arg(m + 1);
    QStringList reasons;
    if (!missing.isEmpty())
        reasons << u"上年%1未在本单位发放工资并申报个税"_s.arg(missing.join(u'、'));
    const Money income = lastYear.grossWages + lastYear.bonuses;
    // Compared in cents, so income of exactly 60,000.00 still qualifies.
    if (income.cents() > kYearlyAllowanceCents)
        reasons << u"上年工资薪金收入 %1 超过 ¥60,000.00"_s.arg(income.toCurrency());
    return {reasons.isEmpty(), reasons.join(u"；"_s)};
}

} // namespace WageTax
