#include "core/users/LoginThrottle.h"

#include "core/ProgramHome.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace LoginThrottle {
namespace {

// Names tried without success are kept at most this many (the most recent), so a flood of made-up
// names cannot grow the file without end.
constexpr int kMostNames = 1000;

struct Entry {
    int failures = 0;
    qint64 lastTry = 0; // seconds since the epoch
};
using Entries = QHash<QString, Entry>;

// Where the home cannot be written, the count lives as long as the process.
Entries& inProcess()
{
    static Entries entries;
    return entries;
}

// One line a name: failures, last try, the name percent-encoded.
Entries parse(const QByteArray& bytes)
{
    Entries entries;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            continue;
        bool countOk = false, timeOk = false;
        const Entry entry{fields.at(0).toInt(&countOk), fields.at(1).toLongLong(&timeOk)};
        if (countOk && timeOk && entry.failures > 0)
            entries.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(2))), entry);
    }
    return entries;
}

QByteArray serialise(const Entries& entries)
{
    QList<std::pair<QString, Entry>> kept;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it.value().failures > 0)
            kept.append({it.key(), it.value()});
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second.lastTry > b.second.lastTry; });
    if (kept.size() > kMostNames)
        kept.resize(kMostNames);
    QByteArray bytes;
    for (const auto& [name, entry] : kept)
        bytes += QByteArray::number(entry.failures) + '\t' + QByteArray::number(entry.lastTry) + '\t' +
                 name.toUtf8().toPercentEncoding() + '\n';
    return bytes;
}

// Runs `change` on the home's counts under an exclusive lock of the file, and writes them back
// when `change` returns true.
void withCounts(const std::function<bool(Entries&)>& change)
{
    // Only a home that holds a database keeps counts: a mistyped --home gets no file of ours.
    if (!QFileInfo::exists(ProgramHome::dataFile())) {
        change(inProcess());
        return;
    }
    const QByteArray path = QFile::encodeName(ProgramHome::loginFailuresFile());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        change(inProcess());
        return;
    }
    ::fchmod(fd, 0600);
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        change(inProcess());
        return;
    }
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    Entries entries = parse(bytes);
    if (change(entries)) {
        const QByteArray out = serialise(entries);
        bool written = ::lseek(fd, 0, SEEK_SET) == 0;
        for (qsizetype done = 0; written && done < out.size();) {
            const ssize_t n = ::write(fd, out.constData() + done, std::size_t(out.size() - done));
            written = n > 0;
            done += n;
        }
        if (written)
            written = ::ftruncate(fd, off_t(out.size())) == 0;
        if (!written)
            inProcess() = entries;
    }
    ::close(fd); // releases the lock
}

} // namespace

int delayForFailures(int failures)
{
    if (failures < 3)
        return 0;
    const int doublings = failures - 3;
    return doublings >= 6 ? 60000 : 1000 << doublings;
}

int beginAttempt(const QString& name)
{
    int before = 0;
    withCounts([&](Entries& entries) {
        Entry& entry = entries[name];
        before = entry.failures;
        entry.failures = std::min(entry.failures + 1, 1000);
        entry.lastTry = QDateTime::currentSecsSinceEpoch();
        return true;
    });
    return delayForFailures(before);
}

void recordSuccess(const QString& name)
{
    withCounts([&](Entries& entries) { return entries.remove(name) > 0; });
}

int failures(const QString& name)
{
    int count = 0;
    withCounts([&](Entries& entries) {
        count = entries.value(name).failures;
        return false;
    });
    return count;
}

} // namespace LoginThrottle
