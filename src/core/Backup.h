#pragma once

#include "core/AppError.h"

#include <QDate>
#include <QDateTime>
#include <QString>


// Copies of the whole database file: the day's backup into backup/, and the restore of a chosen
// backup over data/data.mdb. Both run between two actions, when no connection is open.
namespace Backup {

// Why a backup or restore failed; the operator sees the fixed message of the command.
class Failed : public AppError {
public:
    using AppError::AppError;
};

// backup/2026-12-13 备份卡.bak: one name a day, so the day's second backup replaces the first.
QString backupFileName(const QDate& day);

// Copies the database into the day's backup file and returns its path; throws Failed.
QString makeBackup(const QDate& day);

// True when the file opens with the database password and holds the program's eleven tables.
bool isProgramDatabase(const QString& file);

// Proves the chosen file is a database of this program, keeps the current database as a safety
// copy in backup/, then puts the chosen file in its place in one rename. Returns the safety copy's
// path; throws Failed and leaves data.mdb as it was.
QString restore(const QString& chosenFile, const QDateTime& now);

} // namespace Backup
