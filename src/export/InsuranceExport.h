#pragma once

#include "core/payroll/InsuranceDb.h"

#include <QDateTime>
#include <QString>

// Social insurance and housing fund as workbooks made from templates: a month's 社保公积金明细
// (sbmx.xltx) and a year's 人工成本 (rgcb.xltx). The heading row is written from the items (or
// months) present; amounts are number cells; a 合计 row closes each list. Each throws
// Workbook::ExportError or conn::DbError.
namespace InsuranceExport {

// 姓名, 单位, 部门, 社保基数, 公积金基数, each item's 个人 and 单位, 个人合计, 单位合计.
QStringList monthDetailHeadings(const InsuranceDb::MonthDetail& detail);
void writeMonthDetail(const InsuranceDb::MonthDetail& detail, const QString& month, const QString& path,
                      const QDateTime& now);
// 单位, the months, 全年合计; cells are 应发合计 plus the employer's shares.
QStringList labourCostHeadings(const InsuranceDb::LabourCost& cost);
void writeLabourCost(const InsuranceDb::LabourCost& cost, const QString& year, const QString& path,
                     const QDateTime& now);

QString monthDetailBaseName(const QString& month);
QString labourCostBaseName(const QString& year);

} // namespace InsuranceExport
