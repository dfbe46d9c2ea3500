/*
 * Turns a failed libpq result or connection into the operator's message. The result's SQLSTATE
 * picks a fixed message, and anything unmatched falls back to the server's primary message or the
 * connection's error text. fail throws DiskFull for the disk-full state, so callers can tell it
 * apart, and DbError for every other failure.
 */
#include "core/postgresql/PostgresErrors.h"

#include "core/Connection.h"

using namespace Qt::StringLiterals;

namespace conn::postgresql {
namespace {

const QString kDiskFull = u"磁盘空间不足，数据未能保存。"_s;

QString sqlState(const PGresult* result)
{
    // A null result gives an empty state, which matches none of the codes below, so only the
    // connection-status check can still pick the interrupted-connection wording.
    return result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
}

QString serverText(const PGresult* result, const PGconn* connection)
{
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // Without a result or a primary field, the connection's last error is used; it is trimmed
    // because libpq's messages end in a newline.
    return QString::fromUtf8(primary ? primary : PQerrorMessage(connection)).trimmed();
}

} // namespace

QString describe(const PGresult* result, const PGconn* connection)
{
    const QString state = sqlState(result);
    if (state == u"53100"_s)
        return kDiskFull;
    if (state == u"55P03"_s || state == u"40001"_s || state == u"40P01"_s)
        return u"数据库正被其他程序占用，请稍后再试。"_s;
    if (state == u"42501"_s || state == u"25006"_s)
        return u"数据库不可写入，请检查数据库用户的权限。"_s;
    if (state == u"XX001"_s || state == u"XX002"_s)
        return u"数据库文件已损坏。"_s;
    if (state == u"58030"_s)
        return u"读写数据库文件时出错。"_s;
    // This is tested after the specific codes, so a known fault keeps its own message even when
    // the connection has also dropped.
    if (state.startsWith(u"08"_s) || state.startsWith(u"57P"_s) || PQstatus(connection) != CONNECTION_OK)
        return u"与数据库服务器的连接已中断：%1"_s.arg(serverText(result, connection));
    return u"数据库操作失败：%1"_s.arg(serverText(result, connection));
}

void fail(const PGresult* result, const PGconn* connection)
{
    if (sqlState(result) == u"53100"_s)
        throw DiskFull(describe(result, connection));
    throw DbError(describe(result, connection));
}

QString describeConnectionFailure(const PGconn* connection)
{
    if (connection && PQconnectionNeedsPassword(connection))
        return u"无法连接数据库服务器：服务器要求密码。请把密码写入 PostgreSQL 的密码文件（~/.pgpass）"
               u"或环境变量 PGPASSWORD，不要写入 hrpay.ini。"_s;
    const QString detail = connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed() : QString();
    // A null connection or an empty error text gets the out-of-memory wording, since no other
    // cause can be read.
    return u"无法连接数据库服务器：%1"_s.arg(detail.isEmpty() ? u"内存不足"_s : detail);
}

} // namespace conn::postgresql
