#include "core/Backup.h"

#include "core/Connection.h"
#include "core/FileCopy.h"
#include "core/ProgramHome.h"
#include "core/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Backup {
namespace {

void copyWhole(const QString& source, const QString& target)
{
    QString problem;
    if (!FileCopy::copyWhole(source, target, &problem))
        throw Failed(problem);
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
    conn::closeConnection();

    const QString safety = ProgramHome::backupDir() + u'/' + now.toString(u"yyyy-MM-dd hhmmss"_s) +
                           u" 还原前自动保存.bak"_s;
    if (QFileInfo::exists(data))
        copyWhole(data, safety);
    copyWhole(chosenFile, data);
    return safety;
}

} // namespace Backup
