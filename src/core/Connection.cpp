#include "core/Connection.h"

#include "core/KeyDerivation.h"
#include "core/ProgramHome.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <cstring>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

namespace conn {
namespace {

int g_openCount = 0;
std::unique_ptr<Connection> g_connection;

// SQLCipher 3 derives the page key with PBKDF2-HMAC-SHA1 over the file's 16-byte salt. Deriving it
// once per process and salt, and handing the engine the raw key, keeps an open under a millisecond.
constexpr int kSaltSize = 16;
constexpr int kKdfIterations = 64000;
constexpr int kKeySize = 32;

QByteArray rawKeyFor(const QString& password, const QByteArray& salt)
{
    static QMutex mutex;
    static QHash<QByteArray, QByteArray> cache;
    const QByteArray pass = password.toUtf8();
    const QByteArray cacheKey = salt + '\0' + pass;
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(cacheKey); it != cache.constEnd())
        return *it;
    const QByteArray raw =
        "x'" + KeyDerivation::pbkdf2HmacSha1(pass, salt, kKdfIterations, kKeySize).toHex().toUpper() + "'";
    cache.insert(cacheKey, raw);
    return raw;
}

QString engineText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

// A function of the engine (sqlcipher_export) reports a full disk as a plain error with the
// engine's own words for it.
int primaryCode(int rc, sqlite3* db)
{
    if ((rc & 0xff) == SQLITE_ERROR && db && std::strcmp(sqlite3_errmsg(db), sqlite3_errstr(SQLITE_FULL)) == 0)
        return SQLITE_FULL;
    return rc & 0xff;
}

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
        return u"数据库操作失败：%1"_s.arg(engineText(db));
    }
}

[[noreturn]] void fail(int rc, sqlite3* db)
{
    if (primaryCode(rc, db) == SQLITE_FULL)
        throw DiskFull(describe(rc, db));
    throw DbError(describe(rc, db));
}

void bindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const QVariant& value);

class Statement final {
    Q_DISABLE_COPY_MOVE(Statement)
public:
    Statement(sqlite3* db, const QString& sql, const QVariantList& params) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr); rc != SQLITE_OK)
            fail(rc, db);
        if (sqlite3_bind_parameter_count(m_stmt) != params.size())
            throw DbError(u"数据库操作失败：语句参数个数不符。"_s);
        for (int i = 0; i < params.size(); ++i)
            bindValue(db, m_stmt, i + 1, params.at(i));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }

    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(rc, m_db);
    }

    int columnCount() const { return sqlite3_column_count(m_stmt); }
    sqlite3_stmt* handle() const { return m_stmt; }
    QString columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }

    QVariant column(int i) const
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                              sqlite3_column_bytes(m_stmt, i)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)),
                                       sqlite3_column_bytes(m_stmt, i)));
        default:
            return QVariant();
        }
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void bindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (value.isNull() && value.typeId() != QMetaType::QString) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(rc, db);
}


QString quoted(const QString& identifier)
{
    Q_ASSERT(!identifier.contains(u'"'));
    return u'"' + identifier + u'"';
}

// Opens the handle and keys it; on any failure the handle is closed and DbError thrown.
sqlite3* openHandle(const QString& file, int flags, std::chrono::milliseconds busyWait = Connection::kBusyWait)
{
    sqlite3* db = nullptr;
    // A connection is used by one thread at a time: the engine need not lock it on every call
    // (each column of each row).
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = describe(rc, db);
        sqlite3_close(db);
        throw DbError(message);
    }
    sqlite3_busy_timeout(db, int(busyWait.count()));
    return db;
}

int verifyKey(sqlite3* db)
{
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

} // namespace

// ---- StreamRow -----------------------------------------------------------------------------

QString StreamRow::text(int position) const
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, position)),
                             sqlite3_column_bytes(m_statement, position));
}

QByteArrayView StreamRow::utf8(int position) const
{
    return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, position)),
                          sqlite3_column_bytes(m_statement, position));
}

qint64 StreamRow::integer(int position) const
{
    return sqlite3_column_int64(m_statement, position);
}

// ---- Recordset -----------------------------------------------------------------------------

int Recordset::columnIndex(const QString& name) const
{
    return m_index.value(name.toLower(), -1);
}

int Recordset::checkedIndex(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(u"数据库操作失败：找不到字段“%1”。"_s.arg(name));
    return i;
}

QVariant Recordset::value(int position) const
{
    if (position < 0 || position >= m_columns.size())
        throw DbError(u"数据库操作失败：字段位置 %1 超出范围。"_s.arg(position));
    if (m_adding || eof()) {
        if (m_pending.contains(position))
            return m_pending.value(position);
        if (eof())
            throw DbError(u"数据库操作失败：当前没有记录。"_s);
    }
    if (m_pending.contains(position))
        return m_pending.value(position);
    return m_rows.at(m_pos).at(position);
}

