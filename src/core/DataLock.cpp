#include "core/DataLock.h"

#include "core/ProgramHome.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace DataLock {
namespace {

// One descriptor a process and home, so the holds of a process nest instead of waiting for each
// other: the kernel's lock belongs to the open descriptor.
struct FolderHold {
    int fd = -1;
    int shared = 0;
    int alone = 0;
};

struct ProcessHolds {
    QMutex mutex;
    QHash<QString, FolderHold> folders;
};

ProcessHolds& process();

// A child made by fork() is a process of its own: it holds nothing of its parent's (the
// descriptors it inherited stay the parent's lock).
void forgetInChild()
{
    ProcessHolds& p = process();
    for (const FolderHold& h : std::as_const(p.folders))
        if (h.fd >= 0)
            ::close(h.fd);
    p.folders.clear();
}

ProcessHolds& process()
{
    static ProcessHolds holds;
    static const bool forkAware = [] { return ::pthread_atfork(nullptr, nullptr, forgetInChild) == 0; }();
    Q_UNUSED(forkAware);
    return holds;
}

bool tryFlock(int fd, int operation)
{
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void flockWaiting(int fd, int operation)
{
    while (::flock(fd, operation) != 0 && errno == EINTR) {
    }
}

void closeWhenUnused(ProcessHolds& p, const QString& folder)
{
    const FolderHold h = p.folders.value(folder);
    if (h.shared == 0 && h.alone == 0) {
        if (h.fd >= 0)
            ::close(h.fd); // lets go of the lock
        p.folders.remove(folder);
    }
}

QString busyText(Mode mode, std::chrono::milliseconds wait)
{
    const qint64 seconds = std::max<qint64>(1, std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    if (mode == Mode::Alone)
        return u"数据库正被其他程序或命令使用（如工资发放、导出或备份），等待 %1 秒后仍未结束，未做任何改动。"
               u"请在它们结束后再试。"_s.arg(seconds);
    return u"另一个程序正在还原该程序目录的数据库，等待 %1 秒后仍未结束，未做任何改动。请稍后再试。"_s.arg(seconds);
}

// Takes the lock of `folder` for one more hold of this process; false when it stayed taken until
// `deadline` (no wait when that has passed). `held` tells whether there was anything to hold.
bool take(const QString& folder, Mode mode, const QDeadlineTimer& deadline, bool* held)
{
    ProcessHolds& p = process();
    QMutexLocker locker(&p.mutex);
    *held = false;
    FolderHold& h = p.folders[folder];
    if (h.fd < 0) {
        if (QFileInfo(folder).isDir())
            h.fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (h.fd < 0) {
            // No data/ folder, no database to guard; an unreadable one fails the database's open.
            p.folders.remove(folder);
            return true;
        }
    }
    if (mode == Mode::Shared && (h.shared > 0 || h.alone > 0)) {
        ++h.shared;
        *held = true;
        return true;
    }
    if (mode == Mode::Alone && h.alone > 0) {
        ++h.alone;
        *held = true;
        return true;
    }
    const int operation = mode == Mode::Alone ? LOCK_EX : LOCK_SH;
    for (;;) {
        if (tryFlock(h.fd, operation)) {
            ++(mode == Mode::Alone ? h.alone : h.shared);
            *held = true;
            return true;
        }
        // A failed change from shared to alone has let go of the shared lock: take it back.
        if (mode == Mode::Alone && h.shared > 0)
            flockWaiting(h.fd, LOCK_SH);
        if (deadline.hasExpired()) {
            closeWhenUnused(p, folder);
            return false;
        }
        QThread::msleep(20);
    }
}

} // namespace

Hold::Hold(Mode mode, std::chrono::milliseconds wait) : m_folder(ProgramHome::dataDir()), m_mode(mode)
{
    if (!take(m_folder, mode, QDeadlineTimer(wait), &m_held))
        throw Busy(busyText(mode, wait));
}

Hold::Hold(Mode mode, NoWait) : m_folder(ProgramHome::dataDir()), m_mode(mode)
{
    take(m_folder, mode, QDeadlineTimer(0), &m_held);
}

std::unique_ptr<Hold> Hold::aloneIfFree()
{
    std::unique_ptr<Hold> hold(new Hold(Mode::Alone, NoWait{}));
    if (!hold->m_held)
        return nullptr;
    return hold;
}

Hold::~Hold()
{
    if (!m_held)
        return;
    ProcessHolds& p = process();
    QMutexLocker locker(&p.mutex);
    FolderHold& h = p.folders[m_folder];
    if (m_mode == Mode::Alone) {
        if (--h.alone == 0 && h.shared > 0)
            flockWaiting(h.fd, LOCK_SH);
    } else {
        --h.shared;
    }
    closeWhenUnused(p, m_folder);
}

} // namespace DataLock
