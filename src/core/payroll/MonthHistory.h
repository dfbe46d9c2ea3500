#pragma once

#include <QList>

// Payroll rules keep their figures as histories of rows "from a month on": a scheme item, a
// contribution base, a special deduction each hold from their month until a later row replaces
// them. Months are whole numbers yyyymm (202607), so they compare and subtract directly; 月度 text
// ("202607") becomes one with toInt() once it has passed PayrollDb::isMonth.
namespace MonthHistory {

// A month of the payroll's years: 1900 to 2100, January to December.
constexpr bool isMonth(int yyyymm)
{
    const int year = yyyymm / 100, month = yyyymm % 100;
    return year >= 1900 && year <= 2100 && month >= 1 && month <= 12;
}

constexpr int yearOf(int yyyymm) { return yyyymm / 100; }
constexpr int monthOfYear(int yyyymm) { return yyyymm % 100; }

// The row in force in `month`: the one with the latest fromMonth not after it, or nullptr when
// every row starts later. Of two rows from the same month the later in the list wins (the screens
// refuse such pairs; a list read in its stored order then behaves as the last save).
template <typename Row>
const Row* inForce(const QList<Row>& history, int month)
{
    const Row* found = nullptr;
    for (const Row& row : history)
        if (row.fromMonth <= month && (!found || row.fromMonth >= found->fromMonth))
            found = &row;
    return found;
}

} // namespace MonthHistory
