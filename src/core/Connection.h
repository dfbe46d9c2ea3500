#pragma once

#include "core/AppError.h"
#include "core/Dialect.h"

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

// Access to the program's database, for every engine the program speaks: statements with bound
// values, their rows handed over one at a time, transactions, and the session that holds the
// program's one connection for one action of the operator. What an engine does its own way
// (opening, keys, error codes, its catalogue, its dialect) lives with that engine (core/sqlcipher/,
// core/postgresql/).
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

// One row of a result; valid only inside the callback that receives it.
class StreamRow {
public:
    virtual int columnCount() const = 0;
    virtual QString columnName(int position) const = 0;
    virtual bool isNull(int position) const = 0;
    // The column's text; Null reads as the empty text.
    virtual QString text(int position) const = 0;
    // The column's text as the engine keeps it (UTF-8), valid until the next row.
    virtual QByteArrayView utf8(int position) const = 0;
    virtual qint64 integer(int position) const = 0;
    // The value as stored: an integer, a real, a text, bytes or nothing.
    virtual QVariant value(int position) const = 0;

protected:
    ~StreamRow() = default;
};

// A statement with its bound values, kept to run again (a list's current filter).
struct Query {
    QString sql;
    QVariantList params;
};

// A statement prepared once and run many times with new values, for bulk loads.
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    // Runs the statement with these values; the number of rows it changed.
    virtual qint64 run(const QVariantList& params) = 0;
};

// Rows added to one table in bulk. The engine may hold rows back and send many in one statement
// (a server does), so a row's failure may be reported by a later add() or by finish(), which
// sends the rest and must come before the table is read or the transaction ends.
class RowInserter {
public:
    virtual ~RowInserter() = default;
    // The row's values, in the order of the columns.
    virtual void add(const QVariantList& values) = 0;
    virtual void finish() = 0;
};

class Connection {
    Q_DISABLE_COPY_MOVE(Connection)
public:
    // How long a statement waits for another program's write to the same file before it fails.
    static constexpr std::chrono::milliseconds kBusyWait{3000};
    enum class Access { ReadWrite, ReadOnly };
    // The embedded engine (an encrypted file). Opens an existing database; throws DbError.
    static std::unique_ptr<Connection> open(const QString& file, const QString& password,
                                            Access access = Access::ReadWrite,
                                            std::chrono::milliseconds busyWait = kBusyWait);
    // Creates a new, empty encrypted database; the file must not exist yet.
    static std::unique_ptr<Connection> create(const QString& file, const QString& password);
    // A new, empty database in memory, without a key: to compare a file with.
    static std::unique_ptr<Connection> inMemory();
    virtual ~Connection();

    // Hands each row of a statement to `each` without keeping the result.
    virtual void stream(const QString& sql, const QVariantList& params,
                        const std::function<void(const StreamRow&)>& each) = 0;
    // As stream(), for a statement that gives a few rows: a server hands them over in one exchange.
    virtual void readFew(const QString& sql, const QVariantList& params,
                         const std::function<void(const StreamRow&)>& each)
    {
        stream(sql, params, each);
    }
    // Runs a statement that returns no rows; the number of rows it changed.
    virtual qint64 execute(const QString& sql, const QVariantList& params = {}) = 0;
    // The key of the row the last INSERT added.
    virtual qint64 lastInsertId() const = 0;
    virtual std::unique_ptr<PreparedStatement> prepare(const QString& sql) = 0;

    // Adds rows to the table's columns in bulk; see RowInserter. A prepared statement a row unless
    // the engine does better.
    virtual std::unique_ptr<RowInserter> insertMany(const QString& table, const QStringList& columns);
    // Takes `count` new keys of the table's identity column, in increasing order, for rows added
    // with their key: no other row gets them, whether or not they are used.
    virtual std::vector<qint64> takeKeys(const QString& table, const QString& column, qint64 count) = 0;

