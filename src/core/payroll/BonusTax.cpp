/*
 * Taxes a year-end bonus on its own by finding its bracket on the monthly table scaled to a year.
 * The dead ranges above each bracket bound are derived once by halving. compare() sets the
 * separate year's tax against WageTax::yearTax on the year with the bonus folded into its month.
 */
#include "core/payroll/BonusTax.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace BonusTax {
namespace {

struct Bracket {
    qint64 monthlyUpToYuan; // a twelfth of the bonus up to this; the last has no bound
    int percent;
    qint64 quickDeductionYuan;
};

constexpr qint64 kNoBound = Money::kCeilingCents;

constexpr Bracket kMonthlyTable[] = {
    {3000, 3, 0},       {12000, 10, 210},   {25000, 20, 1410},  {35000, 25, 2660},
    {55000, 30, 4410},  {80000, 35, 7160},  {kNoBound, 45, 15160},
};

// The highest bonus, in cents, taxed in bracket `b`.
qint64 bracketTopCents(const Bracket& b)
{
    // Monthly bound × 12 × 100 gives cents: 3,000 becomes 3,600,000 cents, a bonus of 36,000.
    return b.monthlyUpToYuan == kNoBound ? Money::kCeilingCents : b.monthlyUpToYuan * 12 * 100;
}

QList<DeadRange> computeDeadRanges()
{
    QList<DeadRange> ranges;
    for (std::size_t i = 0; i + 1 < std::size(kMonthlyTable); ++i) {
        const qint64 bound = bracketTopCents(kMonthlyTable[i]);
        const Money keptAtBound = afterTax(Money::fromCents(bound));
        // Within a bracket what is kept never falls as the bonus rises (the rate is below 100 % and
        // the tax is rounded once), so the last cent keeping less is found by halving.
        qint64 low = bound + 1, high = bracketTopCents(kMonthlyTable[i + 1]);
        while (low < high) {
            // Rounding the middle up makes low = middle always shrink the range, so the loop ends.
            const qint64 middle = low + (high - low + 1) / 2;
            if (afterTax(Money::fromCents(middle)) < keptAtBound)
                low = middle;
            else
                high = middle - 1;
        }
        ranges << DeadRange{Money::fromCents(bound), Money::fromCents(low)};
    }
    return ranges;
}

} // namespace

Money separateTax(Money bonus)
{
    const qint64 cents = Money::checkedItem(bonus.cents(), u"全年一次性奖金"_s).cents();
    if (cents <= 0)
        return {};
    for (const Bracket& b : kMonthlyTable) {
        // Picks the first bracket whose top reaches the bonus; the unbounded last bracket takes
        // everything above. Exactly 36,000 still falls at 3 %, giving 1,080.
        if (cents <= bracketTopCents(b) || b.monthlyUpToYuan == kNoBound) {
            // Hundredths of a cent: below 10^11 × 45, far inside 64 bits.
            const qint64 hundredths = cents * b.percent - b.quickDeductionYuan * 100 * 100;
            // Adding 50 before dividing rounds half up to the cent, and the floor at zero keeps
            // the tax from going negative.
            return Money::fromCents(std::max<qint64>(0, (hundredths + 50) / 100));
        }
    }
    return {};
}

Money afterTax(Money bonus)
{
    return bonus - separateTax(bonus);
}

const QList<DeadRange>& deadRanges()
{
    static const QList<DeadRange> ranges = computeDeadRanges();
    return ranges;
}

std::optional<DeadRangeHit> deadRangeOf(Money bonus)
{
    for (const DeadRange& range : deadRanges())
        if (bonus > range.bound && bonus <= range.upTo)
            return DeadRangeHit{range, afterTax(range.bound) - afterTax(bonus)};
    return std::nullopt;
}

QDate defaultCutOff()
{
    return QDate(2027, 12, 31);
}

bool separateAllowed(const QDate& paid, const QDate& cutOff)
{
    return paid.isValid() && cutOff.isValid() && paid <= cutOff;
}

WageTax::Year withBonusMerged(WageTax::Year year, int bonusMonth, Money bonus)
{
    // Finds the first month at or after bonusMonth; inserting there keeps ascending months in
    // order.
    auto at = std::find_if(year.months.begin(), year.months.end(),
                           [&](const WageTax::PaidMonth& m) { return m.month >= bonusMonth; });
    if (at != year.months.end() && at->month == bonusMonth)
        at->income += bonus;
    else
        year.months.insert(at, WageTax::PaidMonth{bonusMonth, bonus});
    return year;
}

Comparison compare(const WageTax::Year& year, int bonusMonth, Money bonus, bool separateAllowed)
{
    Comparison c;
    c.wagesTax = WageTax::yearTax(year);
    c.bonusTax = separateTax(bonus);
    c.separateYear = c.wagesTax + c.bonusTax;
    c.mergedYear = WageTax::yearTax(withBonusMerged(year, bonusMonth, bonus));
    // Only a strictly cheaper separate total wins. Equal totals, or separate taxation not allowed,
    // pick Merged.
    c.cheaper = separateAllowed && c.separateYear < c.mergedYear ? Method::Separate : Method::Merged;
    return c;
}

} // namespace BonusTax
