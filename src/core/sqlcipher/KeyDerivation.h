#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace KeyDerivation {

// PBKDF2 with HMAC-SHA1 (RFC 8018), as the database engine derives its page key. The HMAC's
// padded-key states are hashed once and reused for every iteration, which makes a derivation
// less than half as long as the general routine's: it stands between starting and the login.
QByteArray pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, int length);

} // namespace KeyDerivation
