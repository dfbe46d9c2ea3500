/*
 * Turns engine result codes into operator messages and exceptions. primaryCode strips the extended
 * bits and recognises a full disk that was reported as a plain error. describe then picks the
 * message from that code, and fail throws DiskFull or DbError after the same check.
 */
#include "core/sqlcipher/SqlCipherErrors.h"

#include "core/Connection.h"

#include <cstring>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

namespace conn::sqlcipher {
namespace {

QString engineText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

// A function of the engine (sqlcipher_export) reports a full disk as a plain error with the
// engine's own words for it.
int primaryCode(int rc, sqlite3* db)
{
    // The low byte is the primary code; for example SQLITE_IOERR_READ (266) masks to SQLITE_IOERR
    // (10).
    if ((rc & 0xff) == SQLITE_ERROR && db && std::strcmp(sqlite3_errmsg(db), sqlite3_errstr(SQLITE_FULL)) == 0)
        return SQLITE_FULL;
    return rc & 0xff;
}

} // namespace

QString describe(int rc, sqlite3* db)
{
    switch (primaryCode(rc, db)) {
    case SQLITE_NOTADB:
        return u"无法打开数据库：数据库密码不正确，或者该文件不是本程序的数据库。"_s;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"数据库正被其他程序占用，请稍后再试。"_s;
    case SQLITE_CANTOPEN:
        return u"无法打开数据库文件。"_s;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return u"数据库文件不可写入，请检查文件权限。"_s;
    case SQLITE_FULL:
        return u"磁盘空间不足，数据未能保存。"_s;
    case SQLITE_CORRUPT:
        return u"数据库文件已损坏。"_s;
    case SQLITE_IOERR:
        return u"读写数据库文件时出错。"_s;
    default:
        // Codes without a message of their own fall back to the engine's text, which is empty when
        // db is null.
        return u"数据库操作失败：%1"_s.arg(engineText(db));
    }
}

void fail(int rc, sqlite3* db)
{
    if (primaryCode(rc, db) == SQLITE_FULL)
        throw DiskFull(describe(rc, db));
    throw DbError(describe(rc, db));
}

} // namespace conn::sqlcipher
