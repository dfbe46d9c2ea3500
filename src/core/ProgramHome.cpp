/*
 * Resolves every path the program uses from one home folder, kept in g_home for the whole process:
 * it is set by setPath or, on first use, taken from the program's own folder. Each file and folder
 * accessor appends a fixed relative name to path(), so a home meant to differ from the default
 * must be set before any of them is first called. The file also makes owner-only folders, clears
 * stale files from tmp/ and reads two settings from the INI file in the home.
 */
#include "core/ProgramHome.h"

#include "core/AppError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {
QString g_home;

// Opens the INI file anew on each call, so an edit made on disk is seen on the next read; a
// missing file or key gives defaultValue.
QString setting(const QString& key, const QString& defaultValue)
{
    QSettings settings(ProgramHome::settingsFile(), QSettings::IniFormat);
    return settings.value(key, defaultValue).toString();
}
} // namespace

namespace ProgramHome {

void setPath(const QString& dir)
{
    // Made absolute and cleaned: with /opt as the working folder, "x/../home" becomes "/opt/home",
    // so every derived path joins with exactly one "/".
    g_home = QDir::cleanPath(QDir(dir).absolutePath());
}

QString path()
{
    // Without an application object, the executable's real folder is found through /proc/self/exe,
    // a Linux path.
    if (g_home.isEmpty()) // the program's folder; asked for before the application object, too
        setPath(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                             : QFileInfo(u"/proc/self/exe"_s).canonicalPath());
    return g_home;
}

QString dataDir() { return path() + u"/data"_s; }
QString dataFile() { return path() + u"/data/data.mdb"_s; }
QString backupDir() { return path() + u"/backup"_s; }
QString photosDir() { return path() + u"/photos"_s; }
QString exportsDir() { return path() + u"/exports"_s; }
QString settingsFile() { return path() + u"/hrpay.ini"_s; }
QString layoutFile() { return path() + u"/layout.ini"_s; }
QString lockFile() { return path() + u"/hrpay.lock"_s; }
QString loginFailuresFile() { return path() + u"/hrpay.logins"_s; }

QString asset(const QString& relativePath)
{
    // The relative path is used as given: "bg/bg.jpg" is looked for at <home>/bg/bg.jpg, and a
    // folder of that name also falls back to the resource.
    const QString local = path() + u'/' + relativePath;
    if (QFileInfo(local).isFile())
        return local;
    return u":/"_s + relativePath;
}

bool makePrivateFolder(const QString& dir)
{
    // An existing folder is accepted as it is, whatever its permissions.
    if (QFileInfo(dir).isDir())
        return true;
    const QString parent = QFileInfo(dir).absolutePath();
    // Missing parents are made with default permissions; only the last folder is made owner-only.
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    // Set again after making it: the process's umask may have taken bits away.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    return QDir().mkdir(dir, ownerOnly) && QFile::setPermissions(dir, ownerOnly);
}

QString privateTempDir()
{
    const QString dir = path() + u"/tmp"_s;
    if (!makePrivateFolder(dir))
        throw AppError(u"无法创建临时文件夹：%1"_s.arg(QDir::toNativeSeparators(dir)));
    return dir;
}

void cleanPrivateTemp()
{
    QDir dir(path() + u"/tmp"_s);
    // Files whose last change is more than 3600 seconds old are removed; subfolders are left, and
    // a missing tmp/ gives an empty list.
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden))
        if (file.lastModified() < stale)
            QFile::remove(file.absoluteFilePath());
}

// The home is made first, so its children are made inside a folder that exists; an existing folder
// the process cannot write to throws as well.
void ensureFolders()
{
    // A home made here is its owner's alone, like the folders in it; one that exists is left as it is.
    for (const QString& dir : {path(), dataDir(), backupDir(), photosDir(), exportsDir()})
        if (!makePrivateFolder(dir) || !QFileInfo(dir).isWritable())
            throw AppError(u"程序目录不可写，无法创建文件夹：%1"_s.arg(QDir::toNativeSeparators(dir)));
}

QString databasePassword()
{
    // When hrpay.ini lacks the key, a built-in default is returned.
    return setting(u"database/password"_s, u"hr4Vault#26"_s);
}

QString initialOperatorPassword()
{
    // When hrpay.ini lacks the key, a built-in default is returned.
    return setting(u"operators/initial_password"_s, u"480317"_s);
}

} // namespace ProgramHome
