#include "core/postgresql/PostgresConnection.h"

#include "core/postgresql/PostgresDialect.h"
#include "core/postgresql/PostgresErrors.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

// The server engine: PostgreSQL through libpq. Statements arrive written for both engines (`?`
// for each bound value) and are numbered here; values travel as text (bytes as bytea), so the
// server gives each the type its place in the statement asks for, as the embedded engine does.
namespace conn::postgresql {
namespace {

// Rows a cursor hands over at a time: a few megabytes at most for the widest lists.
constexpr int kRowsFetched = 4000;

// Type numbers of the server's catalogue that the rows are read by.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

struct Result final {
    Q_DISABLE_COPY_MOVE(Result)
    explicit Result(PGresult* r) : result(r) {}
    ~Result() { PQclear(result); }
    PGresult* result;
};

// A value that goes as SQL's NULL: nothing but a text (an empty text stays a text).
bool isNull(const QVariant& value)
{
    return value.isNull() && value.typeId() != QMetaType::QString;
}

// A whole number's or a real's text, as the server reads it; nothing for other values.
std::optional<QByteArray> numberText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Bool:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
        return QByteArray::number(value.toDouble(), 'g', 17);
    default:
        return std::nullopt;
    }
}

// The bound values in libpq's form, kept alive while the statement runs.
class Parameters final {
public:
    Parameters(const QVariantList& params, int expected)
    {
        if (params.size() != expected)
            throw DbError(u"数据库操作失败：语句参数个数不符。"_s);
        m_storage.reserve(params.size());
        for (const QVariant& value : params) {
            const bool null = isNull(value);
            Oid type = 0;
            int format = 0;
            if (std::optional<QByteArray> number = numberText(value)) {
                m_storage.push_back(*number);
            } else if (value.typeId() == QMetaType::QByteArray) {
                m_storage.push_back(value.toByteArray());
                type = kBytea;
                format = 1;
            } else {
                m_storage.push_back(value.toString().toUtf8());
            }
            m_types.push_back(type);
            m_formats.push_back(format);
            m_lengths.push_back(int(m_storage.back().size()));
            m_values.push_back(null ? nullptr : m_storage.back().constData());
        }
    }
    int count() const { return int(m_values.size()); }
    const Oid* types() const { return m_types.data(); }
    const char* const* values() const { return m_values.data(); }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<Oid> m_types;
    std::vector<const char*> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// One row of a result: the current row of a single-row result, or a row of a whole one.
class Row final : public StreamRow {
public:
    Row(const PGresult* result, int row) : m_result(result), m_row(row) {}

    int columnCount() const override { return PQnfields(m_result); }
    QString columnName(int i) const override { return QString::fromUtf8(PQfname(m_result, i)); }
    bool isNull(int i) const override { return PQgetisnull(m_result, m_row, i); }
    QString text(int i) const override { return QString::fromUtf8(raw(i), PQgetlength(m_result, m_row, i)); }
    QByteArrayView utf8(int i) const override { return QByteArrayView(raw(i), PQgetlength(m_result, m_row, i)); }
    qint64 integer(int i) const override
    {
        if (PQftype(m_result, i) == kBool)
            return *raw(i) == 't' ? 1 : 0;
        return std::strtoll(raw(i), nullptr, 10);
    }
    QVariant value(int i) const override
    {
        if (isNull(i))
            return QVariant();
        switch (PQftype(m_result, i)) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return QVariant(integer(i));
        case kFloat4:
        case kFloat8:
            return QVariant(std::strtod(raw(i), nullptr));
        case kNumeric: {
            // Sums of whole cents come back as numeric: whole numbers stay integers.
            const QByteArrayView digits = utf8(i);
            if (!digits.contains('.'))
                return QVariant(integer(i));
            return QVariant(std::strtod(raw(i), nullptr));
        }
        case kBytea: {
            size_t length = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw(i)), &length);
            QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(length));
            PQfreemem(bytes);
            return QVariant(copy);
        }
        default:
            return QVariant(text(i));
        }
    }

private:
    const char* raw(int i) const { return PQgetvalue(m_result, m_row, i); }

    const PGresult* m_result;
    int m_row;
};

