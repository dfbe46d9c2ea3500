#include "core/Backup.h"

#include "core/Connection.h"
#include "core/DataLock.h"
#include "core/DatabaseCopy.h"
#include "core/DatabaseSettings.h"
#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"
#include "core/audit/AuditLog.h"
#include "core/payroll/PayrollCheck.h"
#include "core/users/OperatorsDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace Backup {
namespace {

QString temporaryBeside(const QString& file)
{
    return QFileInfo(file).absolutePath() + u"/."_s + QUuid::createUuid().toString(QUuid::Id128) + u".part"_s;
}

void removeWithJournal(const QString& file)
{
    QFile::remove(file);
    QFile::remove(file + u"-journal"_s);
}

// Writes a copy of the database `source` to the new file `target` through the engine, inside one
// read transaction, so the copy is one consistent state of the database.
void copyThroughEngine(const QString& source, const QString& target)
{
    const QString password = conn::programPassword();
    // Another program's writes each end soon; the copy waits for them as long as a command waits
    // for the home.
    auto cn = conn::Connection::open(source, password, conn::Connection::Access::ReadWrite, DataLock::kWait);
    // The connection may not create files; an empty file is an empty database to the engine.
    QFile empty(target);
    if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !empty.setPermissions(FileCopy::kOwnerOnly))
        throw conn::DbError(u"无法创建 %1：%2"_s.arg(QDir::toNativeSeparators(target), empty.errorString()));
    empty.close();
    cn->execute(u"ATTACH DATABASE ? AS copy KEY ?"_s, {target, password});
    try {
        // The copy is written with its source's page size, so that it opens as its source does.
        const qint64 pageSize = cn->integer(u"PRAGMA cipher_page_size"_s);
        cn->execute(u"PRAGMA copy.cipher_page_size = %1"_s.arg(pageSize));
        cn->inSnapshot([&] { cn->execute(u"SELECT sqlcipher_export('copy')"_s); });
    } catch (...) {
        try {
            cn->execute(u"DETACH DATABASE copy"_s);
        } catch (const conn::DbError&) {
        }
        throw;
    }
    cn->execute(u"DETACH DATABASE copy"_s);
}

bool onServer()
{
    return DatabaseSettings::engine() == DatabaseSettings::Engine::PostgreSql;
}

// Writes the server's rows, as the caller's transaction on `server` sees them, into the new file
// `target`: a database file as the embedded engine makes it, with every table of the program.
void copyFromServer(conn::Connection& server, const QString& target)
{
    auto file = conn::Connection::create(target, conn::programPassword());
    QFile::setPermissions(target, FileCopy::kOwnerOnly);
    file->inTransaction([&] {
        Schema::createTables(*file);
        Schema::createLaterTables(*file);
        DatabaseCopy::copyRows(server, *file);
    });
    if (const std::optional<QString> difference = DatabaseCopy::differences(server, *file))
        throw conn::DbError(u"复制后的核对未通过：%1。"_s.arg(*difference));
}

// The chosen file copied beside the home's backups and proved there, so that what is loaded is
// what was proved, whatever happens to the chosen file meanwhile; removed when `use` returns.
void useProvedCopy(const QString& chosenFile, const std::function<void(conn::Connection&)>& use)
{
    if (!ProgramHome::makePrivateFolder(ProgramHome::backupDir()))
        throw Failed(u"无法创建备份文件夹。"_s);
    const QString incoming = temporaryBeside(ProgramHome::backupDir() + u"/incoming.bak"_s);
    const auto removeIncoming = qScopeGuard([&] { removeWithJournal(incoming); });
    if (const std::optional<QString> problem = FileCopy::copyWhole(chosenFile, incoming))
        throw Failed(*problem);
    if (const std::optional<QString> problem = whyNotRestorable(incoming))
        throw Failed(*problem);
    auto file = conn::Connection::open(incoming, conn::programPassword(), conn::Connection::Access::ReadOnly);
    use(*file);
}

