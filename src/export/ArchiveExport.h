#pragma once

#include <QDateTime>
#include <QString>

// The employee archive as a workbook made from jcda.xltx.
namespace ArchiveExport {

// Writes the archive of one employee type ("全部": everyone) from row 3, in 编号 order. Throws
// Workbook::ExportError or conn::DbError.
void write(const QString& type, const QString& path, const QDateTime& now);
// What the export's file is called: "职工档案 <type>", made safe as a file name.
QString baseName(const QString& type);

} // namespace ArchiveExport
