#pragma once

#include "core/Connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace conn {
class Connection;
}

// The eleven tables of the database, their creation and the standard lookup entries.
namespace Schema {

const QStringList& tableNames();
// The names of the eleven lookup lists, in the order the system parameter tabs show them.
const QStringList& lookupListNames();

void createTables(conn::Connection& cn);
// Creates the tables that are made the first time they are needed, where still missing. A table
// the program adds later joins them at the end (or the eleven): what a restore accepts is what
// these make.
void createLaterTables(conn::Connection& cn);
// Whether the database holds the table (one made on first use may be missing).
bool hasTable(conn::Connection& cn, const QString& name);
// The columns of one of the eleven tables, as the program creates and reads them.
QStringList columnsOf(const QString& table);
// What keeps the database from being one this program can work with: a table or column missing,
// or no operator to log in with; nothing when nothing does.
std::optional<QString> missingParts(conn::Connection& cn);
// What the database holds beyond the program's own tables, columns and indexes (a trigger, a view,
// another table, a table or index made differently), named for the operator; nothing when nothing.
std::optional<QString> foreignParts(conn::Connection& cn);
void fillStandardLookups(conn::Connection& cn);

struct FirstOperator {
    QString companyName;
    QString operatorName;
    QString password;
};

// Builds a new database under a temporary name beside `file` (tables, then `fill` in one
// transaction) and only then gives it the name `file`, which must still be free: an interrupted
// creation never leaves a half-made database, and two creations cannot replace each other's work.
// Throws conn::DbError.
void buildDatabase(const QString& file, const QString& databasePassword,
                   const std::function<void(conn::Connection&)>& fill);

// Creates data/data.mdb with its tables, the standard lookup lists, the company row and the first
// operator holding every right. Throws conn::DbError.
void createDatabase(const QString& file, const QString& databasePassword, const FirstOperator& first);

// The server database already holds tables: nothing was changed.
class NotEmpty : public conn::DbError {
public:
    using conn::DbError::DbError;
};

// Fills an empty server database in one transaction: every table (those made on first use too),
// then `fill`. Refuses (NotEmpty) a database that already holds a table; two clerks who set up
// the same database at once make it once.
void initialiseServer(conn::Connection& cn, const std::function<void(conn::Connection&)>& fill);
// The same with the standard lookup lists, the company row and the first operator holding every
// right.
void initialiseServer(conn::Connection& cn, const FirstOperator& first);

// Whether the program home's database exists: its file, or on the server the settings name the
// program's tables. Throws conn::DbError when the server cannot be reached.
bool programDatabaseExists();
// Creates the program home's database on the engine its settings choose: the file, or the
// program's tables in the empty server database. Throws conn::DbError.
void createProgramDatabase(const FirstOperator& first);

constexpr auto kAllRights = "111111";

} // namespace Schema
