#include "core/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace FileCopy {

bool copyWhole(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"无法读取 %1：%2"_s.arg(QDir::toNativeSeparators(source), in.errorString());
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = u"无法写入 %1：%2"_s.arg(QDir::toNativeSeparators(target), out.errorString());
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            *error = u"读取 %1 出错：%2"_s.arg(QDir::toNativeSeparators(source), in.errorString());
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            *error = u"写入 %1 出错：%2"_s.arg(QDir::toNativeSeparators(target), out.errorString());
            return false;
        }
    }
    if (!out.commit()) {
        *error = u"无法完成 %1：%2"_s.arg(QDir::toNativeSeparators(target), out.errorString());
        return false;
    }
    return true;
}

} // namespace FileCopy
