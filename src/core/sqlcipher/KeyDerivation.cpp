/*
 * Computes PBKDF2-HMAC-SHA1 one output block at a time. The two padded-key HMAC states are hashed
 * once, then copied into every HMAC call, and every intermediate secret is wiped before the result
 * is returned.
 */
#include "core/sqlcipher/KeyDerivation.h"

// The SHA-1 context routines are marked deprecated in OpenSSL 3 in favour of EVP, whose
// per-call set-up is what this file avoids; they remain part of its API.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace KeyDerivation {
namespace {

constexpr int kBlock = 64; // SHA-1's input block
using Digest = std::array<unsigned char, SHA_DIGEST_LENGTH>;

// The context is taken by value, so a precomputed pad state is continued without being changed.
// The out buffer may be the data itself, because the data is consumed before Final writes to it.
void finish(SHA_CTX context, QByteArrayView data, Digest& out)
{
    SHA1_Update(&context, data.data(), std::size_t(data.size()));
    SHA1_Final(out.data(), &context);
}

} // namespace

QByteArray pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    std::array<unsigned char, kBlock> key{};
    // A key longer than a block is first hashed to 20 bytes. A shorter key is zero-padded to 64
    // bytes by the value-initialised array.
    if (password.size() > kBlock)
        SHA1(reinterpret_cast<const unsigned char*>(password.data()), std::size_t(password.size()), key.data());
    else
        std::copy(password.begin(), password.end(), key.begin());
    std::array<unsigned char, kBlock> inner, outer;
    for (int i = 0; i < kBlock; ++i) {
        inner[std::size_t(i)] = key[std::size_t(i)] ^ 0x36;
        outer[std::size_t(i)] = key[std::size_t(i)] ^ 0x5c;
    }
    SHA_CTX innerStart, outerStart;
    SHA1_Init(&innerStart);
    SHA1_Update(&innerStart, inner.data(), inner.size());
    SHA1_Init(&outerStart);
    SHA1_Update(&outerStart, outer.data(), outer.size());

    QByteArray result;
    Digest u, t;
    const auto hmac = [&](QByteArrayView first, QByteArrayView second) {
        SHA_CTX context = innerStart;
        SHA1_Update(&context, first.data(), std::size_t(first.size()));
        SHA1_Update(&context, second.data(), std::size_t(second.size()));
        SHA1_Final(u.data(), &context);
        finish(outerStart, QByteArrayView(u.data(), qsizetype(u.size())), u);
    };
    // Each block number yields 20 bytes. For example, a length of 32 runs blocks 1 and 2 and keeps
    // only 12 bytes of the second.
    for (quint32 block = 1; result.size() < length; ++block) {
        // The block index is appended big-endian after the salt, as PBKDF2 defines U1.
        const unsigned char number[4] = {uchar(block >> 24), uchar(block >> 16), uchar(block >> 8), uchar(block)};
        hmac(salt, QByteArrayView(number, 4));
        t = u;
        // When iterations is 1 or less, this loop does not run and T is the first HMAC alone.
        for (int i = 1; i < iterations; ++i) {
            hmac(QByteArrayView(u.data(), qsizetype(u.size())), {});
            for (std::size_t k = 0; k < t.size(); ++k)
                t[k] ^= u[k];
        }
        result.append(reinterpret_cast<const char*>(t.data()), std::min<qsizetype>(qsizetype(t.size()), length - result.size()));
    }
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(inner.data(), inner.size());
    OPENSSL_cleanse(outer.data(), outer.size());
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(t.data(), t.size());
    OPENSSL_cleanse(&innerStart, sizeof innerStart);
    OPENSSL_cleanse(&outerStart, sizeof outerStart);
    return result;
}

} // namespace KeyDerivation
