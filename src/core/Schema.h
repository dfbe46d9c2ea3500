#pragma once

#include <QString>
#include <QStringList>

namespace conn {
class Connection;
}

// The eleven tables of the database, their creation and the standard lookup entries.
namespace Schema {

const QStringList& tableNames();
// The names of the eleven lookup lists, in the order the system parameter tabs show them.
const QStringList& lookupListNames();

void createTables(conn::Connection& cn);
// True when the database holds all eleven tables.
bool hasAllTables(conn::Connection& cn);
void fillStandardLookups(conn::Connection& cn);

struct FirstOperator {
    QString companyName;
    QString operatorName;
    QString password;
};

// Creates data/data.mdb with its tables, the standard lookup lists, the company row and the first
// operator holding every right. Throws conn::DbError; a half-made file is removed.
void createDatabase(const QString& file, const QString& databasePassword, const FirstOperator& first);

constexpr auto kAllRights = "111111";

} // namespace Schema
