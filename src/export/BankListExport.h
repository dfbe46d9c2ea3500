#pragma once

#include <QDateTime>
#include <QString>

// 代发工资清单: for the banks' payroll services, one worksheet per bank named after it, one row per
// account (序号, 姓名, 银行帐号 as text, 金额: the net pay of the account's payments in the month)
// and a 合计 row; payments without a bank or an account on a worksheet 未填银行, so nobody is
// forgotten. An account whose month comes to zero or less cannot be paid: it goes to a worksheet
// 待处理 (姓名, 银行帐号, 金额, 原因) and into no bank's total. The sheets are made from
// xlt/dfqd.xltx; a bank whose upload layout lies in the home's xlt/bank/ as a template named after
// it (中国工商银行.xltx) gets its sheet from that template.
namespace BankListExport {

struct Result {
    int accounts = 0;  // rows on the banks' sheets
    int unfilled = 0;  // rows on 未填银行
    int setAside = 0;  // rows on 待处理
    int bonuses = 0;   // year-end bonuses of the month, paid with the wages after their tax
};

// Throws Workbook::ExportError or conn::DbError.
Result write(const QString& month, const QString& path, const QDateTime& now = QDateTime::currentDateTime());
QString baseName(const QString& month);
// What the operator is told about the year-end bonuses the accounts include; empty when none.
QString bonusNotice(const Result& result);
// What the operator is told about the rows set aside; empty when there are none.
QString setAsideNotice(const Result& result);

} // namespace BankListExport
