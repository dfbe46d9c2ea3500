#pragma once

#include <QDateTime>
#include <QString>

// 代发工资清单: for the banks' payroll services, one worksheet per bank named after it, one row per
// account (姓名, 银行帐号 as text, 金额: the net pay of the account's payments in the month) and a
// 合计 row; payments without a bank or an account on a worksheet 未填银行, so nobody is forgotten.
namespace BankListExport {

// Throws Workbook::ExportError or conn::DbError.
void write(const QString& month, const QString& path);
QString baseName(const QString& month);

// A worksheet name a spreadsheet program accepts: at most 31 characters, none of : \ / ? * [ ].
QString sheetName(const QString& text);

} // namespace BankListExport
