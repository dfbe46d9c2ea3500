#pragma once

#include "core/AppError.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Copies of the whole database: the day's backup into backup/, and the restore of a chosen backup
// over data/data.mdb.
namespace Backup {

// Why a backup or restore failed, for the operator.
class Failed : public AppError {
public:
    using AppError::AppError;
};

// Other processes kept the database in use for longer than a restore waits; nothing changed.
class InUse : public Failed {
public:
    using Failed::Failed;
};

// backup/2026-12-13 备份卡.bak: one name a day, so the day's second backup replaces the first.
QString backupFileName(const QDate& day);

// Copies the database, as one consistent state even while another program writes to it (on a
// server: every table read in one snapshot, written as the embedded engine's file), into the
// day's backup file, proves the copy whole, and returns its path; throws Failed and leaves the
// day's earlier backup as it was.
QString makeBackup(const QDate& day);

// Makes the day's backup, then a copy of it under the same name in `folder` (a USB stick, say),
// proved there as the backup is, and returns the copy's path; throws Failed and leaves no
// unproved copy behind.
QString copyBackupTo(const QString& folder, const QDate& day);

// Why `file` cannot take the database's place: it does not open with the database password, fails
// the engine's integrity check, lacks tables or columns the program reads, or has no operator.
// Nothing when it can.
std::optional<QString> whyNotRestorable(const QString& file);

// Proves the chosen file restorable, waits until no other process works with the database (InUse
// when that takes too long), keeps the current database as a safety copy in backup/, then puts
// the chosen file in its place in one rename. Returns the safety copy's path; throws Failed (with
// the reason) and leaves data.mdb as it was.
// On a server the same proof comes first; the server's rows are then written into the safety copy
// and replaced by the file's in one transaction, while other clerks' writes wait.
QString restore(const QString& chosenFile, const QDateTime& now);

// Puts a backup's rows into the empty server database the settings name, in one transaction, after
// the restore's proof of the file; then proves the copy (each table's rows and sums) before it
// commits. Throws Failed with the reason, Schema::NotEmpty for a database that holds tables.
struct LoadSummary {
    int tables = 0;
    qint64 rows = 0;
};
LoadSummary loadOntoServer(const QString& chosenFile);

} // namespace Backup
