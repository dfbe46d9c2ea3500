#include "core/Passwords.h"

#include "core/AppError.h"
#include "core/SecretBytes.h"

#include <QRegularExpression>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace Passwords {
namespace {
void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(u"无法初始化密码库（libsodium），不能核对或保存密码。"_s);
}
} // namespace

QString hash(const QString& password)
{
    initSodium();
    const SecretBytes bytes = SecretBytes::utf8(password); // wiped once hashed
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.data(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError(u"内存不足，不能保存密码。"_s);
    return QString::fromLatin1(out);
}

const QString& dummyHash()
{
    // Built from the parameters rather than hashed, which would cost a second derivation. The salt
    // and the digest are arbitrary bytes in the format's base64.
    static const QString dummy = QString::fromLatin1("$argon2id$v=19$m=%1,t=%2,p=1$ZHVtbXkgc2FsdCBieXRlcw$"
                                                     "bm8gcGFzc3dvcmQgZXZlciBoYXNoZXMgdG8gdGhpcyE")
                                     .arg(quint64(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024))
                                     .arg(quint64(crypto_pwhash_OPSLIMIT_INTERACTIVE));
    return dummy;
}

void verifyNothing(const QString& typed)
{
    verify(typed, dummyHash());
}

bool verify(const QString& typed, const QString& stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return typed.isEmpty();
    if (!trimmed.startsWith(QLatin1String("$argon2")))
        return false; // never compare a password in the clear
    initSodium();
    const QByteArray hash = trimmed.toLatin1();
    const SecretBytes bytes = SecretBytes::utf8(typed); // wiped once checked
    return crypto_pwhash_str_verify(hash.constData(), bytes.data(), quint64(bytes.size())) == 0;
}

bool canVerify(const QString& stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return true;
    static const QRegularExpression form(QStringLiteral(R"(^\$argon2id?\$v=19\$m=(\d{1,10}),t=(\d{1,10}),p=1\$[A-Za-z0-9+/]+\$[A-Za-z0-9+/]+$)"));
    const QRegularExpressionMatch parts = form.match(trimmed);
    if (!parts.hasMatch())
        return false;
    // A string that would take more memory or time than the strongest setting locks out as well.
    if (parts.captured(1).toULongLong() * 1024 > crypto_pwhash_MEMLIMIT_SENSITIVE ||
        parts.captured(2).toULongLong() > crypto_pwhash_OPSLIMIT_SENSITIVE)
        return false;
    initSodium();
    const QByteArray hash = trimmed.toLatin1();
    return crypto_pwhash_str_needs_rehash(hash.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

} // namespace Passwords
