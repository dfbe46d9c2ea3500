#pragma once

#include <QString>

struct sqlite3;

// The embedded engine's result codes as the operator reads them.
namespace conn::sqlcipher {

// The operator's message for a result code (with the engine's own words where no better is known).
QString describe(int rc, sqlite3* db);
// Throws DiskFull for a full disk, DbError for everything else.
[[noreturn]] void fail(int rc, sqlite3* db);

} // namespace conn::sqlcipher
