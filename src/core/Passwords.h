#pragma once

#include <QString>

// Stored form of operators' passwords: a salted Argon2id string. An empty stored value means the
// empty password.
namespace Passwords {

QString hash(const QString& password);
bool verify(const QString& typed, const QString& stored);

} // namespace Passwords
