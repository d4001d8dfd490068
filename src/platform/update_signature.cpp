/*
 * Wraps libsodium's Ed25519 calls for signing and checking byte arrays, and handles keys as hex
 * text and as a key file. The library takes bare pointers without key or signature lengths, so the
 * functions that receive a key or signature compare its size before passing it on, and start the
 * library first. A file's SHA-256 digest is computed separately through Qt.
 */
#include "platform/update_signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
#include <sodium.h>
#include <stdexcept>
#include <unistd.h>

namespace platform {
namespace update_signature {
namespace {

// Ties the sizes in the header to those of libsodium at compile time, so the header need not
// include sodium.h.
static_assert(crypto_sign_PUBLICKEYBYTES == public_key_bytes);
static_assert(crypto_sign_SECRETKEYBYTES == secret_key_bytes);
static_assert(crypto_sign_BYTES == signature_bytes);

void ensure_sodium()
{
    // sodium_init returns 1 when the library is already running, so calling this before every
    // operation is fine; only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

std::optional<QByteArray> from_hex(const QString &text, int bytes)
{
    // QByteArray::fromHex skips characters that are not hex digits instead of failing, so they
    // have to be ruled out first. For a 32-byte key the text must have exactly 64 digits.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    if (text.size() != 2 * bytes || !hex.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

std::optional<QByteArray> public_key_from_hex(const QString &hex)
{
    const QString t = hex.trimmed();
    // Without this test an empty text would fail the length check in from_hex and be reported as a
    // malformed key instead of no key.
    if (t.isEmpty())
        return QByteArray();
    return from_hex(t, public_key_bytes);
}

bool valid(const QByteArray &message, const QByteArray &signature, const QByteArray &public_key)
{
    // libsodium reads a fixed number of bytes from both pointers, so a shorter array would be read
    // past its end.
    if (signature.size() != signature_bytes || public_key.size() != public_key_bytes)
        return false;
    ensure_sodium();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(public_key.constData())) == 0;
}

key_pair make_keys()
{
    ensure_sodium();
    key_pair k;
    // The arrays must have their full size before the call, because libsodium writes straight into
    // their buffers.
    k.public_key.resize(public_key_bytes);
    k.secret_key.resize(secret_key_bytes);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(k.public_key.data()),
                        reinterpret_cast<unsigned char *>(k.secret_key.data()));
    return k;
}

QByteArray sign(const QByteArray &message, const QByteArray &secret_key)
{
    if (secret_key.size() != secret_key_bytes)
        return {};
    ensure_sodium();
    QByteArray s(signature_bytes, Qt::Uninitialized);
    // The null argument is where the signature's length would be returned; it is fixed, so s
    // already has the right size.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(s.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(secret_key.constData()));
    return s;
}

bool write_secret_key_file(const QString &path, const QByteArray &secret_key, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (secret_key.size() != secret_key_bytes)
        return fail(QStringLiteral("A titkos kulcs hossza hibás."));
    // Made with the owner's rights only from the first byte on, never replacing a key.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("A(z) %1 kulcsfájl nem hozható létre (talán már létezik).").arg(path));
    // 64 bytes become 128 digits, with the line end 129 bytes. A write of fewer bytes counts as a
    // failure.
    const QByteArray text = secret_key.toHex() + '\n';
    const bool written = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        // O_EXCL guarantees that this call created the file, so removing it cannot destroy an
        // older key.
        QFile::remove(path);
        return fail(QStringLiteral("A(z) %1 kulcsfájl nem írható.").arg(path));
    }
    return true;
}

std::optional<QByteArray> read_secret_key_file(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("A(z) %1 kulcsfájl nem olvasható.").arg(path);
        return std::nullopt;
    }
    // Trimming removes the line end that write_secret_key_file adds, which the exact length check
    // would otherwise reject.
    auto key = from_hex(QString::fromLatin1(f.readAll()).trimmed(), secret_key_bytes);
    if (!key && error)
        *error = QStringLiteral("A(z) %1 nem titkos aláíró kulcs.").arg(path);
    return key;
}

} // namespace update_signature

QString sha256_hex_of_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Hashes from the open device, so the file need not be held in memory as one array.
    if (!h.addData(&f))
        return {};
    return QString::fromLatin1(h.result().toHex());
}

} // namespace platform
