#pragma once

#include <QString>

// The statements of the operator and password screens.
namespace UsersDb {

void addOperator(const QString& name, const QString& password, const QString& rights);
// Changes only the rights string of the operator.
void saveRights(const QString& name, const QString& rights);
void deleteOperator(const QString& name);
// False when the operator no longer exists.
bool setPassword(const QString& name, const QString& password);

} // namespace UsersDb
