#pragma once

#include <QString>

// Which engine keeps the program home's data, read from the [database] group of hrpay.ini and
// nowhere else: the embedded encrypted file (the default) or a PostgreSQL server. The server's
// password is never a setting: libpq reads it from its password file (~/.pgpass, PGPASSFILE) or
// the environment (PGPASSWORD), as PostgreSQL's own clients do.
namespace DatabaseSettings {

enum class Engine { SqlCipher, PostgreSql };

struct Server {
    QString host;    // a name, an address or a Unix socket folder; empty: the local default socket
    int port = 5432;
    QString dbname;
    QString user;    // empty: the login name of whoever runs the program
    QString sslmode; // empty when the settings leave it to libpq
};

// The engine the settings choose; throws conn::DbError naming the setting when it is not one
// the program knows.
Engine engine();
// The server the settings name; throws conn::DbError when a value is unusable, or when the server
// is on another machine and the settings do not say how the connection is encrypted.
Server server();
// Whether the host names this machine (a socket folder, localhost or a loopback address).
bool isLocalHost(const QString& host);

} // namespace DatabaseSettings
