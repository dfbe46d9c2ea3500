#pragma once

#include "core/Money.h"

// Wage tax (个人所得税) withheld by cumulative withholding: each month the tax on the year's
// cumulative taxable income, less the tax already withheld this year.
namespace WageTax {

constexpr qint64 kMonthlyAllowanceCents = 500000; // 5,000 yuan a month

// The tax on a year's cumulative taxable income, on the annual table (3 % to 45 %, less the quick
// deduction), in hundredths of a cent so nothing is rounded before the month's figure.
qint64 cumulativeTaxHundredths(Money taxable);

struct YearSoFar {
    Money income;      // this year's income up to and including this month: earnings − the four insurances
    int months = 1;    // months from the first paid month of this year to this month, inclusive
    Money earlierTax;  // the tax of this year's earlier payments
};

// This month's tax: the cumulative tax less the earlier tax, not below 0, rounded half up to the
// cent. `monthlySpecial` is the employee's special additional deduction (专项附加扣除) a month.
Money monthTax(const YearSoFar& year, Money monthlySpecial);

} // namespace WageTax
