#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;
class Checksum;

// The engine's side of each pair: SQLCipher's C API on the program's own file, with the program's
// best settings: no lock taken on every call (SQLITE_OPEN_NOMUTEX), the page key derived once per
// file and handed over raw, integers read as integers.
namespace Engine {

// The page key as the engine derives it from the password and the file's salt (PBKDF2-HMAC-SHA1).
QByteArray deriveKey(const QString& dataFile);

// Opens the program home's database with its raw key, derived once; exits the benchmark when the
// file does not open.
sqlite3* open();
// Opens it with the password, so that the engine derives the key itself.
sqlite3* openDerivingKey();
// The page size the home's file opened with (0 before it opened); given to a child process so that
// its first open derives the key once.
int pageSize();
void setPageSize(int size);
void close(sqlite3* db);
// Runs statements without rows; exits the benchmark when one fails.
void exec(sqlite3* db, const char* sql);

// A statement and how the cells of its rows are read, one letter a cell. A column of the result,
// in order, for each of: t text, i an integer shown as its digits, m integer cents (a number cell);
// no column for: # the row's number in the result shown as its digits, r the same as a number cell.
struct Read {
    QString sql;
    QVariantList params;
    QByteArray columns;
};
// Steps the statement, reading every column as its letter says; the number of rows. With a
// checksum, every cell goes into it as the program shows it.
qint64 read(sqlite3* db, const Read& read, Checksum* checksum = nullptr);
// The same on a connection of its own, opened and closed as the program opens and closes.
qint64 read(const Read& read, Checksum* checksum = nullptr);
// The first column of the first row as an integer.
qint64 integer(sqlite3* db, const QString& sql, const QVariantList& params = {});

// A prepared statement for the engine's own writes.
class Statement final {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* handle() const { return m_stmt; }
    void bind(const QVariantList& params);
    bool step(); // true: a row; exits the benchmark on an error
    void reset();

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace Engine
