/*
 * Opens the program home's SQLCipher database and runs statements on it, exiting the process
 * through fail whenever an open, prepare, bind, step or exec fails. open() takes the raw key from
 * keyOf, which derives it once per data file, while openDerivingKey() hands SQLCipher the password
 * to derive itself. Both paths share pageSizes, which remembers the page size that first read the
 * schema and which setPageSize can fill in beforehand. read() steps a Statement and feeds each
 * cell into a Checksum as its column letter directs.
 */
#include "Engine.h"

#include "Checksum.h"
#include "core/ProgramHome.h"

#include <QFile>
#include <QHash>

#include <openssl/evp.h>
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace Engine {
namespace {

// Prints the connection's error message, or "cannot open" when db is null, and exits with status
// 1, so callers never need to handle a returned error.
[[noreturn]] void fail(sqlite3* db, const QString& what)
{
    std::fprintf(stderr, "engine: %s: %s\n", qPrintable(what), db ? sqlite3_errmsg(db) : "cannot open");
    std::exit(1);
}

// SQLCipher 3's derivation: PBKDF2-HMAC-SHA1, 64,000 iterations over the file's 16-byte salt.
QByteArray keyOf(const QString& dataFile)
{
    // Keyed by path, so a copied home with its own salt gets its own derivation, while repeated
    // opens of one file pay the 64,000 iterations only once.
    static QHash<QString, QByteArray> keys;
    if (!keys.contains(dataFile))
        keys.insert(dataFile, deriveKey(dataFile));
    return keys.value(dataFile);
}

// A home made now has 4 KiB pages, an older one 1 KiB pages: the size that opened a file is kept
// (or given by the caller, for the first open of a process that must derive the key once).
QHash<QString, int>& pageSizes()
{
    // A value of 0, which QHash returns for an unseen path, means that no open has succeeded yet
    // for that file.
    static QHash<QString, int> sizes;
    return sizes;
}

sqlite3* openKeyed(const QByteArray& key)
{
    const QString dataFile = ProgramHome::dataFile();
    const QByteArray file = QFile::encodeName(dataFile);
    const int known = pageSizes().value(dataFile);
    // Example: a home made with 1 KiB pages fails the probe at 4096, is closed, and opens at 1024.
    // 1024 is then recorded, so later opens try only that size.
    QList<int> tried{4096, 1024};
    if (known != 0)
        tried = {known};
    for (const int pageSize : tried) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            fail(db, dataFile);
        // For open() the key is the x'…' hex literal from deriveKey, which SQLCipher uses as the
        // raw key. openDerivingKey passes the password text, which SQLCipher derives itself.
        sqlite3_key(db, key.constData(), int(key.size()));
        const QByteArray pragma = "PRAGMA cipher_page_size = " + QByteArray::number(pageSize);
        // A wrong key or page size only shows when a page is read, so the query on sqlite_master
        // is what tells a working size from a failing one.
        if (sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
            pageSizes().insert(dataFile, pageSize);
            return db;
        }
        sqlite3_close(db);
    }
    // Reached only after every size in the list has failed.
    fail(nullptr, dataFile);
}

// Parameters bind by position from 1. Int and LongLong bind as 64-bit integers, and anything else
// binds as its string form in UTF-8. SQLITE_TRANSIENT is needed because the UTF-8 buffer is freed
// at the end of each iteration.
void bindAll(sqlite3* db, sqlite3_stmt* stmt, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& value = params.at(i);
        int rc;
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(stmt, i + 1, value.toLongLong());
        } else {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail(db, QStringLiteral("bind"));
    }
}

} // namespace

