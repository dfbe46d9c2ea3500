#pragma once

#include "core/Money.h"
#include "core/payroll/SpecialDeductions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Wage tax (个人所得税) withheld by cumulative withholding: each month the tax on the year's
// cumulative taxable income, less the tax already withheld this year.
namespace WageTax {

constexpr qint64 kMonthlyAllowanceCents = 500000; // 5,000 yuan a month
constexpr qint64 kYearlyAllowanceCents = 6000000; // 60,000 yuan: the whole year's allowance

// The tax on a year's cumulative taxable income, on the annual table (3 % to 45 %, less the quick
// deduction), in hundredths of a cent so nothing is rounded before the month's figure.
qint64 cumulativeTaxHundredths(Money taxable);

// The year up to and including this month, as the cumulative computation deducts it.
struct Cumulative {
    Money income;     // taxed income: earnings less the four insurances
    Money allowance;  // the basic deduction (累计减除费用)
    Money special;    // the special additional deductions, summed month by month
    Money earlierTax; // tax withheld earlier this year
};

// This month's tax: the tax on income − allowance − special (not below 0), less the earlier tax,
// not below 0, rounded half up to the cent. Sums that do not fit throw AmountOutOfRange.
Money monthTax(const Cumulative& year);

struct YearSoFar {
    Money income;      // this year's income up to and including this month: earnings − the four insurances
    int months = 1;    // months from the first paid month of this year to this month, inclusive
    Money earlierTax;  // the tax of this year's earlier payments
};

// This month's tax with one special deduction a month for every month counted: monthTax() of
// {income, 5,000 × months, monthlySpecial × months, earlierTax}.
Money monthTax(const YearSoFar& year, Money monthlySpecial);

// The basic deduction for `months` months counted: 5,000 each, or with the yearly allowance (the
// 60,000 rule) the whole 60,000 from January on.
Money basicAllowance(int months, bool yearlyAllowance);

// ---- Starting mid-year ----
// What was withheld elsewhere before the program took over the year (期初累计): figures through
// `throughMonth`, counted for `months` months. The program's own payments of this year start after it.
struct Opening {
    int throughMonth = 0;  // yyyymm of the last month covered; 0: no opening figures
    int months = 0;        // months counted for the basic deduction
    Money earnings;        // cumulative income (累计收入额)
    std::array<Money, 4> insurance{}; // 养老金, 失业金, 医保金, 公积金, as the salary items
    SpecialDeductions::ByCategory special{};
    Money tax;             // tax already withheld

    bool present() const { return throughMonth != 0; }
    Money taxedIncome() const; // earnings less the four insurances
};

// What is wrong with opening figures, each message naming the field: a month that is not a month,
// more months counted than the year has had by then, a figure negative or beyond the ceiling of one
// amount. Empty for none (throughMonth 0).
QStringList openingProblems(const Opening& opening);

// The program's own payments of this year up to and including the month being computed.
struct SoFar {
    int firstMonth = 0; // yyyymm of the first of them (the month itself when it is the first)
    Money income;       // their taxed income, this month's included
    Money earlierTax;   // the tax of all of them but this month's
};

// Months counted for the basic deduction in `month`: with opening figures, their months plus the
// months since throughMonth; otherwise the months from the first paid month, inclusive.
int monthsCounted(int month, int firstMonth, const Opening& opening);

// The cumulative figures of `month` (yyyymm): opening figures and the program's payments so far;
// special deductions summed month by month from the first month the program counts (the opening
// brings its own before that); the allowance by monthsCounted(), or 60,000 under the yearly rule.
Cumulative cumulativeFor(int month, const SoFar& soFar, const QList<SpecialDeductions::Declaration>& declarations,
                         const Opening& opening = {}, bool yearlyAllowance = false);

// ---- A year month by month ----
struct PaidMonth {
    int month = 0; // yyyymm
    Money income;  // the month's taxed income, all its payments: earnings less the four insurances
};

struct Year {
    Opening opening;
    bool yearlyAllowance = false;
    QList<SpecialDeductions::Declaration> declarations;
    QList<PaidMonth> months; // one year, ascending, after any opening figures
};

struct MonthResult {
    int month = 0;
    Cumulative cumulative;
    Money tax;
};

// Each paid month's tax by cumulative withholding, as the month runs would withhold it.
QList<MonthResult> withholdYear(const Year& year);
// The tax withheld over the year: the opening's and every month's.
Money yearTax(const Year& year);

// ---- The 60,000 rule ----
// Last year at this company, for the yearly allowance: in which months it paid the employee and
// declared the wage tax (a month with no tax due counts), and the year's wage income before any
// deduction: the months' 应发合计 and the year-end bonuses, which are wage income too.
struct LastYear {
    std::array<bool, 12> declared{}; // January to December
    Money grossWages;                // the year's 应发合计
    Money bonuses;                   // 全年一次性奖金 paid that year
};

struct Eligibility {
    bool eligible = false;
    QString reason; // why not, for the proposal list; empty when eligible
};

// Eligible when every month of last year was paid and declared here and the wage income is not
// above 60,000 yuan.
Eligibility yearlyAllowanceEligibility(const LastYear& lastYear);

} // namespace WageTax
