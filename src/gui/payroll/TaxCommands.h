#pragma once

#include <QString>

class QWidget;

// The wage tax's commands of the salary browser's 个税 menu.
namespace TaxCommands {

// 重算本月个税: shows what would change (each payment's 代扣税 old → new and the month's total
// difference) and, when the operator agrees, writes it in one transaction. True when something was
// written (the list's net pay changed).
bool recomputeMonthTax(QWidget* parent, const QString& month);

// 个税申报: the month's filing workbook (or that of the bonuses taxed on their own), opened when
// done; the employees whose identity number failed are named.
void exportFiling(QWidget* parent, const QString& month, bool bonuses, QWidget* busyPanel);

// Before January's first run withholding tax: when last year makes employees eligible for the
// 60,000 allowance and nobody is confirmed for the year yet, asks whether to check them now and
// opens 六万元减除 when the clerk agrees. The run goes on either way.
void offerYearlyAllowance(QWidget* parent, const QString& recorder, const QString& month);

} // namespace TaxCommands