// The restore's own entry: which file, and when it was last written (when the backup was made,
// unless it was copied since); `note` says what else the operator should know.
AuditLog::Entry restoreEntry(const QString& chosenFile, const QString& note = {})
{
    const QFileInfo file(chosenFile);
    AuditLog::Details details;
    details.value(u"文件"_s, QDir::toNativeSeparators(file.absoluteFilePath()))
        .value(u"修改时间"_s, file.lastModified().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    if (!note.isEmpty())
        details.note(note);
    return {u"数据库"_s, file.fileName(), AuditLog::Action::Restore, 0, {}, details.text()};
}

// The restored file `incoming` takes the place of `data` with the log whole: the entries of `data`
// it lacks (made after the backup), then the restore's own entry.
void keepTheLog(const QString& data, const QString& incoming, const QString& chosenFile)
{
    auto file = conn::Connection::open(incoming, conn::programPassword());
    file->inTransaction([&] {
        QString note;
        if (QFileInfo::exists(data)) {
            try {
                auto current = conn::Connection::open(data, conn::programPassword(), conn::Connection::Access::ReadOnly);
                file->inTransaction([&] { AuditLog::addMissingEntries(*current, *file); });
            } catch (const conn::DiskFull&) {
                throw;
            } catch (const conn::DbError& e) {
                // A database that no longer opens (the reason to restore, perhaps) gives no entries;
                // what is left of them stays in the safety copy.
                note = u"还原前的数据库无法读取，其审计日志未能并入（见还原前自动保存的副本）：%1"_s.arg(e.message());
            }
        }
        AuditLog::record(*file, restoreEntry(chosenFile, note));
    });
}

// Puts the proved copy's rows onto the server in one transaction that no other clerk writes in;
// the server's rows are first written into `safety`. The server's audit log stays as it is (the
// clerks' role may only add to it) and gains the restore's entry.
void restoreOnServer(const QString& chosenFile, const QString& safety)
{
    useProvedCopy(chosenFile, [&](conn::Connection& file) {
        conn::Session cn;
        cn->inTransaction([&] {
            cn->lockForTransaction(conn::Connection::Exclusive::BulkWork);
            const QStringList keep{AuditLog::tableName()};
            QStringList present;
            for (const QString& table : DatabaseCopy::tables())
                if (!keep.contains(table) && cn->hasTable(table))
                    present << table;
            // Other clerks read on, and their writes wait until the rows are replaced.
            cn->keepWritersOut(present);
            const QString partial = temporaryBeside(safety);
            try {
                copyFromServer(*cn, partial);
            } catch (const conn::DbError& e) {
                removeWithJournal(partial);
                throw Failed(u"无法保存当前数据库：%1"_s.arg(e.message()));
            }
            if (const std::optional<QString> problem = FileCopy::moveInto(partial, safety)) {
                removeWithJournal(partial);
                throw Failed(u"无法保存当前数据库：%1"_s.arg(*problem));
            }
            DatabaseCopy::deleteRows(*cn, keep);
            DatabaseCopy::copyRows(file, *cn, keep);
            if (const std::optional<QString> difference = DatabaseCopy::differences(file, *cn, keep))
                throw Failed(u"还原后的核对未通过：%1，未做任何改动。"_s.arg(*difference));
            AuditLog::record(*cn, restoreEntry(chosenFile));
        });
    });
}

// The data lock for one step; a lock that stayed taken fails the step with its reason.
std::unique_ptr<DataLock::Hold> holdDataLock(DataLock::Mode mode)
{
    try {
        return std::make_unique<DataLock::Hold>(mode);
    } catch (const DataLock::Busy& e) {
        throw InUse(e.message());
    }
}

// `stem`.bak, or `stem` (2).bak and so on when that is taken: a safety copy never replaces another.
QString unusedName(const QString& stem)
{
    QString name = stem + u".bak"_s;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + u"-journal"_s); ++n)
        name = stem + u" (%1).bak"_s.arg(n);
    return name;
}

} // namespace

QString backupFileName(const QDate& day)
{
    return ProgramHome::backupDir() + u'/' + day.toString(u"yyyy-MM-dd"_s) + u" 备份卡.bak"_s;
}

