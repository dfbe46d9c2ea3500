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
// The operator's rights string, empty when the operator is not found.
QString operatorRights(const QString& name);
// The operator's stored (hashed) password; nothing when the operator is not found.
std::optional<QString> storedPassword(const QString& name);
// True when the operator exists and the password matches.
bool checkPassword(const QString& name, const QString& typed);

void addOperator(const QString& name, const QString& password, const QString& rights);
// Changes only the rights string of the operator.
void saveRights(const QString& name, const QString& rights);
void deleteOperator(const QString& name);
// False when the operator no longer exists.
bool setPassword(const QString& name, const QString& password);

// True when the database `cn` has an operator who can log in (a name, a password the program can
// check) and holds the 数据管理 right, so a restore never locks everyone out.
bool hasDataManager(conn::Connection& cn);

} // namespace OperatorsDb
