#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace conn {
class Connection;
}

// The statements of the login, the operators and the password change.
namespace OperatorsDb {

QStringList operatorNames();
// The operator's rights string, empty when the operator is not found; `version`, when given,
// receives the row's version (conn::Dialect::rowVersion).
QString operatorRights(const QString& name, QString* version = nullptr);
// The operator's stored (hashed) password; nothing when the operator is not found.
std::optional<QString> storedPassword(const QString& name);
// True when the operator exists and the password matches.
bool checkPassword(const QString& name, const QString& typed);

void addOperator(const QString& name, const QString& password, const QString& rights);
// Changes only the rights string of the operator, whatever it is now; nothing when not found.
void saveRights(const QString& name, const QString& rights);
// The same for the operator as read at `version`; returns the row's new version. Throws
// conn::DbError when another clerk changed the operator since, or deleted them.
QString saveRights(const QString& name, const QString& rights, const QString& version);
void deleteOperator(const QString& name);
// False when the operator no longer exists.
bool setPassword(const QString& name, const QString& password);

// True when the database `cn` has an operator who can log in (a name, a password the program can
// check) and holds the 数据管理 right, so a restore never locks everyone out.
bool hasDataManager(conn::Connection& cn);

} // namespace OperatorsDb