std::optional<QString> whyNotRestorable(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return u"找不到所选文件。"_s;
    try {
        auto cn = conn::Connection::open(file, conn::programPassword(), conn::Connection::Access::ReadOnly);
        const QString integrity = cn->text(u"PRAGMA integrity_check"_s);
        if (integrity != u"ok"_s)
            return u"所选文件已损坏（完整性检查未通过）。"_s;
        if (const std::optional<QString> missing = Schema::missingParts(*cn))
            return u"所选文件不是本程序的完整数据库：%1。"_s.arg(*missing);
        // Nothing but the program's own tables, columns and indexes: a trigger or a view would run
        // its own statements inside the program's.
        if (const std::optional<QString> foreign = Schema::foreignParts(*cn))
            return u"所选文件含有本程序数据库之外的内容：%1。"_s.arg(*foreign);
        if (const std::optional<QString> bad = PayrollCheck::problemIn(*cn))
            return u"所选文件中的工资数据有误：%1。"_s.arg(*bad);
        if (!OperatorsDb::hasDataManager(*cn))
            return u"所选文件中没有能够登录并有“数据管理”权限的操作员，还原后将无人能登录或再次还原。"_s;
    } catch (const conn::DbError& e) {
        return u"所选文件无法作为本程序的数据库打开：%1"_s.arg(e.message());
    }
    return {};
}

QString makeBackup(const QDate& day)
{
    const auto held = holdDataLock(DataLock::Mode::Shared);
    if (!ProgramHome::makePrivateFolder(ProgramHome::backupDir()))
        throw Failed(u"无法创建备份文件夹。"_s);
    const QString target = backupFileName(day);
    const QString partial = temporaryBeside(target);
    try {
        if (onServer()) {
            conn::Session cn;
            cn->inSnapshot([&] { copyFromServer(*cn, partial); });
        } else {
            copyThroughEngine(ProgramHome::dataFile(), partial);
        }
    } catch (const conn::DbError& e) {
        removeWithJournal(partial);
        throw Failed(e.message());
    }
    if (const std::optional<QString> problem = whyNotRestorable(partial)) {
        removeWithJournal(partial);
        throw Failed(u"备份副本校验未通过：%1"_s.arg(*problem));
    }
    if (const std::optional<QString> problem = FileCopy::moveInto(partial, target)) {
        removeWithJournal(partial);
        throw Failed(*problem);
    }
    return target;
}

QString copyBackupTo(const QString& folder, const QDate& day)
{
    if (!QFileInfo(folder).isDir())
        throw Failed(u"找不到所选文件夹 %1。"_s.arg(QDir::toNativeSeparators(folder)));
    const QString backup = makeBackup(day);
    const QString target = QDir(folder).absoluteFilePath(QFileInfo(backup).fileName());
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(backup).canonicalFilePath())
        return backup;
    const QString partial = temporaryBeside(target);
    if (const std::optional<QString> problem = FileCopy::copyWhole(backup, partial, false)) {
        removeWithJournal(partial);
        throw Failed(*problem);
    }
    if (const std::optional<QString> copied = whyNotRestorable(partial)) {
        removeWithJournal(partial);
        throw Failed(u"备份副本校验未通过：%1"_s.arg(*copied));
    }
    if (const std::optional<QString> problem = FileCopy::moveInto(partial, target)) {
        removeWithJournal(partial);
        throw Failed(*problem);
    }
    return target;
}

