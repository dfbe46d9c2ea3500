#include "core/Connection.h"

#include "core/SecretBytes.h"
#include "core/sqlcipher/SqlCipherDialect.h"
#include "core/sqlcipher/SqlCipherErrors.h"
#include "core/sqlcipher/SqlCipherKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <iterator>
#include <numeric>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

// The embedded engine: SQLCipher, one encrypted file. Everything that is this engine's own way
// lives here, in SqlCipherErrors (its result codes) and in SqlCipherKeys (its page keys).
namespace conn::sqlcipher {
namespace {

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

// A prepared statement that finalises itself; its current row is read through StreamRow.
class Statement final : public StreamRow, public PreparedStatement {
    Q_DISABLE_COPY_MOVE(Statement)
public:
    Statement(sqlite3* db, const QString& sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr); rc != SQLITE_OK)
            fail(rc, db);
    }
    ~Statement() override { sqlite3_finalize(m_stmt); }

    void bind(const QVariantList& params)
    {
        if (sqlite3_bind_parameter_count(m_stmt) != params.size())
            throw DbError(u"数据库操作失败：语句参数个数不符。"_s);
        for (int i = 0; i < params.size(); ++i)
            bindValue(m_db, m_stmt, i + 1, params.at(i));
    }

    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(rc, m_db);
    }

    qint64 run(const QVariantList& params) override
    {
        sqlite3_reset(m_stmt);
        bind(params);
        while (step()) {
        }
        return sqlite3_changes(m_db);
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QString columnName(int i) const override { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }
    bool isNull(int i) const override { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
    QString text(int i) const override
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                 sqlite3_column_bytes(m_stmt, i));
    }
    QByteArrayView utf8(int i) const override
    {
        return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                              sqlite3_column_bytes(m_stmt, i));
    }
    qint64 integer(int i) const override { return sqlite3_column_int64(m_stmt, i); }
    QVariant value(int i) const override
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_TEXT:
            return QVariant(text(i));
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

class SqlCipherConnection final : public Connection {
public:
    explicit SqlCipherConnection(sqlite3* db) : m_db(db) {}
    ~SqlCipherConnection() override { sqlite3_close_v2(m_db); }

    void stream(const QString& sql, const QVariantList& params,
                const std::function<void(const StreamRow&)>& each) override
    {
        Statement statement(m_db, sql);
        statement.bind(params);
        while (statement.step())
            each(statement);
    }

    qint64 execute(const QString& sql, const QVariantList& params) override
    {
        Statement statement(m_db, sql);
        statement.bind(params);
        while (statement.step()) {
        }
        return sqlite3_changes(m_db);
    }

    qint64 lastInsertId() const override { return sqlite3_last_insert_rowid(m_db); }

    std::unique_ptr<PreparedStatement> prepare(const QString& sql) override
    {
        return std::make_unique<Statement>(m_db, sql);
    }

    void inTransaction(const std::function<void()>& work) override
    {
        if (sqlite3_get_autocommit(m_db) == 0)
            runNested(work);
        else
            runTransaction("BEGIN IMMEDIATE", work);
    }
    void inSnapshot(const std::function<void()>& work) override { runTransaction("BEGIN", work); }
    void lockForTransaction(Exclusive) override {} // BEGIN IMMEDIATE keeps every other writer out
    void keepWritersOut(const QStringList&) override {}

    qint64 lastKeyGiven(const QString& table, const QString&) override
    {
        return hasTable(u"sqlite_sequence"_s) ? integer(u"SELECT seq FROM sqlite_sequence WHERE name = ?"_s, {table}) : 0;
    }

    void continueKeysAfter(const QString& table, const QString&, qint64 key) override
    {
        // Only AUTOINCREMENT keys remember what they gave, in sqlite_sequence.
        if (!text(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {table})
                 .contains(u"AUTOINCREMENT"_s))
            return;
        if (execute(u"UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"_s, {key, table}) == 0)
            execute(u"INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"_s, {table, key});
    }

    std::vector<qint64> takeKeys(const QString& table, const QString& column, qint64 count) override
    {
        // Inside the writing transaction no one else adds rows; the counter moves past the keys.
        const qint64 last = std::max(lastKeyGiven(table, column),
                                     integer(u"SELECT COALESCE(max(%1), 0) FROM %2"_s.arg(column, table)));
        std::vector<qint64> keys(size_t(std::max<qint64>(count, 0)));
        std::iota(keys.begin(), keys.end(), last + 1);
        if (count > 0)
            continueKeysAfter(table, column, last + count);
        return keys;
    }