class Statement final : public PreparedStatement {
    Q_DISABLE_COPY_MOVE(Statement)
public:
    Statement(PGconn* connection, const QString& sql, int number) : m_connection(connection)
    {
        const QByteArray text = numberedPlaceholders(sql, &m_parameterCount).toUtf8();
        m_name = QByteArray("hrpay_" + QByteArray::number(number));
        Result prepared(PQprepare(connection, m_name.constData(), text.constData(), 0, nullptr));
        if (PQresultStatus(prepared.result) != PGRES_COMMAND_OK)
            fail(prepared.result, connection);
    }
    ~Statement() override
    {
        // Fails harmlessly in a transaction that failed; the statement then goes with the connection.
        PQclear(PQexec(m_connection, QByteArray("DEALLOCATE " + m_name).constData()));
    }

    qint64 run(const QVariantList& params) override
    {
        const Parameters values(params, m_parameterCount);
        Result result(PQexecPrepared(m_connection, m_name.constData(), values.count(), values.values(),
                                     values.lengths(), values.formats(), 0));
        const ExecStatusType status = PQresultStatus(result.result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(result.result, m_connection);
        return std::strtoll(PQcmdTuples(result.result), nullptr, 10);
    }

private:
    PGconn* m_connection;
    QByteArray m_name;
    int m_parameterCount = 0;
};

// Rows sent to the server as COPY … FROM STDIN in text form, a batch at a time: one statement for
// thousands of rows, none planned; each batch complete in itself, so several can be filled together.
class CopyInserter final : public RowInserter {
public:
    CopyInserter(PGconn* connection, const QString& table, const QStringList& columns)
        : m_connection(connection),
          m_copy(u"COPY %1 (%2) FROM STDIN"_s.arg(table, columns.join(u", "_s)).toUtf8()),
          m_columns(int(columns.size()))
    {
    }

    void add(const QVariantList& values) override
    {
        if (values.size() != m_columns)
            throw DbError(u"数据库操作失败：语句参数个数不符。"_s);
        for (int i = 0; i < m_columns; ++i) {
            if (i > 0)
                m_lines += '\t';
            appendValue(values.at(i));
        }
        m_lines += '\n';
        if (++m_rows == kRowsCopied)
            send();
    }

    void finish() override
    {
        if (m_rows > 0)
            send();
    }

private:
    void appendValue(const QVariant& value)
    {
        if (isNull(value))
            m_lines += "\\N";
        else if (std::optional<QByteArray> number = numberText(value))
            m_lines += *number;
        else if (value.typeId() == QMetaType::QByteArray)
            m_lines += "\\\\x" + value.toByteArray().toHex();
        else
            escape(value.toString().toUtf8());
    }

    // The text form's escapes: backslash, tab, newline and carriage return.
    void escape(const QByteArray& text)
    {
        for (const char c : text) {
            const char* escaped = c == '\\'   ? "\\\\"
                                  : c == '\t' ? "\\t"
                                  : c == '\n' ? "\\n"
                                  : c == '\r' ? "\\r"
                                              : nullptr;
            if (escaped)
                m_lines += escaped;
            else
                m_lines += c;
        }
    }

    void send()
    {
        Result started(PQexec(m_connection, m_copy.constData()));
        if (PQresultStatus(started.result) != PGRES_COPY_IN)
            fail(started.result, m_connection);
        const bool sent = PQputCopyData(m_connection, m_lines.constData(), int(m_lines.size())) == 1 &&
                          PQputCopyEnd(m_connection, nullptr) == 1;
        m_lines.clear();
        m_rows = 0;
        std::unique_ptr<Result> failure;
        while (PGresult* next = PQgetResult(m_connection)) {
            auto result = std::make_unique<Result>(next);
            if (PQresultStatus(next) != PGRES_COMMAND_OK && !failure)
                failure = std::move(result);
        }
        if (failure)
            fail(failure->result, m_connection);
        if (!sent)
            fail(nullptr, m_connection);
    }

    static constexpr int kRowsCopied = 2000;

    PGconn* m_connection;
    QByteArray m_copy;
    int m_columns;
    int m_rows = 0;
    QByteArray m_lines;
};

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(PGconn* connection) : m_connection(connection) {}
    ~PostgresConnection() override { PQfinish(m_connection); }