QVariant Recordset::value(const QString& name) const
{
    return value(checkedIndex(name));
}

void Recordset::requireEditable() const
{
    if (m_table.isEmpty() || !m_connection)
        throw DbError(u"数据库操作失败：该结果集为只读。"_s);
}

void Recordset::addNew()
{
    requireEditable();
    m_adding = true;
    m_pending.clear();
}

void Recordset::setValue(int position, const QVariant& value)
{
    requireEditable();
    if (position < 0 || position >= m_columns.size())
        throw DbError(u"数据库操作失败：字段位置 %1 超出范围。"_s.arg(position));
    if (!m_adding && eof())
        throw DbError(u"数据库操作失败：当前没有记录。"_s);
    m_pending.insert(position, value);
}

void Recordset::setValue(const QString& name, const QVariant& value)
{
    setValue(checkedIndex(name), value);
}

void Recordset::update()
{
    requireEditable();
    QStringList names;
    QStringList marks;
    QVariantList params;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        names << quoted(m_columns.at(it.key()));
        marks << u"?"_s;
        params << it.value();
    }
    if (m_adding) {
        const QString sql = names.isEmpty()
                                ? u"INSERT INTO %1 DEFAULT VALUES"_s.arg(quoted(m_table))
                                : u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(m_table), names.join(u','),
                                                                           marks.join(u','));
        m_connection->execute(sql, params);
        const qint64 rowId = m_connection->lastInsertId();
        Recordset fresh = m_connection->read(u"SELECT * FROM %1 WHERE rowid = ?"_s.arg(quoted(m_table)), {rowId});
        if (fresh.recordCount() == 1) {
            m_rows.append(fresh.m_rows.first());
            m_rowIds.append(rowId);
            m_pos = m_rows.size() - 1;
        }
    } else if (!names.isEmpty()) {
        QStringList sets;
        for (const QString& n : names)
            sets << n + u" = ?"_s;
        params << m_rowIds.at(m_pos);
        m_connection->execute(u"UPDATE %1 SET %2 WHERE rowid = ?"_s.arg(quoted(m_table), sets.join(u',')), params);
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
            m_rows[m_pos][it.key()] = it.value();
    }
    m_adding = false;
    m_pending.clear();
}

void Recordset::deleteCurrent()
{
    requireEditable();
    if (eof())
        throw DbError(u"数据库操作失败：当前没有记录。"_s);
    m_connection->execute(u"DELETE FROM %1 WHERE rowid = ?"_s.arg(quoted(m_table)), {m_rowIds.at(m_pos)});
    m_rows.removeAt(m_pos);
    m_rowIds.removeAt(m_pos);
}

// ---- Connection ----------------------------------------------------------------------------

Connection::Connection(sqlite3* db) : m_db(db)
{
    ++g_openCount;
}

Connection::~Connection()
{
    sqlite3_close_v2(m_db);
    --g_openCount;
}

int Connection::openCount()
{
    return g_openCount;
}

std::unique_ptr<Connection> Connection::open(const QString& file, const QString& password, Access access,
                                             std::chrono::milliseconds busyWait)
{
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const QFileInfo info(file);
    if (!info.isFile())
        throw DbError(u"找不到数据库文件：%1"_s.arg(QDir::toNativeSeparators(file)));
    QFile raw(file);
    if (!raw.open(QIODevice::ReadOnly))
        throw DbError(u"无法读取数据库文件：%1"_s.arg(QDir::toNativeSeparators(file)));
    const QByteArray salt = raw.read(kSaltSize);
    raw.close();
    if (salt.size() < kSaltSize)
        throw DbError(describe(SQLITE_NOTADB, nullptr));

    sqlite3* db = openHandle(file, flags, busyWait);
    const QByteArray key = rawKeyFor(password, salt);
    sqlite3_key(db, key.constData(), int(key.size()));
    int rc = verifyKey(db);
    if (rc == SQLITE_NOTADB) {
        // A file written with other key-derivation settings: let the engine derive the key itself.
        sqlite3_close(db);
        db = openHandle(file, flags, busyWait);
        const QByteArray pass = password.toUtf8();
        sqlite3_key(db, pass.constData(), int(pass.size()));
        rc = verifyKey(db);
    }
    if (rc != SQLITE_OK) {
        const QString message = describe(rc, db);
        sqlite3_close(db);
        throw DbError(message);
    }
    return std::unique_ptr<Connection>(new Connection(db));
}