QByteArray deriveKey(const QString& dataFile)
{
    QFile data(dataFile);
    if (!data.open(QIODevice::ReadOnly))
        fail(nullptr, dataFile);
    const QByteArray salt = data.read(16);
    const QByteArray pass = ProgramHome::databasePassword().toUtf8();
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC_SHA1(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                           int(salt.size()), 64000, 32, out);
    // Yields the 32 bytes as 64 uppercase hex digits wrapped in x'…', the form SQLCipher accepts
    // as a raw key.
    return "x'" + QByteArray(reinterpret_cast<const char*>(out), 32).toHex().toUpper() + "'";
}

sqlite3* open()
{
    return openKeyed(keyOf(ProgramHome::dataFile()));
}

int pageSize()
{
    return pageSizes().value(ProgramHome::dataFile());
}

void setPageSize(int size)
{
    pageSizes().insert(ProgramHome::dataFile(), size);
}

sqlite3* openDerivingKey()
{
    return openKeyed(ProgramHome::databasePassword().toUtf8());
}

void close(sqlite3* db)
{
    sqlite3_close(db);
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, QString::fromUtf8(sql));
}

qint64 read(sqlite3* db, const Read& read, Checksum* checksum)
{
    Statement statement(db, read.sql);
    statement.bind(read.params);
    sqlite3_stmt* stmt = statement.handle();
    const qsizetype fromColumns = std::count_if(read.columns.begin(), read.columns.end(), [](char letter) {
        return letter == 't' || letter == 'i' || letter == 'm';
    });
    // Only t, i and m consume a column. Example: "ittmmmt" has seven such letters and must match a
    // seven-column select. Any mismatch exits before a row is stepped.
    if (fromColumns != sqlite3_column_count(stmt))
        fail(db, QStringLiteral("the letters do not describe the columns of ") + read.sql);
    qint64 rows = 0;
    char digits[24];
    // 24 bytes hold any int64 in decimal (at most 20 characters), so to_chars cannot run out of
    // room.
    auto digitsOf = [&digits](qint64 value) {
        return QByteArrayView(digits, std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    };
    while (statement.step()) {
        ++rows;
        int column = 0;
        for (const char letter : read.columns) {
            switch (letter) {
            case 't': {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                // column advances here, after the text call has read the same column, so the text
                // and its byte count refer to one cell.
                const int bytes = sqlite3_column_bytes(stmt, column++);
                if (checksum)
                    checksum->text(QByteArrayView(text, bytes));
                break;
            }
            case 'i': {
                const qint64 value = sqlite3_column_int64(stmt, column++);
                if (checksum)
                    checksum->text(digitsOf(value));
                break;
            }
            case 'm': {
                const qint64 cents = sqlite3_column_int64(stmt, column++);
                if (checksum)
                    checksum->number(Money::fromCents(cents));
                break;
            }
            case '#':
                if (checksum)
                    checksum->text(digitsOf(rows));
                break;
            case 'r':
                // The row number enters as money, so row 3 becomes 300 cents, that is 3.00.
                if (checksum)
                    checksum->number(Money::fromCents(rows * 100));
                break;
            default:
                fail(db, QStringLiteral("unknown column letter"));
            }
        }
        if (checksum)
            checksum->endRow();
    }
    return rows;
}

qint64 read(const Read& r, Checksum* checksum)
{
    sqlite3* db = open();
    const qint64 rows = read(db, r, checksum);
    close(db);
    return rows;
}

qint64 integer(sqlite3* db, const QString& sql, const QVariantList& params)
{
    Statement statement(db, sql);
    statement.bind(params);
    // With no row, or a NULL first cell (such as SUM over no rows), the result is 0.
    return statement.step() ? sqlite3_column_int64(statement.handle(), 0) : 0;
}

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail(db, sql);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(const QVariantList& params)
{
    bindAll(m_db, m_stmt, params);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(m_db, QString::fromUtf8(sqlite3_sql(m_stmt)));
    return false;
}

void Statement::reset()
{
    // Clears the step state but not the bindings, which lets callers bind unchanged parameters
    // once and reuse them across steps.
    sqlite3_reset(m_stmt);
}

} // namespace Engine
