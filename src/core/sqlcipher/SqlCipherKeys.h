#pragma once

#include "core/SecretBytes.h"

#include <QByteArrayView>
#include <QString>

// The embedded engine's page keys. SQLCipher 3 derives a file's key with PBKDF2-HMAC-SHA1 over
// the file's first 16 bytes (its salt); deriving it once per process and handing the engine the
// raw key keeps an open under a millisecond.
namespace conn::sqlcipher {

constexpr int kSaltSize = 16;

// The raw key ("x'…'") of a file with this salt under this password: derived the first time and
// kept until forgotten, under a keyed fingerprint of salt and password rather than the password.
SecretBytes rawKey(const QString& password, QByteArrayView salt);
// Derives it into the cache ahead of the first open.
void deriveKey(const QString& password, QByteArrayView salt);
// Wipes every kept key.
void forgetKeys();

} // namespace conn::sqlcipher