    void stream(const QString& sql, const QVariantList& params,
                const std::function<void(const StreamRow&)>& each) override
    {
        // Through a cursor, some thousands of rows at a time: a long list is never held whole, and
        // no row costs a result of its own (libpq's single-row mode makes one for every row).
        const bool ownTransaction = PQtransactionStatus(m_connection) == PQTRANS_IDLE;
        if (ownTransaction)
            command("BEGIN");
        const QByteArray cursor = "hrpay_rows_" + QByteArray::number(++m_cursors);
        try {
            Result declared(run(u"DECLARE "_s + QString::fromLatin1(cursor) + u" NO SCROLL CURSOR FOR "_s + sql, params));
            const QByteArray fetch = "FETCH " + QByteArray::number(kRowsFetched) + " FROM " + cursor;
            int rows = kRowsFetched;
            while (rows == kRowsFetched) {
                Result batch(PQexec(m_connection, fetch.constData()));
                if (PQresultStatus(batch.result) != PGRES_TUPLES_OK)
                    fail(batch.result, m_connection);
                rows = PQntuples(batch.result);
                for (int row = 0; row < rows; ++row)
                    each(Row(batch.result, row));
            }
            command(QByteArray("CLOSE " + cursor).constData());
            if (ownTransaction)
                command("COMMIT");
        } catch (...) {
            // A failed statement took the cursor with it; a reader that stopped leaves it open.
            if (ownTransaction)
                PQclear(PQexec(m_connection, "ROLLBACK"));
            else if (PQtransactionStatus(m_connection) == PQTRANS_INTRANS)
                PQclear(PQexec(m_connection, QByteArray("CLOSE " + cursor).constData()));
            throw;
        }
    }

    void readFew(const QString& sql, const QVariantList& params,
                 const std::function<void(const StreamRow&)>& each) override
    {
        Result result(run(sql, params));
        for (int row = 0; row < PQntuples(result.result); ++row)
            each(Row(result.result, row));
    }

    qint64 execute(const QString& sql, const QVariantList& params) override
    {
        Result result(run(sql, params));
        return std::strtoll(PQcmdTuples(result.result), nullptr, 10);
    }

    qint64 lastInsertId() const override
    {
        // The server's last key given in this session; asked under a savepoint inside a
        // transaction until it is known to be there, since a session that made none makes the
        // question fail. Once given, it stays for the session (a bulk insert asks once a row).
        const bool guarded = !m_lastKeyGiven && PQtransactionStatus(m_connection) == PQTRANS_INTRANS;
        if (guarded)
            PQclear(PQexec(m_connection, "SAVEPOINT hrpay_last_key"));
        Result result(PQexec(m_connection, "SELECT lastval()"));
        const bool ok = PQresultStatus(result.result) == PGRES_TUPLES_OK && PQntuples(result.result) == 1;
        if (guarded)
            PQclear(PQexec(m_connection, ok ? "RELEASE SAVEPOINT hrpay_last_key"
                                            : "ROLLBACK TO SAVEPOINT hrpay_last_key"));
        m_lastKeyGiven = m_lastKeyGiven || ok;
        return ok ? std::strtoll(PQgetvalue(result.result, 0, 0), nullptr, 10) : 0;
    }

    std::unique_ptr<PreparedStatement> prepare(const QString& sql) override
    {
        return std::make_unique<Statement>(m_connection, sql, ++m_statements);
    }

    std::unique_ptr<RowInserter> insertMany(const QString& table, const QStringList& columns) override
    {
        return std::make_unique<CopyInserter>(m_connection, table, columns);
    }

    std::vector<qint64> takeKeys(const QString& table, const QString& column, qint64 count) override
    {
        std::vector<qint64> keys;
        keys.reserve(size_t(std::max<qint64>(count, 0)));
        stream(u"SELECT nextval(pg_get_serial_sequence(?, ?)) FROM generate_series(1, CAST(? AS bigint)) ORDER BY 1"_s,
               {table, column, count}, [&](const StreamRow& row) { keys.push_back(row.integer(0)); });
        return keys;
    }

    void inTransaction(const std::function<void()>& work) override
    {
        if (PQtransactionStatus(m_connection) != PQTRANS_IDLE)
            runNested(work);
        else
            runTransaction("BEGIN", work);
    }
    void inSnapshot(const std::function<void()>& work) override
    {
        runTransaction("BEGIN ISOLATION LEVEL REPEATABLE READ", work);
    }

    void lockForTransaction(Exclusive what) override
    {
        // Transaction-level advisory locks: let go by COMMIT or ROLLBACK, never left behind.
        const qint64 key = what == Exclusive::SettingUp ? 0x6872706179000001 : 0x6872706179000002; // "hrpay" 1, 2
        execute(u"SELECT pg_advisory_xact_lock(?)"_s, {key});
    }

    void keepWritersOut(const QStringList& tables) override
    {
        // EXCLUSIVE lets others read; the program's own tables, never a name from outside.
        if (!tables.isEmpty())
            execute(u"LOCK TABLE %1 IN EXCLUSIVE MODE"_s.arg(tables.join(u", "_s)), {});
    }

