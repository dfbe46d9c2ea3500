#include "core/Leftovers.h"

#include "core/Connection.h"
#include "core/DataLock.h"
#include "core/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

using namespace Qt::StringLiterals;

namespace Leftovers {
namespace {

// Removes the files of `dir` matching `pattern` and their journals; their names, relative to the
// home, go to `removed`.
void removeMatching(const QString& dir, const QString& pattern, QStringList& removed)
{
    const QDir folder(dir);
    for (const QFileInfo& file : folder.entryInfoList({pattern, pattern + u"-journal"_s}, QDir::Files | QDir::Hidden)) {
        if (QFile::remove(file.absoluteFilePath()) && !file.fileName().endsWith(u"-journal"_s))
            removed << QDir(ProgramHome::path()).relativeFilePath(file.absoluteFilePath());
    }
}

// A journal beside the database: opening the database lets the engine undo the write it belongs
// to. A journal the engine does not need stays; it is harmless.
bool settleJournal()
{
    const QString journal = ProgramHome::dataFile() + u"-journal"_s;
    if (!QFileInfo::exists(journal) || !QFileInfo::exists(ProgramHome::dataFile()))
        return false;
    try {
        auto cn = conn::Connection::open(ProgramHome::dataFile(), conn::programPassword());
        cn->execute(u"SELECT count(*) FROM sqlite_master"_s);
    } catch (const conn::DbError&) {
        return false; // kept for whoever can open the database
    }
    return !QFileInfo::exists(journal);
}

// The home's lock file of a process of this computer that no longer runs.
bool removeDeadLock()
{
    QLockFile lock(ProgramHome::lockFile());
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0 || host != QSysInfo::machineHostName())
        return false;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
        return false;
    return lock.removeStaleLockFile();
}

} // namespace

QString clear()
{
    const auto alone = DataLock::Hold::aloneIfFree();
    if (!alone)
        return {};
    QStringList removed;
    removeMatching(ProgramHome::dataDir(), u".creating-*.mdb"_s, removed);
    removeMatching(ProgramHome::dataDir(), u".*.part"_s, removed);
    removeMatching(ProgramHome::backupDir(), u".*.part"_s, removed);
    if (removeDeadLock())
        removed << QFileInfo(ProgramHome::lockFile()).fileName();
    QStringList said;
    if (!removed.isEmpty())
        said << u"已删除被中断的程序留下的文件：%1"_s.arg(removed.join(u"、"_s));
    if (settleJournal())
        said << u"已撤销被中断的数据库写入（data.mdb-journal）"_s;
    return said.isEmpty() ? QString() : said.join(u"；"_s) + u"。"_s;
}

} // namespace Leftovers
