#pragma once

#include <QString>

// Stored form of operators' passwords: a salted Argon2id string. An empty stored value means the
// empty password. The library failing to start, or memory running out while hashing, throws AppError.
namespace Passwords {

QString hash(const QString& password);
bool verify(const QString& typed, const QString& stored);
// Spends the time of one verification against a stored password, for a name that has none, so
// the answer's timing does not tell whether a name exists.
void verifyNothing(const QString& typed);
// The stored form verifyNothing checks against: no password matches it; same parameters as hash().
const QString& dummyHash();
// True when some typed password can match `stored`: the empty form, or an Argon2 string that is
// well formed and costs no more than the library's strongest setting to check.
bool canVerify(const QString& stored);

} // namespace Passwords
