/*
 * Turns passwords into storable text and checks them against it. Both directions trim the password
 * and encode it as UTF-8 first, so they must stay alike or existing entries stop matching. The
 * form of the stored text picks the check: 32 hexadecimal digits mean MD5, a "$argon2" prefix goes
 * to libsodium, and anything else fails.
 */
#include "platform/password_hash.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <sodium.h>
#include <stdexcept>

namespace platform::password_hash {
namespace {

// crypto_pwhash_STRBYTES counts the closing zero byte, which the stored text does not have.
static_assert(crypto_pwhash_STRBYTES - 1 <= max_stored_length);

// Interactive limits: a login on an office workstation waits well under a second.
const unsigned long long ops_limit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
const size_t mem_limit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// sodium_init returns 1 when the library is already running, so repeated calls are fine and only a
// negative result is a failure.
void ensure_sodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

} // namespace

bool is_legacy(const QString &stored)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex32.match(stored).hasMatch();
}

QString make(const QString &password)
{
    ensure_sodium();
    QByteArray pw = password.trimmed().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str_alg(out, pw.constData(), static_cast<unsigned long long>(pw.size()), ops_limit,
                                         mem_limit, crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the result is looked at, so the copy is cleared on the throwing path too.
    sodium_memzero(pw.data(), static_cast<size_t>(pw.size()));
    if (rc != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &password)
{
    if (stored.isEmpty())
        return false;
    QByteArray pw = password.trimmed().toUtf8();
    bool ok = false;
    if (is_legacy(stored)) {
        const QByteArray digest = QCryptographicHash::hash(pw, QCryptographicHash::Md5).toHex();
        // toHex writes lower case, so an entry stored in capitals has to be lowered before the
        // bytes are compared.
        const QByteArray want = stored.toLatin1().toLower();
        ok = sodium_memcmp(digest.constData(), want.constData(), static_cast<size_t>(digest.size())) == 0;
    } else if (stored.startsWith(QLatin1String("$argon2"))) {
        ensure_sodium();
        const QByteArray s = stored.toLatin1();
        ok = crypto_pwhash_str_verify(s.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
    }
    sodium_memzero(pw.data(), static_cast<size_t>(pw.size()));
    return ok;
}

bool needs_rehash(const QString &stored)
{
    if (!stored.startsWith(QLatin1String("$argon2id$")))
        return true;
    ensure_sodium();
    return crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), ops_limit, mem_limit) != 0;
}

} // namespace platform::password_hash