    qint64 lastKeyGiven(const QString& table, const QString& column) override
    {
        return integer(u"SELECT COALESCE(pg_sequence_last_value(CAST(pg_get_serial_sequence(?, ?) AS regclass)), 0)"_s,
                       {table, column});
    }

    void continueKeysAfter(const QString& table, const QString& column, qint64 key) override
    {
        execute(u"SELECT setval(pg_get_serial_sequence(?, ?), GREATEST(CAST(? AS bigint), 1), CAST(? AS bigint) > 0)"_s,
                {table, column, key, key});
    }

    bool lookUpTable(const QString& name) override
    {
        return exists(u"SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                      u"AND table_name = ?"_s, {name});
    }

    QStringList columnNames(const QString& table) override
    {
        // The rowid the dialect adds stands for the embedded engine's hidden one: not listed either.
        return texts(u"SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                     u"AND table_name = ? AND column_name <> 'rowid' ORDER BY ordinal_position"_s, {table});
    }

    const Dialect& dialect() const override { return postgresql::dialect(); }

private:
    PGresult* run(const QString& sql, const QVariantList& params)
    {
        int expected = 0;
        const QByteArray text = numberedPlaceholders(sql, &expected).toUtf8();
        const Parameters values(params, expected);
        PGresult* result = PQexecParams(m_connection, text.constData(), values.count(), values.types(),
                                        values.values(), values.lengths(), values.formats(), 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            Result failed(result);
            fail(result, m_connection);
        }
        return result;
    }

    void command(const char* sql)
    {
        Result result(PQexec(m_connection, sql));
        if (PQresultStatus(result.result) != PGRES_COMMAND_OK)
            fail(result.result, m_connection);
        // A transaction that failed on the way ends in a rollback even when asked to commit.
        if (qstrcmp(sql, "COMMIT") == 0 && qstrcmp(PQcmdStatus(result.result), "COMMIT") != 0)
            throw DbError(u"数据库操作失败：事务中的语句出错，全部修改已撤销。"_s);
    }

    // Inside a transaction already: the work is undone alone when it throws, and commits with the
    // transaction around it.
    void runNested(const std::function<void()>& work)
    {
        command("SAVEPOINT hrpay_nested");
        try {
            work();
        } catch (...) {
            PQclear(PQexec(m_connection, "ROLLBACK TO SAVEPOINT hrpay_nested"));
            PQclear(PQexec(m_connection, "RELEASE SAVEPOINT hrpay_nested"));
            forgetTables();
            throw;
        }
        command("RELEASE SAVEPOINT hrpay_nested");
    }

    void runTransaction(const char* begin, const std::function<void()>& work)
    {
        command(begin);
        try {
            work();
            command("COMMIT");
        } catch (...) {
            if (PQtransactionStatus(m_connection) != PQTRANS_IDLE)
                PQclear(PQexec(m_connection, "ROLLBACK"));
            forgetTables();
            throw;
        }
    }

    PGconn* m_connection;
    int m_statements = 0;
    int m_cursors = 0;
    mutable bool m_lastKeyGiven = false; // lastval() answers in this session
};

} // namespace

std::unique_ptr<Connection> connect(const DatabaseSettings::Server& server)
{
    // Each value is passed as itself, never spliced into a connection string.
    std::vector<QByteArray> keys{"dbname", "port", "client_encoding", "application_name", "options"};
    std::vector<QByteArray> values{server.dbname.toUtf8(), QByteArray::number(server.port), "UTF8", "hrpay",
                                   "-c standard_conforming_strings=on -c DateStyle=ISO"};
    for (const auto& [key, value] : {std::pair{"host", server.host}, std::pair{"user", server.user},
                                     std::pair{"sslmode", server.sslmode}}) {
        if (!value.isEmpty()) {
            keys.emplace_back(key);
            values.push_back(value.toUtf8());
        }
    }
    std::vector<const char*> keyList, valueList;
    for (size_t i = 0; i < keys.size(); ++i) {
        keyList.push_back(keys[i].constData());
        valueList.push_back(values[i].constData());
    }
    keyList.push_back(nullptr);
    valueList.push_back(nullptr);

    PGconn* connection = PQconnectdbParams(keyList.data(), valueList.data(), 0);
    if (PQstatus(connection) != CONNECTION_OK) {
        const QString message = describeConnectionFailure(connection);
        PQfinish(connection);
        throw DbError(message);
    }
    // The server's notices ("already exists, skipping") are no failures; failures are thrown.
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    return std::make_unique<PostgresConnection>(connection);
}

} // namespace conn::postgresql
