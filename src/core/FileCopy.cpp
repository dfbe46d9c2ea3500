/*
 * Writes files so that a failure leaves the target as it was. copyWhole streams into a QSaveFile,
 * which replaces the target only when commit succeeds. moveInto renames in one step and falls back
 * to copyWhole across file systems. writeFailure turns errno and disk space into the operator's
 * message, and safeFileName turns free text into a single file name.
 */
#include "core/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace FileCopy {

QString writeFailure(const QString& target, int error, const QString& systemText)
{
    // The system does not always say it: a write cut short reports no error of its own.
    const QStorageInfo volume(QFileInfo(target).absolutePath());
    constexpr qint64 kNearlyFull = 1 << 20;
    if (error == ENOSPC || error == EDQUOT || (volume.isValid() && volume.bytesAvailable() < kNearlyFull))
        return u"磁盘空间不足，无法写入 %1。"_s.arg(QDir::toNativeSeparators(target));
    return u"写入 %1 出错：%2"_s.arg(QDir::toNativeSeparators(target), systemText);
}

std::optional<QString> copyWhole(const QString& source, const QString& target, bool ownerOnly)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return u"无法读取 %1：%2"_s.arg(QDir::toNativeSeparators(source), in.errorString());
    QSaveFile out(target);
    // Fails when the file cannot be opened, or when the owner-only permission cannot be set and
    // ownerOnly is true. With ownerOnly false, a failed setPermissions is ignored.
    if (!out.open(QIODevice::WriteOnly) || !(out.setPermissions(kOwnerOnly) || !ownerOnly))
        return u"无法写入 %1：%2"_s.arg(QDir::toNativeSeparators(target), out.errorString());
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return u"读取 %1 出错：%2"_s.arg(QDir::toNativeSeparators(source), in.errorString());
        if (n == 0)
            break;
        // errno is cleared first so that a value left over from earlier calls is not taken for
        // this write's error.
        errno = 0;
        if (out.write(buffer, n) != n)
            return writeFailure(target, errno, out.errorString());
    }
    errno = 0;
    // An early return without commit leaves the target untouched, since QSaveFile discards its
    // uncommitted file.
    if (!out.commit())
        return writeFailure(target, errno, out.errorString());
    return std::nullopt;
}

QString safeFileName(const QString& text)
{
    // Keeps at most 100 characters. For example, "../a" becomes ".._a" and then "_._a".
    QString file = text.left(100);
    for (QChar& c : file) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    if (file.startsWith(u'.'))
        file[0] = u'_'; // no hidden files, no "." or ".."
    if (file.isEmpty())
        file = u"_"_s;
    return file;
}

std::optional<QString> moveInto(const QString& finished, const QString& target)
{
    if (std::rename(QFile::encodeName(finished).constData(), QFile::encodeName(target).constData()) == 0)
        return std::nullopt;
    // Only a rename across devices falls back to copying; any other failure is reported as the
    // system's error text.
    if (errno != EXDEV)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (std::optional<QString> problem = copyWhole(finished, target))
        return problem;
    // The finished file is removed only after its copy is committed.
    QFile::remove(finished);
    return std::nullopt;
}

} // namespace FileCopy
