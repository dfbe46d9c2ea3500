/*
 * Fills the sjrz.xltx template with the company name, the filter's period and the export time,
 * then streams each entry the filter lets through into its own row from row 4 down, one text per
 * column from 1. After saving, it records the export in the audit log with the period and the
 * count of rows written.
 */
#include "export/AuditExport.h"

#include "core/organisation/OrganisationDb.h"
#include "export/WorkbookTemplate.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace AuditExport {
namespace {

QString dayOrOpen(const QDate& day)
{
    return day.isValid() ? day.toString(u"yyyy-MM-dd"_s) : QString();
}

// "2026-12-01 至 2026-12-31", "2026-12-01 起", "至 2026-12-31", "全部"
QString period(const AuditLog::Filter& filter)
{
    if (!filter.from.isValid() && !filter.to.isValid())
        return u"全部"_s;
    if (!filter.to.isValid())
        return dayOrOpen(filter.from) + u" 起"_s;
    // When only `to` is set, dayOrOpen(from) is empty and trimmed() drops the leading blank,
    // giving "至 2026-12-31".
    return QString(dayOrOpen(filter.from) + u" 至 "_s + dayOrOpen(filter.to)).trimmed();
}

} // namespace

QString baseName(const AuditLog::Filter& filter)
{
    return u"审计日志 "_s + period(filter);
}

qsizetype write(const AuditLog::Filter& filter, const QString& path, const QDateTime& now)
{
    const auto sheet = Workbook::WorkbookTemplate::open(u"sjrz.xltx"_s);
    sheet->setPlaceholder(u"{公司名称}"_s, OrganisationDb::companyName());
    sheet->setPlaceholder(u"{起止日期}"_s, period(filter));
    sheet->setPlaceholder(u"{导出时间}"_s, now.toString(u"yyyy-MM-dd hh:mm"_s));
    int row = 4;
    AuditLog::streamEntries(filter, [&](const QStringList& texts) {
        for (int column = 0; column < texts.size(); ++column)
            sheet->setText(row, column + 1, texts.at(column));
        ++row;
    });
    sheet->saveAs(path);
    // Rows began at 4, so the count is how far `row` moved past it.
    const qsizetype written = row - 4;
    AuditLog::recordExport(AuditLog::tableName(), path, u"%1，%2 条"_s.arg(period(filter)).arg(written));
    return written;
}

} // namespace AuditExport