    bool lookUpTable(const QString& name) override
    {
        return exists(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"_s, {name});
    }

    QStringList columnNames(const QString& table) override
    {
        // This engine's pragmas take no bound values: the name is quoted as an identifier.
        QString quoted = table;
        quoted.replace(u'"', u"\"\""_s);
        QStringList names;
        stream(u"PRAGMA table_info(\"%1\")"_s.arg(quoted), {},
               [&](const StreamRow& row) { names << row.text(1); });
        return names;
    }

    const Dialect& dialect() const override { return sqlcipher::dialect(); }

private:
    // Inside a transaction already: the work is undone alone when it throws, and commits with the
    // transaction around it.
    void runNested(const std::function<void()>& work)
    {
        if (int rc = sqlite3_exec(m_db, "SAVEPOINT hrpay_nested", nullptr, nullptr, nullptr); rc != SQLITE_OK)
            fail(rc, m_db);
        try {
            work();
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK TO hrpay_nested", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "RELEASE hrpay_nested", nullptr, nullptr, nullptr);
            forgetTables();
            throw;
        }
        if (int rc = sqlite3_exec(m_db, "RELEASE hrpay_nested", nullptr, nullptr, nullptr); rc != SQLITE_OK)
            fail(rc, m_db);
    }

    void runTransaction(const char* begin, const std::function<void()>& work)
    {
        if (int rc = sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr); rc != SQLITE_OK)
            fail(rc, m_db);
        try {
            work();
            // A commit kept waiting too long is undone as well.
            if (int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK)
                fail(rc, m_db);
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            forgetTables();
            throw;
        }
    }

    sqlite3* m_db;
};

// Opens the handle; on failure the handle is closed and DbError thrown.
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

// The page sizes of this program's files, newest first. A new database gets the first: 4 KiB, the
// engine's current default, whose fuller pages make a smaller file that is read quicker. Files and
// backups written before have 1 KiB pages, the engine's older default. A file opens with the first
// that reads it, trying first the one that opened last.
constexpr int kPageSizes[] = {4096, 1024};
constexpr int kLayouts = int(std::size(kPageSizes));
std::atomic<int> lastOpened{0}; // index into kPageSizes

// Keys the handle and reads the file with pages of this size (an empty key: no encryption).
int useKey(sqlite3* db, const SecretBytes& key, int pageSize)
{
    sqlite3_key(db, key.data(), int(key.size()));
    if (!key.isEmpty()) {
        const QByteArray pragma = "PRAGMA cipher_page_size = " + QByteArray::number(pageSize);
        if (const int rc = sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
            return rc;
    }
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

[[noreturn]] void closeAndFail(sqlite3* db, int rc)
{
    const QString message = describe(rc, db);
    sqlite3_close(db);
    throw DbError(message);
}

} // namespace
} // namespace conn::sqlcipher

namespace conn {

using namespace sqlcipher;

std::unique_ptr<Connection> Connection::open(const QString& file, const QString& password, Access access,
                                             std::chrono::milliseconds busyWait)
{
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!QFileInfo(file).isFile())
        throw DbError(u"找不到数据库文件：%1"_s.arg(QDir::toNativeSeparators(file)));
    QFile raw(file);
    if (!raw.open(QIODevice::ReadOnly))
        throw DbError(u"无法读取数据库文件：%1"_s.arg(QDir::toNativeSeparators(file)));
    const QByteArray salt = raw.read(kSaltSize);
    raw.close();
    if (salt.size() < kSaltSize)
        throw DbError(describe(SQLITE_NOTADB, nullptr));

    // The key derived here first; a file written with other key-derivation settings gets the
    // password, and the engine derives its key itself.
    const int first = lastOpened.load();
    int rc = SQLITE_NOTADB;
    sqlite3* db = nullptr;
    for (const SecretBytes& key : {rawKey(password, salt), SecretBytes::utf8(password)}) {
        for (int tried = 0; tried < kLayouts && rc == SQLITE_NOTADB; ++tried) {
            const int layout = (first + tried) % kLayouts;
            if (db)
                sqlite3_close(db);
            db = openHandle(file, flags, busyWait);
            rc = useKey(db, key, kPageSizes[layout]);
            if (rc == SQLITE_OK) {
                lastOpened.store(layout);
                return std::make_unique<SqlCipherConnection>(db);
            }
        }
    }
    closeAndFail(db, rc);
}

std::unique_ptr<Connection> Connection::create(const QString& file, const QString& password)
{
    if (QFileInfo::exists(file))
        throw DbError(u"数据库文件已经存在：%1"_s.arg(QDir::toNativeSeparators(file)));
    sqlite3* db = openHandle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (int rc = useKey(db, SecretBytes::utf8(password), kPageSizes[0]); rc != SQLITE_OK) {
        const QString message = describe(rc, db);
        sqlite3_close(db);
        QFile::remove(file);
        throw DbError(message);
    }
    return std::make_unique<SqlCipherConnection>(db);
}

std::unique_ptr<Connection> Connection::inMemory()
{
    return std::make_unique<SqlCipherConnection>(openHandle(u":memory:"_s, SQLITE_OPEN_READWRITE));
}

} // namespace conn
