/*
 * Caches SQLCipher page keys for the life of the process. keyFor fingerprints salt and password
 * with a random per-process key and returns a copy of the cached key when it finds a match.
 * Otherwise it derives the key with PBKDF2 outside the mutex, stores a copy and drops the oldest
 * entry once four are kept. Keys are held as x'…' hex literals, and the intermediate buffers and
 * the fingerprint key are wiped after use.
 */
#include "core/sqlcipher/SqlCipherKeys.h"

#include "core/sqlcipher/KeyDerivation.h"

#include <QByteArray>
#include <QMutex>

#include <sodium.h>

#include <vector>

namespace conn::sqlcipher {
namespace {

constexpr int kIterations = 64000;
constexpr int kKeySize = 32;
// A handful of files at most are opened by one process (the database, a backup being checked).
constexpr std::size_t kKept = 4;

class KeyCache final {
public:
    KeyCache()
    {
        if (sodium_init() < 0)
            qFatal("libsodium could not be initialised");
        // The fingerprint key is random for each process, so fingerprints differ between runs and
        // are not a plain hash of salt and password.
        randombytes_buf(m_fingerprintKey, sizeof m_fingerprintKey);
    }
    ~KeyCache()
    {
        forget();
        sodium_memzero(m_fingerprintKey, sizeof m_fingerprintKey);
    }

    SecretBytes keyFor(const QString& password, QByteArrayView salt)
    {
        const SecretBytes pass = SecretBytes::utf8(password);
        const QByteArray print = fingerprint(pass, salt);
        {
            QMutexLocker lock(&m_mutex);
            for (const Entry& entry : m_entries)
                if (entry.fingerprint == print)
                    return entry.key.copy();
        }
        SecretBytes key = derive(pass, salt); // outside the lock: another file may be opened meanwhile
        QMutexLocker lock(&m_mutex);
        // Entries stay in insertion order, so erasing the front drops the oldest.
        if (m_entries.size() >= kKept)
            m_entries.erase(m_entries.begin()); // its key is wiped as it goes
        // The cache keeps its own copy and the caller owns the returned one.
        m_entries.push_back({print, key.copy()});
        return key;
    }

    void forget()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    struct Entry {
        QByteArray fingerprint;
        SecretBytes key;
    };

    QByteArray fingerprint(const SecretBytes& pass, QByteArrayView salt) const
    {
        QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
        crypto_generichash_state state;
        // Salt goes in before the password, so the same password under another file's salt makes a
        // separate entry.
        crypto_generichash_init(&state, m_fingerprintKey, sizeof m_fingerprintKey, std::size_t(out.size()));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(salt.data()), std::size_t(salt.size()));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(pass.data()), std::size_t(pass.size()));
        crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()));
        return out;
    }

    static SecretBytes derive(const SecretBytes& pass, QByteArrayView salt)
    {
        QByteArray raw = KeyDerivation::pbkdf2HmacSha1(pass.view(), salt, kIterations, kKeySize);
        // Uppercase hex wrapped as x'…' is the raw-key form the engine accepts, so it skips its
        // own derivation.
        QByteArray hex = raw.toHex().toUpper();
        QByteArray literal = "x'" + hex + "'";
        SecretBytes key(literal);
        for (QByteArray* spent : {&raw, &hex, &literal})
            SecretBytes::wipe(spent->data(), std::size_t(spent->size()));
        return key;
    }

    QMutex m_mutex;
    std::vector<Entry> m_entries;
    unsigned char m_fingerprintKey[crypto_generichash_KEYBYTES];
};

KeyCache& cache()
{
    static KeyCache keys; // wiped when the process ends
    return keys;
}

} // namespace

SecretBytes rawKey(const QString& password, QByteArrayView salt)
{
    return cache().keyFor(password, salt);
}

void deriveKey(const QString& password, QByteArrayView salt)
{
    // The returned key is dropped; only filling the cache matters here.
    cache().keyFor(password, salt);
}

void forgetKeys()
{
    cache().forget();
}

} // namespace conn::sqlcipher