std::unique_ptr<Connection> Connection::create(const QString& file, const QString& password)
{
    if (QFileInfo::exists(file))
        throw DbError(u"数据库文件已经存在：%1"_s.arg(QDir::toNativeSeparators(file)));
    sqlite3* db = openHandle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QByteArray pass = password.toUtf8();
    sqlite3_key(db, pass.constData(), int(pass.size()));
    if (int rc = verifyKey(db); rc != SQLITE_OK) {
        const QString message = describe(rc, db);
        sqlite3_close(db);
        QFile::remove(file);
        throw DbError(message);
    }
    return std::unique_ptr<Connection>(new Connection(db));
}

std::unique_ptr<Connection> Connection::inMemory()
{
    return std::unique_ptr<Connection>(new Connection(openHandle(u":memory:"_s, SQLITE_OPEN_READWRITE)));
}

Recordset Connection::read(const QString& sql, const QVariantList& params)
{
    Statement statement(m_db, sql, params);
    Recordset result;
    const int columns = statement.columnCount();
    for (int i = 0; i < columns; ++i) {
        result.m_columns << statement.columnName(i);
        result.m_index.insert(result.m_columns.last().toLower(), i);
    }
    while (statement.step()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = statement.column(i);
        result.m_rows.append(std::move(row));
    }
    return result;
}

Recordset Connection::openForChange(const QString& table, const QString& where, const QVariantList& params)
{
    QString sql = u"SELECT rowid, * FROM %1"_s.arg(quoted(table));
    if (!where.isEmpty())
        sql += u" WHERE "_s + where;
    Recordset withIds = read(sql, params);
    Recordset result;
    result.m_connection = this;
    result.m_table = table;
    for (int i = 1; i < withIds.m_columns.size(); ++i) {
        result.m_columns << withIds.m_columns.at(i);
        result.m_index.insert(withIds.m_columns.at(i).toLower(), i - 1);
    }
    result.m_rows.reserve(withIds.m_rows.size());
    for (auto& row : withIds.m_rows) {
        result.m_rowIds.append(row.first().toLongLong());
        row.removeFirst();
        result.m_rows.append(std::move(row));
    }
    return result;
}

void Connection::stream(const QString& sql, const QVariantList& params,
                        const std::function<void(const StreamRow&)>& each)
{
    Statement statement(m_db, sql, params);
    const StreamRow row(statement.handle());
    while (statement.step())
        each(row);
}

qint64 Connection::execute(const QString& sql, const QVariantList& params)
{
    Statement statement(m_db, sql, params);
    while (statement.step()) {
    }
    return sqlite3_changes(m_db);
}

qint64 Connection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void Connection::inTransaction(const std::function<void()>& work)
{
    runTransaction(u"BEGIN IMMEDIATE"_s, work);
}

void Connection::inSnapshot(const std::function<void()>& work)
{
    runTransaction(u"BEGIN"_s, work);
}

void Connection::runTransaction(const QString& begin, const std::function<void()>& work)
{
    execute(begin);
    try {
        work();
        execute(u"COMMIT"_s); // a commit kept waiting too long is undone as well
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- Prepared ----------------------------------------------------------------------------

Prepared::Prepared(Connection& cn, const QString& sql) : m_db(cn.handle())
{
    const QByteArray text = sql.toUtf8();
    if (int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr); rc != SQLITE_OK)
        fail(rc, m_db);
}

Prepared::~Prepared()
{
    sqlite3_finalize(m_stmt);
}

void Prepared::run(const QVariantList& params)
{
    sqlite3_reset(m_stmt);
    for (int i = 0; i < params.size(); ++i)
        bindValue(m_db, m_stmt, i + 1, params.at(i));
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(rc, m_db);
}

// ---- The program's connection ------------------------------------------------------------

QString programPassword()
{
    const QString password = ProgramHome::databasePassword();
    if (password.isEmpty())
        throw DbError(u"设置文件 hrpay.ini 中的数据库密码（[database] password）为空。为保护数据，程序不使用空密码，"
                      u"请填写密码后再启动。"_s);
    return password;
}

std::future<void> deriveKeyAhead()
{
    QFile raw(ProgramHome::dataFile());
    const QString password = ProgramHome::databasePassword();
    if (password.isEmpty() || !raw.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = raw.read(kSaltSize);
    if (salt.size() < kSaltSize)
        return {};
    return std::async(std::launch::async, [password, salt] { rawKeyFor(password, salt); });
}

Connection& openConnection()
{
    g_connection.reset();
    g_connection = Connection::open(ProgramHome::dataFile(), programPassword());
    return *g_connection;
}

void closeConnection()
{
    g_connection.reset();
}

Connection* currentConnection()
{
    return g_connection.get();
}

namespace {
QString likeEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}
} // namespace

QString likeContains(const QString& text)
{
    return u'%' + likeEscaped(text) + u'%';
}

QString likeStartsWith(const QString& text)
{
    return likeEscaped(text) + u'%';
}

} // namespace conn
