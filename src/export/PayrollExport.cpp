/*
 * Writes the payroll into three workbook templates. Each export opens its template through
 * openTemplate(), which fills the company name and export time placeholders. It then writes rows
 * from row 4 down, saves to the path and records the export in the audit log with the number of
 * rows written.
 */
#include "export/PayrollExport.h"

#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"
#include "export/WorkbookTemplate.h"

using namespace Qt::StringLiterals;

namespace PayrollExport {
namespace {

std::unique_ptr<Workbook::WorkbookTemplate> openTemplate(const QString& name, const QDateTime& now)
{
    auto sheet = Workbook::WorkbookTemplate::open(name);
    sheet->setPlaceholder(u"{公司名称}"_s, OrganisationDb::companyName());
    sheet->setPlaceholder(u"{导出时间}"_s, now.toString(u"yyyy-MM-dd hh:mm"_s));
    return sheet;
}

} // namespace

QString monthBaseName(const QString& month)
{
    return u"工资发放 "_s + month;
}

QString salaryRecordsBaseName()
{
    return u"职工工资档案"_s;
}

QString summaryBaseName(const QString& year, bool byEmployee)
{
    return u"工资汇总 "_s + year + (byEmployee ? u" 按职工"_s : u" 按单位"_s);
}

void writeMonth(const QString& month, const QString& path, const QDateTime& now)
{
    const auto sheet = openTemplate(u"gzff.xltx"_s, now);
    sheet->setPlaceholder(u"{月度}"_s, month);
    // Lines start at row 4, below the template's heading rows, so row - 4 is afterwards the count
    // of lines written.
    int row = 4;
    PayrollDb::streamPaymentRows(month, [&](const PayrollDb::PaymentRow& p) {
        const QByteArrayView texts[] = {p.name, p.duty, p.month, p.unit, p.department, p.bank, p.account};
        for (int c = 0; c < 7; ++c)
            sheet->setUtf8Text(row, c + 1, texts[c]);
        // The earnings and their total, then the deductions and theirs.
        int column = 8;
        // The earnings total goes into column 13, just before the first deduction, only when the
        // earnings have filled columns 8 to 12: e.g. five earnings in 8–12, their total in 13,
        // seven deductions in 14–20, their total in 21.
        for (const PayrollDb::Item& item : PayrollDb::items()) {
            if (!item.earning && column == 13)
                sheet->setNumber(row, column++, p.amounts.earnings());
            // The item's amount is read from p.amounts through its pointer-to-member.
            sheet->setNumber(row, column++, p.amounts.*item.amount);
        }
        sheet->setNumber(row, 21, p.amounts.deductions());
        sheet->setNumber(row, 22, p.amounts.net());
        sheet->setUtf8Text(row, 23, p.recorder);
        sheet->setUtf8Text(row, 24, p.remark);
        ++row;
    });
    sheet->saveAs(path);
    AuditLog::recordExport(monthBaseName(month), path, u"%1 条"_s.arg(row - 4));
}

void writeSalaryRecords(const QString& path, const QDateTime& now)
{
    const auto sheet = openTemplate(u"dagz.xltx"_s, now);
    int row = 4;
    PayrollDb::streamSalaryRecordRows([&](const PayrollDb::SalaryRecordRow& r) {
        const QByteArrayView texts[] = {r.name, r.duty, r.unit, r.department, r.bank, r.account};
        for (int c = 0; c < 6; ++c)
            sheet->setUtf8Text(row, c + 1, texts[c]);
        int column = 7;
        for (const PayrollDb::Item& item : PayrollDb::items())
            sheet->setNumber(row, column++, r.amounts.*item.amount);
        ++row;
    });
    sheet->saveAs(path);
    AuditLog::recordExport(salaryRecordsBaseName(), path, u"%1 条"_s.arg(row - 4));
}

void writeSummary(const PayrollDb::YearSummary& summary, const QString& year, const QString& path,
                  const QDateTime& now)
{
    const auto sheet = openTemplate(u"ndhz.xltx"_s, now);
    sheet->setPlaceholder(u"{年度}"_s, year);
    // More than one key heading means the summary is by employee (单位 and 姓名).
    sheet->setPlaceholder(u"{汇总方式}"_s, summary.keyHeadings.size() > 1 ? u"按职工统计"_s : u"按单位统计"_s);
    const int keys = int(summary.keyHeadings.size());
    const QStringList headings = summary.keyHeadings + summary.months;
    // The key headings and months overwrite row 3 of the template, so the columns follow the
    // summary.
    for (int c = 0; c < headings.size(); ++c)
        sheet->setText(3, c + 1, headings.at(c));
    int row = 4;
    for (const PayrollDb::YearSummary::Row& r : summary.rows) {
        for (int k = 0; k < keys; ++k)
            sheet->setText(row, k + 1, r.keys.at(k));
        // A month with nothing paid is skipped and stays blank; with two keys the first month goes
        // to column 3.
        for (std::size_t m = 0; m < r.cells.size(); ++m)
            if (r.cells[m])
                sheet->setNumber(row, keys + int(m) + 1, *r.cells[m]);
        ++row;
    }
    sheet->saveAs(path);
    AuditLog::recordExport(summaryBaseName(year, keys > 1), path, u"%1 行"_s.arg(summary.rows.size()));
}

} // namespace PayrollExport
