#include "core/payroll/WageTax.h"

namespace WageTax {
namespace {

struct Bracket {
    qint64 upToYuan; // the bracket's upper bound; the last has none
    int percent;
    qint64 quickDeductionYuan;
};

constexpr Bracket kBrackets[] = {
    {36000, 3, 0},          {144000, 10, 2520},     {300000, 20, 16920},      {420000, 25, 31920},
    {660000, 30, 52920},    {960000, 35, 85920},    {INT64_MAX / 100, 45, 181920},
};

} // namespace

qint64 cumulativeTaxHundredths(Money taxable)
{
    const qint64 cents = taxable.cents();
    if (cents <= 0)
        return 0;
    for (const Bracket& b : kBrackets)
        if (cents <= b.upToYuan * 100)
            return cents * b.percent - b.quickDeductionYuan * 100 * 100;
    return 0; // unreachable: the last bracket has no bound
}

Money monthTax(const YearSoFar& year, Money monthlySpecial)
{
    const qint64 allowances = qint64(year.months) * (kMonthlyAllowanceCents + monthlySpecial.cents());
    const Money taxable = Money::fromCents(std::max<qint64>(0, year.income.cents() - allowances));
    const qint64 due = cumulativeTaxHundredths(taxable) - year.earlierTax.cents() * 100;
    if (due <= 0)
        return {};
    return Money::fromCents((due + 50) / 100); // half up
}

} // namespace WageTax
