/*
 * Keeps one random key in a file of a given folder and uses it to turn passwords into storable
 * text and back. Both ways of opening start libsodium and then load the key through
 * read_key_file(); open_or_create() first writes a file when there is none. seal() puts a
 * fingerprint of the key before the encrypted bytes, and unseal() compares it before decrypting,
 * so that a foreign key and damaged data give different errors. Failures are thrown as
 * secret_error.
 */
#include "platform/installation_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <sodium.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr char sealed_prefix[] = "sb1:";
// max_sealed_length in the header counts with these sizes as plain numbers. The longest password
// gives 24 + 16 + 128 = 168 bytes, 224 base64 characters and 245 with prefix, id and colon; other
// sizes must stop the build.
static_assert(crypto_secretbox_NONCEBYTES == 24 && crypto_secretbox_MACBYTES == 16);
// Compared as a whole with the first line of the key file, so changing it makes existing key files
// count as damaged.
constexpr char file_header[] = "pakro-installation-key 1";

// sodium_init() may be called again: it returns 1 when the library is already running and a
// negative value only on failure. It has to come before the key generator and the random nonces
// are used.
void ensure_sodium()
{
    if (sodium_init() < 0)
        throw secret_error(secret_error::reason::io, QStringLiteral("A titkosító könyvtár nem indítható el."));
}

QString missing_text(const QString &path)
{
    return QStringLiteral("A telepítési kulcs fájlja nem található: %1\n"
                          "A tárolt jelszavak csak a cég telepítési kulcsával nyithatók ki. "
                          "Másolja át a kulcsfájlt egy másik munkaállomás munkamappájából (lásd README).")
        .arg(QDir::toNativeSeparators(path));
}

QString wrong_key_text()
{
    return QStringLiteral("A tárolt jelszó egy másik telepítési kulccsal készült, ezen a munkaállomáson nem nyitható ki. "
                          "Másolja át a cég kulcsfájlját egy másik munkaállomás munkamappájából (lásd README), "
                          "vagy adja meg újra a jelszót.");
}

QByteArray read_key_file(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        throw secret_error(secret_error::reason::key_missing, missing_text(path));
    if (!f.open(QIODevice::ReadOnly))
        throw secret_error(secret_error::reason::io,
                           QStringLiteral("A telepítési kulcs fájlja nem olvasható: %1").arg(QDir::toNativeSeparators(path)));
    // The newline at the end of the file yields a third, empty element, which is ignored. Trimming
    // each line lets a copy with CRLF line ends pass.
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Stays empty when the header or the second line is not there, so the length check below
    // covers those cases together with a key of the wrong size.
    QByteArray key;
    if (lines.size() >= 2 && lines[0].trimmed() == file_header)
        key = QByteArray::fromBase64(lines[1].trimmed());
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw secret_error(secret_error::reason::key_damaged,
                           QStringLiteral("A telepítési kulcs fájlja sérült: %1\nMásolja át újra egy másik munkaállomásról (lásd README).")
                               .arg(QDir::toNativeSeparators(path)));
    return key;
}

