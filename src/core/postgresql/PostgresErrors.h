#pragma once

#include <QString>

#include <libpq-fe.h>

namespace conn::postgresql {

// The operator's message for a failed statement: the embedded engine's words where the fault is
// the same (busy, disk full, damaged), the server's own text otherwise.
QString describe(const PGresult* result, const PGconn* connection);
// Throws DiskFull or DbError with that message.
[[noreturn]] void fail(const PGresult* result, const PGconn* connection);
// The message for a connection that could not be made.
QString describeConnectionFailure(const PGconn* connection);

} // namespace conn::postgresql
