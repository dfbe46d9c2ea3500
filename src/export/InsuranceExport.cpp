/*
 * Writes two workbooks from templates: the month's detail from sbmx.xltx and the year's labour
 * cost from rgcb.xltx. Each gets the company name and export time, headings built from the data on
 * row 3, and one data row per entry from row 4 down. A totals row comes last. Each export is then
 * recorded in the audit log with its count of people or units.
 */
#include "export/InsuranceExport.h"

#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"
#include "export/WorkbookTemplate.h"

using namespace Qt::StringLiterals;

namespace InsuranceExport {
namespace {

constexpr int kHeadingRow = 3;
constexpr int kFirstRow = 4;

std::unique_ptr<Workbook::WorkbookTemplate> openTemplate(const QString& name, const QDateTime& now)
{
    auto sheet = Workbook::WorkbookTemplate::open(name);
    sheet->setPlaceholder(u"{公司名称}"_s, OrganisationDb::companyName());
    sheet->setPlaceholder(u"{导出时间}"_s, now.toString(u"yyyy-MM-dd hh:mm"_s));
    return sheet;
}

void writeHeadings(Workbook::WorkbookTemplate& sheet, const QStringList& headings)
{
    for (int c = 0; c < headings.size(); ++c)
        sheet.setText(kHeadingRow, c + 1, headings.at(c));
}

void setAmount(Workbook::WorkbookTemplate& sheet, int row, int column, const std::optional<Money>& amount)
{
    // An absent amount leaves its cell blank rather than writing 0.
    if (amount)
        sheet.setNumber(row, column, *amount);
}

void writeDetailRow(Workbook::WorkbookTemplate& sheet, int row, const InsuranceDb::MonthDetail::Row& r)
{
    sheet.setText(row, 1, r.name);
    sheet.setText(row, 2, r.unit);
    sheet.setText(row, 3, r.department);
    setAmount(sheet, row, 4, r.socialBase);
    setAmount(sheet, row, 5, r.housingFundBase);
    // Items take pairs of columns from 6, personal before employer. With two pairs, they fill
    // columns 6 to 9 and the totals land in 10 and 11.
    int column = 6;
    for (std::size_t i = 0; i < r.personal.size(); ++i) {
        setAmount(sheet, row, column++, r.personal[i]);
        setAmount(sheet, row, column++, r.employer[i]);
    }
    sheet.setNumber(row, column++, r.personalTotal);
    sheet.setNumber(row, column, r.employerTotal);
}

} // namespace

QString monthDetailBaseName(const QString& month)
{
    return u"社保公积金明细 "_s + month;
}

QString labourCostBaseName(const QString& year)
{
    return u"人工成本 "_s + year;
}

QStringList monthDetailHeadings(const InsuranceDb::MonthDetail& detail)
{
    QStringList headings{u"姓名"_s, u"单位"_s, u"部门"_s, u"社保基数"_s, u"公积金基数"_s};
    // Each item yields two headings in the same personal-then-employer order that writeDetailRow
    // fills.
    for (const QString& item : detail.items)
        headings << item + u"个人"_s << item + u"单位"_s;
    return headings << u"个人合计"_s << u"单位合计"_s;
}

void writeMonthDetail(const InsuranceDb::MonthDetail& detail, const QString& month, const QString& path,
                      const QDateTime& now)
{
    const auto sheet = openTemplate(u"sbmx.xltx"_s, now);
    sheet->setPlaceholder(u"{月度}"_s, month);
    writeHeadings(*sheet, monthDetailHeadings(detail));
    int row = kFirstRow;
    for (const InsuranceDb::MonthDetail::Row& r : detail.rows)
        writeDetailRow(*sheet, row++, r);
    // detail.totals is written like a person's row, directly after the last one.
    writeDetailRow(*sheet, row, detail.totals);
    sheet->saveAs(path);
    // The count is the people's rows only, without the totals row.
    AuditLog::recordExport(monthDetailBaseName(month), path, u"%1 人"_s.arg(detail.rows.size()));
}

QStringList labourCostHeadings(const InsuranceDb::LabourCost& cost)
{
    // Month m of cost.months heads column m + 2, the column where each row's cells[m] is written.
    return QStringList{u"单位"_s} + cost.months + QStringList{u"全年合计"_s};
}

void writeLabourCost(const InsuranceDb::LabourCost& cost, const QString& year, const QString& path,
                     const QDateTime& now)
{
    const auto sheet = openTemplate(u"rgcb.xltx"_s, now);
    sheet->setPlaceholder(u"{年度}"_s, year);
    writeHeadings(*sheet, labourCostHeadings(cost));
    int row = kFirstRow;
    for (const InsuranceDb::LabourCost::Row& r : cost.rows) {
        sheet->setText(row, 1, r.unit);
        // An empty month cell stays blank. The year's cost goes right after the last cell, at
        // r.cells.size() + 2, which sits under 全年合计 when a row has one cell per month.
        for (std::size_t m = 0; m < r.cells.size(); ++m)
            if (r.cells[m])
                sheet->setNumber(row, int(m) + 2, r.cells[m]->cost());
        sheet->setNumber(row, int(r.cells.size()) + 2, r.year.cost());
        ++row;
    }
    // The 合计 row follows the last unit. Every month total is written, and the grand total goes
    // after them.
    sheet->setText(row, 1, u"合计"_s);
    for (std::size_t m = 0; m < cost.monthTotals.size(); ++m)
        sheet->setNumber(row, int(m) + 2, cost.monthTotals[m].cost());
    sheet->setNumber(row, int(cost.monthTotals.size()) + 2, cost.total.cost());
    sheet->saveAs(path);
    AuditLog::recordExport(labourCostBaseName(year), path, u"%1 个单位"_s.arg(cost.rows.size()));
}

} // namespace InsuranceExport