// Writes a new key beside the final name and links it there, so that no reader
// ever sees a half-written file and an existing key is never replaced.
void create_key_file(const QString &path)
{
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    // The temporary file lies in the same folder because a hard link cannot cross file systems.
    // Its own name is removed when tmp goes out of scope; the linked name keeps the contents.
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        throw secret_error(secret_error::reason::io,
                           QStringLiteral("A telepítési kulcs fájlja nem hozható létre: %1").arg(QDir::toNativeSeparators(path)));
    // Set before the key is written. The final name is a link to the same file and so carries the
    // same permissions.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text = QByteArray(file_header) + '\n' + key.toBase64() + '\n';
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    // The order matters: flush() hands Qt's buffer to the system, and only then can fsync() bring
    // it to the disk. The link is made after that, so the final name never stands for contents
    // still waiting to be written.
    const bool written = tmp.write(text) == text.size() && tmp.flush() && ::fsync(tmp.handle()) == 0;
    // The outcome is kept in a variable so that the text is wiped before a failure is thrown.
    sodium_memzero(text.data(), static_cast<size_t>(text.size()));
    if (!written)
        throw secret_error(secret_error::reason::io,
                           QStringLiteral("A telepítési kulcs fájlja nem írható: %1").arg(QDir::toNativeSeparators(path)));
    // link() refuses to replace an existing name, which a rename would do. EEXIST means that
    // another process made the file first; that is no error, since the caller then reads the file
    // that won.
    if (::link(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        throw secret_error(secret_error::reason::io,
                           QStringLiteral("A telepítési kulcs fájlja nem hozható létre: %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace

// The cipher calls take the key as a bare pointer without a length, so it must have
// crypto_secretbox_KEYBYTES bytes; read_key_file() has checked that for both callers.
installation_key::installation_key(QByteArray key) : key_(std::move(key)) {}

installation_key::~installation_key()
{
    if (!key_.isEmpty())
        sodium_memzero(key_.data(), static_cast<size_t>(key_.size()));
}

// The source is left empty, so its destructor has nothing to wipe.
installation_key::installation_key(installation_key &&o) noexcept : key_(std::move(o.key_)) { o.key_.clear(); }

installation_key &installation_key::operator=(installation_key &&o) noexcept
{
    // Without this test a self-assignment would wipe the key and then clear it.
    if (this != &o) {
        if (!key_.isEmpty())
            sodium_memzero(key_.data(), static_cast<size_t>(key_.size()));
        key_ = std::move(o.key_);
        o.key_.clear();
    }
    return *this;
}

QString installation_key::path_in(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(file_name));
}

installation_key installation_key::open(const QString &folder)
{
    ensure_sodium();
    return installation_key(read_key_file(path_in(folder)));
}

installation_key installation_key::open_or_create(const QString &folder)
{
    ensure_sodium();
    const QString path = path_in(folder);
    if (!QFileInfo::exists(path))
        create_key_file(path);
    // The key is read back even after creating it: if another workstation's file won the race,
    // that key must be used and not the one generated here.
    return installation_key(read_key_file(path));
}

// A keyed hash of a fixed text, cut to 8 bytes and written as 16 hex digits. It tells keys apart
// without showing them. It is part of each sealed value, so a change to the text or the length
// would make stored passwords fail as wrong_key.
QString installation_key::key_id() const
{
    static const char context[] = "pakro installation key id";
    unsigned char id[8];
    crypto_generichash(id, sizeof id, reinterpret_cast<const unsigned char *>(context), sizeof context - 1,
                       reinterpret_cast<const unsigned char *>(key_.constData()), static_cast<size_t>(key_.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(id), sizeof id).toHex());
}

bool installation_key::is_sealed(const QString &stored)
{
    return stored.startsWith(QLatin1String(sealed_prefix));
}

QString installation_key::seal(const QString &plain) const
{
    if (plain.isEmpty())
        return {};
    QByteArray message = plain.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 64 letters of two bytes each just fit.
    if (message.size() > max_plain_bytes) {
        sodium_memzero(message.data(), static_cast<size_t>(message.size()));
        throw secret_error(secret_error::reason::too_long,
                           QStringLiteral("A jelszó túl hosszú: legfeljebb %1 bájt lehet.").arg(max_plain_bytes));
    }
    // One buffer holds the nonce, the tag and the encrypted text in this order. A password of 10
    // bytes makes 50 bytes, or 68 base64 characters.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // A new nonce for each call: using one twice under the same key would break the encryption. It
    // also means that sealing the same password again gives a different text, so sealed forms
    // cannot be compared for equality.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key_.constData()));
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return QLatin1String(sealed_prefix) + key_id() + u':' + QString::fromLatin1(box.toBase64());
}

QString installation_key::unseal(const QString &stored) const
{
    if (!is_sealed(stored))
        return stored;
    // sizeof counts the terminating zero, so 5 - 1 skips the four characters of the prefix.
    // Neither hex nor base64 contains a colon, so a whole value splits into exactly two parts.
    const QStringList parts = stored.mid(int(sizeof sealed_prefix) - 1).split(u':');
    const QString corrupt = QStringLiteral("A tárolt jelszó sérült, nem nyitható ki; adja meg újra a jelszót.");
    if (parts.size() != 2)
        throw secret_error(secret_error::reason::corrupt, corrupt);
    // Checked before decrypting, because the cipher reports a wrong key and altered data with the
    // same failure.
    if (parts[0] != key_id())
        throw secret_error(secret_error::reason::wrong_key, wrong_key_text());
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Fewer than 40 bytes cannot hold nonce and tag and would make the message length below
    // negative.
    if (!decoded || decoded.decoded.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw secret_error(secret_error::reason::corrupt, corrupt);
    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    // Still includes the tag: a box of 50 bytes gives 26 here and a message of 10.
    const qsizetype cipher_len = box.size() - crypto_secretbox_NONCEBYTES;
    QByteArray message(cipher_len - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipher_len), nonce,
                                   reinterpret_cast<const unsigned char *>(key_.constData())) != 0)
        throw secret_error(secret_error::reason::corrupt, corrupt);
    const QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    return plain;
}

} // namespace platform
