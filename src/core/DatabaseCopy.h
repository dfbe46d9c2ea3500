#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace conn {
class Connection;
}

// The program's rows carried whole from one database to another, of either engine: a server's
// into a backup file, a backup file's onto a server. Keys, the order rows were added in and each
// table's next key go along, so the copy reads as its original does.
namespace DatabaseCopy {

// The program's tables, those made on first use included, in the order they are made.
QStringList tables();

// Each function leaves the tables in `except` alone (a restore on a server keeps the server's audit
// log as it is).

// Copies every row of the program's tables that `from` holds into `to`, whose tables exist and
// hold no rows, inside the transaction the caller runs on `to`. Throws conn::DbError.
void copyRows(conn::Connection& from, conn::Connection& to, const QStringList& except = {});

// Deletes every row of the program's tables, inside the caller's transaction.
void deleteRows(conn::Connection& cn, const QStringList& except = {});

// Compares the copy with its original table by table (the number of rows, the sum of each amount
// and key, the length of all texts): the first table that differs, named for the operator;
// nothing when every one agrees.
std::optional<QString> differences(conn::Connection& original, conn::Connection& copy,
                                   const QStringList& except = {});

} // namespace DatabaseCopy
