#pragma once

#include <QString>

// Stored form of operators' passwords: a salted Argon2id string. An empty stored value means the
// empty password.
namespace ZH {

QString HashPassword(const QString& password);
bool VerifyPassword(const QString& typed, const QString& stored);

} // namespace ZH
