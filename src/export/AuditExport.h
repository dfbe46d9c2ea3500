#pragma once

#include "core/audit/AuditLog.h"

#include <QDateTime>
#include <QString>

// The audit log as a workbook (xlt/sjrz.xltx): the entries the filter lets through, oldest first,
// under 时间, 操作员, 机器, 表, 键, 职工, 动作, 内容. The export is itself recorded in the log.
// Throws Workbook::ExportError or conn::DbError; returns how many entries it wrote.
namespace AuditExport {

QString baseName(const AuditLog::Filter& filter);
qsizetype write(const AuditLog::Filter& filter, const QString& path, const QDateTime& now);

} // namespace AuditExport