    // Runs `work` in one transaction that writes; undone when it throws. Inside another transaction
    // it runs under a savepoint: undone alone when it throws, committed with the one around it.
    virtual void inTransaction(const std::function<void()>& work) = 0;
    // Reads one consistent state of the database: other programs may read meanwhile, and their
    // writes wait until the work is done. Writes to attached databases only.
    virtual void inSnapshot(const std::function<void()>& work) = 0;
    // What only one connection to a database may do at a time, among several clerks.
    enum class Exclusive {
        SettingUp, // making the program's tables in an empty server database
        BulkWork,  // the month run and its undo, the tax recomputation, imports, restores
    };
    // Inside a transaction, before its checks: waits until no other connection holds `what`, then
    // holds it until the transaction ends, so the checks see what the other one committed. The
    // embedded engine's writing transaction is alone already.
    virtual void lockForTransaction(Exclusive what) = 0;
    // Inside a transaction: other connections' writes to the tables wait until it ends, while
    // they read on. The embedded engine's writing transaction keeps every other writer out already.
    virtual void keepWritersOut(const QStringList& tables) = 0;
    // The last key the table's identity column gave, deleted rows' too (the embedded engine's
    // AUTOINCREMENT counter, the server's sequence); 0 when it gave none.
    virtual qint64 lastKeyGiven(const QString& table, const QString& column) = 0;
    // From now on the identity column gives keys after `key` only (rows copied with their keys).
    // The embedded engine's rowid needs nothing: it follows the rows.
    virtual void continueKeysAfter(const QString& table, const QString& column, qint64 key) = 0;
    // Whether the database has the table (some are made the first time they are needed). A table
    // once seen is remembered by the connection (the program drops none), so that asking before
    // each write costs nothing; a rollback, which may undo its making, lets it be asked again.
    bool hasTable(const QString& name);
    // The table's columns in their order; empty when there is no such table.
    virtual QStringList columnNames(const QString& table) = 0;
    // How this engine writes what the engines write differently.
    virtual const Dialect& dialect() const = 0;

    // The first column of the first row; 0 or the empty text when there is no row.
    qint64 integer(const QString& sql, const QVariantList& params = {});
    QString text(const QString& sql, const QVariantList& params = {});
    // Whether the statement gives any row.
    bool exists(const QString& sql, const QVariantList& params = {});
    // The first column of every row.
    QStringList texts(const QString& sql, const QVariantList& params = {});

    // Sets `assignments` (bound to `values`) on the row whose `keyColumn` is `key` only while it is
    // still at `shownVersion` (Dialect::rowVersion), and returns its new version, read in the same
    // transaction so that another clerk's change cannot be taken for ours. Throws DbError with the
    // clerks' refusal when the row changed since it was shown, and with `goneMessage` when it has
    // been deleted. Call inside a transaction.
    QString updateShownRow(const QString& table, const QString& keyColumn, const QString& assignments,
                           QVariantList values, const QVariant& key, const QString& shownVersion,
                           const QString& goneMessage);

    // How many connections are open in this process.
    static int openCount();

protected:
    Connection();
    // Asks the database's catalogue whether it has the table.
    virtual bool lookUpTable(const QString& name) = 0;
    // After a rollback: tables made in the work undone are gone again.
    void forgetTables() { m_knownTables.clear(); }

private:
    QSet<QString> m_knownTables;
};

// A statement prepared once and run many times, for bulk loads.
class Prepared final {
    Q_DISABLE_COPY_MOVE(Prepared)
public:
    Prepared(Connection& cn, const QString& sql) : m_statement(cn.prepare(sql)) {}
    qint64 run(const QVariantList& params) { return m_statement->run(params); }

private:
    std::unique_ptr<PreparedStatement> m_statement;
};

// Rows added to a table in bulk, sent when finished (see RowInserter).
class Inserter final {
    Q_DISABLE_COPY_MOVE(Inserter)
public:
    Inserter(Connection& cn, const QString& table, const QStringList& columns)
        : m_inserter(cn.insertMany(table, columns))
    {
    }
    void add(const QVariantList& values) { m_inserter->add(values); }
    void finish() { m_inserter->finish(); }

private:
    std::unique_ptr<RowInserter> m_inserter;
};

// The database password of the program home's settings; an empty one is refused (DbError), so no
// database is ever made or opened without encryption.
QString programPassword();

// Derives the key of the program home's database on another thread, so that the first open finds
// it ready; the start-up does other work meanwhile. Nothing happens when there is no database
// yet. The result waits for the derivation when destroyed.
std::future<void> deriveKeyAhead();

// Forgets every database key this process derived, wiping it from memory: when the database it
// opened is replaced, and when the process ends.
void forgetKeys();

// The program's connection to data/data.mdb in the program home, for one action of the operator:
// the first session opens it and the last to end closes it, so every path of a handler closes it.
// A session begun while another is open shares its connection, never replaces it.
class Session final {
    Q_DISABLE_COPY_MOVE(Session)
public:
    Session();
    ~Session();
    Connection* operator->() const { return m_connection; }
    Connection& operator*() const { return *m_connection; }

private:
    Connection* m_connection;
};

// The program's connection while a session holds it; nullptr between actions.
Connection* currentConnection();

// "%text%" with %, _ and the escape character itself taken literally; use with ESCAPE '\'.
QString likeContains(const QString& text);
// "text%" in the same way.
QString likeStartsWith(const QString& text);

} // namespace conn
