#pragma once

#include "core/Money.h"
#include "core/payroll/WageTax.h"

#include <QDate>
#include <QList>

#include <optional>

// The year-end bonus (全年一次性奖金): taxed on its own (单独计税) on the monthly table found by a
// twelfth of the amount, or merged into the month's wages (并入综合所得) through the cumulative
// computation; whichever costs the employee less, while taxing it on its own is allowed.
namespace BonusTax {

enum class Method { Separate, Merged }; // 单独计税, 并入综合所得

// 单独计税: the amount ÷ 12 finds the rate on the monthly table (3 % up to 3,000; 10 % up to 12,000,
// quick deduction 210; 20 % up to 25,000, 1,410; 25 % up to 35,000, 2,660; 30 % up to 55,000, 4,410;
// 35 % up to 80,000, 7,160; 45 % above, 15,160); tax = amount × rate − quick deduction, rounded half
// up to the cent once. 0 for an amount of 0 or less; AmountOutOfRange beyond the ceiling of one amount.
Money separateTax(Money bonus);

// What the employee keeps of a separately taxed bonus.
Money afterTax(Money bonus);

// A range just above a bracket's upper bound where a higher bonus keeps less after separate tax
// than a bonus of exactly the bound: from `bound` (excluded) up to and including `upTo`, the last
// cent that still keeps less. A bonus of upTo + 0.01 keeps exactly as much as the bound.
struct DeadRange {
    Money bound; // 36,000, 144,000, 300,000, 420,000, 660,000 or 960,000
    Money upTo;
};

// The six ranges, computed to the cent from the table.
const QList<DeadRange>& deadRanges();

struct DeadRangeHit {
    DeadRange range;
    Money lowerKeepsMore; // what a bonus of exactly the bound keeps more than this one
};
// The range `bonus` lies in, and by how much the bound would leave the employee more; none outside.
std::optional<DeadRangeHit> deadRangeOf(Money bonus);

// Separate taxation is allowed for bonuses paid up to a cut-off date (a setting); after it only
// merging is offered.
QDate defaultCutOff(); // 2027-12-31
bool separateAllowed(const QDate& paid, const QDate& cutOff = defaultCutOff());

// The year's tax of one employee both ways. `year` holds the year's paid months (with what is known
// or expected of them) without the bonus; the bonus is paid in `bonusMonth` (yyyymm).
struct Comparison {
    Money wagesTax;     // the year's tax on the wages alone
    Money bonusTax;     // the separate tax on the bonus
    Money separateYear; // wagesTax + bonusTax
    Money mergedYear;   // the year's tax with the bonus added to the income of bonusMonth
    Method cheaper = Method::Merged; // the lower; merged when equal or when separate is not allowed
};
Comparison compare(const WageTax::Year& year, int bonusMonth, Money bonus, bool separateAllowed);

// `year` with the bonus added to the income of `bonusMonth` (a paid month of its own when it held
// no wages), as merging puts it into the cumulative computation.
WageTax::Year withBonusMerged(WageTax::Year year, int bonusMonth, Money bonus);

} // namespace BonusTax
