#pragma once

#include "core/AppError.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// Access to the program's database: one connection at a time, opened for one action of the
// operator and closed again before the action ends, and a client-side result that is fetched
// completely when it is opened. Every value reaches the engine as a bound parameter.
namespace conn {

// An engine or file error, with a message meant for the operator.
class DbError : public AppError {
public:
    using AppError::AppError;
};

// The disk is full; the statement changed nothing.
class DiskFull : public DbError {
public:
    using DbError::DbError;
};

class Connection;

// One row of a streamed result; valid only inside the callback.
class StreamRow {
public:
    explicit StreamRow(sqlite3_stmt* statement) : m_statement(statement) {}
    QString text(int position) const; // Null reads as the empty text
    // The column's text as the engine keeps it (UTF-8), valid until the next row.
    QByteArrayView utf8(int position) const;
    qint64 integer(int position) const;

private:
    sqlite3_stmt* m_statement;
};

// A statement with its bound values, kept to run again (a list's current filter).
struct Query {
    QString sql;
    QVariantList params;
};

// A complete, client-side result. Columns are found by name without regard to case, or by
// position from 0. A result opened for change also adds, updates and deletes rows of its table.
class Recordset {
public:
    Recordset() = default;

    qsizetype recordCount() const { return m_rows.size(); }
    bool eof() const { return m_pos < 0 || m_pos >= m_rows.size(); }
    void moveNext() { ++m_pos; }

    int columnCount() const { return int(m_columns.size()); }
    const QStringList& columnNames() const { return m_columns; }
    int columnIndex(const QString& name) const; // -1 when missing

    QVariant value(int position) const;
    QVariant value(const QString& name) const;
    // Null reads as the empty text.
    QString text(int position) const { return value(position).toString(); }
    QString text(const QString& name) const { return value(name).toString(); }
    qint64 integer(int position) const { return value(position).toLongLong(); }
    qint64 integer(const QString& name) const { return value(name).toLongLong(); }

    // Changing mode.
    void addNew();
    void setValue(int position, const QVariant& value);
    void setValue(const QString& name, const QVariant& value);
    void update();
    void deleteCurrent();

private:
    friend class Connection;
    int checkedIndex(const QString& name) const;
    void requireEditable() const;

    Connection* m_connection = nullptr;
    QString m_table; // set for a result opened for change
    QStringList m_columns;
    QHash<QString, int> m_index;
    QVector<QVector<QVariant>> m_rows;
    QVector<qint64> m_rowIds;
    qsizetype m_pos = 0;
    bool m_adding = false;
    QHash<int, QVariant> m_pending;
};

class Connection final {
    Q_DISABLE_COPY_MOVE(Connection)
public:
    // How long a statement waits for another program's write to the same file before it fails.
    static constexpr std::chrono::milliseconds kBusyWait{3000};
    // Opens an existing database; throws DbError.
    enum class Access { ReadWrite, ReadOnly };
    static std::unique_ptr<Connection> open(const QString& file, const QString& password,
                                            Access access = Access::ReadWrite,
                                            std::chrono::milliseconds busyWait = kBusyWait);
    // Creates a new, empty encrypted database; the file must not exist yet.
    static std::unique_ptr<Connection> create(const QString& file, const QString& password);
    // A new, empty database in memory, without a key: to compare a file with.
    static std::unique_ptr<Connection> inMemory();
    ~Connection();

    // Reading mode: the rows of a select.
    Recordset read(const QString& sql, const QVariantList& params = {});
    // Changing mode: the rows of one table that match `where` (all rows when empty).
    Recordset openForChange(const QString& table, const QString& where = {}, const QVariantList& params = {});
    // Hands each row of a select to `each` without keeping the result: for long lists.
    void stream(const QString& sql, const QVariantList& params, const std::function<void(const StreamRow&)>& each);
    // Runs a statement that returns no rows; the number of rows it changed.
    qint64 execute(const QString& sql, const QVariantList& params = {});
    qint64 lastInsertId() const;

    // For bulk loads only (the demo company); the screens never hold a transaction.
    void inTransaction(const std::function<void()>& work);
    // Reads one consistent state of the database: other programs may read meanwhile, and their
    // writes wait until the work is done. Writes to attached databases only.
    void inSnapshot(const std::function<void()>& work);

    sqlite3* handle() const { return m_db; }

    // How many connections are open in this process.
    static int openCount();

private:
    explicit Connection(sqlite3* db);
    void runTransaction(const QString& begin, const std::function<void()>& work);
    sqlite3* m_db;
};

// A statement prepared once and run many times, for bulk loads.
class Prepared final {
    Q_DISABLE_COPY_MOVE(Prepared)
public:
    Prepared(Connection& cn, const QString& sql);
    ~Prepared();
    void run(const QVariantList& params);

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// The database password of the program home's settings; an empty one is refused (DbError), so no
// database is ever made or opened without encryption.
QString programPassword();

// Derives the key of the program home's database on another thread, so that the first open finds
// it ready; the start-up does other work meanwhile. Nothing happens when there is no database
// yet. The result waits for the derivation when destroyed.
std::future<void> deriveKeyAhead();

// The program's one connection to data/data.mdb in the program home.
Connection& openConnection(); // closes a connection still open, then opens anew
void closeConnection();
Connection* currentConnection();           // nullptr between actions

// Opens on construction and closes on destruction, so every path of a handler closes.
class Session final {
    Q_DISABLE_COPY_MOVE(Session)
public:
    Session() : m_connection(openConnection()) {}
    ~Session() { closeConnection(); }
    Connection* operator->() const { return &m_connection; }
    Connection& operator*() const { return m_connection; }

private:
    Connection& m_connection;
};

// "%text%" with %, _ and the escape character itself taken literally; use with ESCAPE '\'.
QString likeContains(const QString& text);
// "text%" in the same way.
QString likeStartsWith(const QString& text);

} // namespace conn
