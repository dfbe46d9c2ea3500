#include "Backup.h"

#include "ProgramHome.h"
#include "Schema.h"
#include "conn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace Backup {
namespace {

// Writes a whole copy of `source` to `target` through a temporary file and a rename, so the
// target is either the old file or the complete new one.
void copyWhole(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Failed(u"无法读取 %1：%2"_s.arg(QDir::toNativeSeparators(source), in.errorString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Failed(u"无法写入 %1：%2"_s.arg(QDir::toNativeSeparators(target), out.errorString()));
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            throw Failed(u"读取 %1 出错：%2"_s.arg(QDir::toNativeSeparators(source), in.errorString()));
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            throw Failed(u"写入 %1 出错：%2"_s.arg(QDir::toNativeSeparators(target), out.errorString()));
    }
    if (!out.commit())
        throw Failed(u"无法完成 %1：%2"_s.arg(QDir::toNativeSeparators(target), out.errorString()));
}

} // namespace

QString backupFileName(const QDate& day)
{
    return ProgramHome::backupDir() + u'/' + day.toString(u"yyyy-MM-dd"_s) + u" 备份卡.bak"_s;
}

QString makeBackup(const QDate& day)
{
    const QString target = backupFileName(day);
    if (!QFileInfo(ProgramHome::backupDir()).isDir())
        throw Failed(u"备份文件夹不存在"_s);
    copyWhole(ProgramHome::dataFile(), target);
    return target;
}

bool isProgramDatabase(const QString& file)
{
    try {
        auto cn = conn::Connection::open(file, ProgramHome::databasePassword(), conn::Connection::Access::ReadOnly);
        return Schema::hasAllTables(*cn);
    } catch (const conn::DbError&) {
        return false;
    }
}

QString restore(const QString& chosenFile, const QDateTime& now)
{
    const QString data = ProgramHome::dataFile();
    if (!QFileInfo(chosenFile).isFile())
        throw Failed(u"找不到所选文件"_s);
    if (QFileInfo(chosenFile).canonicalFilePath() == QFileInfo(data).canonicalFilePath())
        throw Failed(u"所选文件就是当前数据库"_s);
    if (!isProgramDatabase(chosenFile))
        throw Failed(u"所选文件不是本程序的数据库备份"_s);
    conn::CloseConnection();

    const QString safety = ProgramHome::backupDir() + u'/' + now.toString(u"yyyy-MM-dd hhmmss"_s) +
                           u" 还原前自动保存.bak"_s;
    if (QFileInfo::exists(data))
        copyWhole(data, safety);
    copyWhole(chosenFile, data);
    return safety;
}

} // namespace Backup
