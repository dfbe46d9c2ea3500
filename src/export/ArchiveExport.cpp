/*
 * Fills the jcda.xltx template with the company name, the export time and one row per archived
 * employee starting at row 3. It then saves the workbook and records the export with its
 * headcount.
 */
#include "export/ArchiveExport.h"

#include "core/archive/ArchiveDb.h"
#include "core/audit/AuditLog.h"
#include "core/organisation/OrganisationDb.h"
#include "export/WorkbookTemplate.h"

using namespace Qt::StringLiterals;

namespace ArchiveExport {

QString baseName(const QString& type)
{
    return u"职工档案 "_s + type;
}

void write(const QString& type, const QString& path, const QDateTime& now)
{
    const auto sheet = Workbook::WorkbookTemplate::open(u"jcda.xltx"_s);
    sheet->setPlaceholder(u"{公司名称}"_s, OrganisationDb::companyName());
    sheet->setPlaceholder(u"{导出时间}"_s, now.toString(u"yyyy-MM-dd hh:mm"_s));
    int row = 3;
    ArchiveDb::streamArchive(type, [&](const conn::StreamRow& record) {
        for (int column = 0; column < ArchiveDb::kExportColumns; ++column)
            sheet->setUtf8Text(row, column + 1, record.utf8(column));
        ++row;
    });
    sheet->saveAs(path);
    // row - 3 is the number of employees written; for example, writing rows 3 to 7 leaves row at
    // 8, which gives 5.
    AuditLog::recordExport(baseName(type), path, u"%1 人"_s.arg(row - 3));
}

} // namespace ArchiveExport
