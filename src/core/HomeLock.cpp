#include "core/HomeLock.h"

#include "core/AppError.h"
#include "core/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace HomeLock {

namespace {

// The lock file is made readable and writable by its owner only, whatever the process's umask.
bool tryOwnLock(QLockFile& lock)
{
    const mode_t previous = ::umask(077);
    const bool locked = lock.tryLock(0);
    ::umask(previous);
    if (locked)
        QFile::setPermissions(ProgramHome::lockFile(), QFile::ReadOwner | QFile::WriteOwner);
    return locked;
}

} // namespace

std::unique_ptr<QLockFile> acquire()
{
    auto lock = std::make_unique<QLockFile>(ProgramHome::lockFile());
    lock->setStaleLockTime(0); // stale only when its process is gone, however old
    if (tryOwnLock(*lock))
        return lock;
    if (lock->error() != QLockFile::LockFailedError) {
        // Qt reports a lock file it could not write whole as an unknown error: a full disk.
        const QString file = QDir::toNativeSeparators(ProgramHome::lockFile());
        throw AppError(lock->error() == QLockFile::PermissionError ? u"没有权限在程序目录中建立锁文件：%1"_s.arg(file)
                                                                   : u"磁盘空间不足，无法建立锁文件：%1"_s.arg(file));
    }
    qint64 pid = 0;
    QString host, application;
    if (!lock->getLockInfo(&pid, &host, &application) || pid <= 0 || host != QSysInfo::machineHostName()) {
        lock->removeStaleLockFile();
        if (tryOwnLock(*lock))
            return lock;
    }
    return nullptr;
}

} // namespace HomeLock
