#pragma once

#include "core/payroll/PayrollDb.h"

#include <QDateTime>
#include <QString>

// The payroll as workbooks made from templates: a month's payments (gzff.xltx), every standing
// salary record (dagz.xltx) and the yearly summary (ndhz.xltx). Amounts are number cells, texts
// such as account numbers stay text. Each throws Workbook::ExportError or conn::DbError.
namespace PayrollExport {

void writeMonth(const QString& month, const QString& path, const QDateTime& now);
void writeSalaryRecords(const QString& path, const QDateTime& now);
// The summary as shown: a heading row (单位, 姓名 when by employee, then the months), one row per
// unit (or unit and name), empty cells where nothing was paid.
void writeSummary(const PayrollDb::YearSummary& summary, const QString& year, const QString& path,
                  const QDateTime& now);

QString monthBaseName(const QString& month);
QString salaryRecordsBaseName();
QString summaryBaseName(const QString& year, bool byEmployee);

} // namespace PayrollExport