QString restore(const QString& chosenFile, const QDateTime& now)
{
    if (onServer()) {
        if (const std::optional<QString> problem = whyNotRestorable(chosenFile))
            throw Failed(*problem);
        if (!ProgramHome::makePrivateFolder(ProgramHome::backupDir()))
            throw Failed(u"无法创建备份文件夹。"_s);
        const QString safety = unusedName(ProgramHome::backupDir() + u'/' + now.toString(u"yyyy-MM-dd hhmmss"_s) +
                                          u" 还原前自动保存"_s);
        try {
            restoreOnServer(chosenFile, safety);
        } catch (const conn::DbError& e) {
            throw Failed(e.message());
        }
        return safety;
    }
    const QString data = ProgramHome::dataFile();
    if (QFileInfo(chosenFile).canonicalFilePath() == QFileInfo(data).canonicalFilePath())
        throw Failed(u"所选文件就是当前数据库。"_s);
    if (const std::optional<QString> problem = whyNotRestorable(chosenFile))
        throw Failed(*problem);
    // The file is replaced between two actions of the operator, never under one.
    if (conn::currentConnection())
        throw Failed(u"数据库正在使用中，请稍后再试。"_s);
    if (!ProgramHome::makePrivateFolder(ProgramHome::backupDir()) ||
        !ProgramHome::makePrivateFolder(ProgramHome::dataDir()))
        throw Failed(u"无法创建备份文件夹。"_s);
    // From here on no other process works with the database: a write that began before waits to
    // its end, and one that comes later waits for the new file. So every write is either in the
    // safety copy or in the restored database.
    const auto alone = holdDataLock(DataLock::Mode::Alone);

    // The current database is kept first. Opening it lets the engine finish or undo a write that
    // was interrupted (a journal left beside it), so the safety copy holds a whole state; a file
    // that no longer opens is kept as it lies, with its journal.
    const QString safety = unusedName(ProgramHome::backupDir() + u'/' + now.toString(u"yyyy-MM-dd hhmmss"_s) +
                                      u" 还原前自动保存"_s);
    if (QFileInfo::exists(data)) {
        try {
            const QString partial = temporaryBeside(safety);
            try {
                copyThroughEngine(data, partial);
            } catch (...) {
                removeWithJournal(partial);
                throw;
            }
            if (const std::optional<QString> problem = FileCopy::moveInto(partial, safety)) {
                removeWithJournal(partial);
                throw Failed(u"无法保存当前数据库：%1"_s.arg(*problem));
            }
        } catch (const conn::DiskFull& e) {
            // No reason to copy without the engine: that copy fails as well.
            throw Failed(u"无法保存当前数据库：%1"_s.arg(e.message()));
        } catch (const conn::DbError&) {
            std::optional<QString> problem = FileCopy::copyWhole(data, safety);
            const QString journal = data + u"-journal"_s;
            if (!problem && QFileInfo::exists(journal))
                problem = FileCopy::copyWhole(journal, safety + u"-journal"_s);
            if (problem)
                throw Failed(u"无法保存当前数据库：%1"_s.arg(*problem));
        }
    }

    const QString incoming = temporaryBeside(data);
    if (const std::optional<QString> problem = FileCopy::copyWhole(chosenFile, incoming))
        throw Failed(*problem);
    if (const std::optional<QString> copied = whyNotRestorable(incoming)) {
        removeWithJournal(incoming);
        throw Failed(*copied);
    }
    try {
        keepTheLog(data, incoming, chosenFile);
    } catch (const conn::DbError& e) {
        removeWithJournal(incoming);
        throw Failed(u"无法写入审计日志：%1"_s.arg(e.message()));
    }
    // A journal of the old file must never be applied to the new one.
    QFile::remove(data + u"-journal"_s);
    if (const std::optional<QString> problem = FileCopy::moveInto(incoming, data)) {
        removeWithJournal(incoming);
        throw Failed(*problem);
    }
    conn::forgetKeys(); // the replaced file's key is no longer needed
    return QFileInfo::exists(safety) ? safety : QString();
}

LoadSummary loadOntoServer(const QString& chosenFile)
{
    if (!onServer())
        throw Failed(u"设置所指的不是数据库服务器：请先在程序目录的 hrpay.ini 中设置 [database] engine=postgresql 及服务器的 "
                     u"host、dbname、user。"_s);
    if (const std::optional<QString> problem = whyNotRestorable(chosenFile))
        throw Failed(*problem);
    LoadSummary summary;
    useProvedCopy(chosenFile, [&](conn::Connection& file) {
        conn::Session cn;
        Schema::initialiseServer(*cn, [&](conn::Connection& server) {
            DatabaseCopy::copyRows(file, server);
            if (const std::optional<QString> difference = DatabaseCopy::differences(file, server))
                throw Failed(u"载入后的核对未通过：%1，未做任何改动。"_s.arg(*difference));
            for (const QString& table : DatabaseCopy::tables()) {
                if (!file.hasTable(table))
                    continue;
                ++summary.tables;
                summary.rows += server.integer(u"SELECT count(*) FROM %1"_s.arg(table));
            }
        });
    });
    return summary;
}

} // namespace Backup
