#include "core/HomeLock.h"

#include "core/ProgramHome.h"

#include <QSysInfo>

namespace HomeLock {

std::unique_ptr<QLockFile> acquire()
{
    auto lock = std::make_unique<QLockFile>(ProgramHome::lockFile());
    lock->setStaleLockTime(0); // stale only when its process is gone, however old
    if (lock->tryLock(0))
        return lock;
    if (lock->error() != QLockFile::LockFailedError)
        return nullptr;
    qint64 pid = 0;
    QString host, application;
    if (!lock->getLockInfo(&pid, &host, &application) || pid <= 0 || host != QSysInfo::machineHostName()) {
        lock->removeStaleLockFile();
        if (lock->tryLock(0))
            return lock;
    }
    return nullptr;
}

} // namespace HomeLock
