#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// Ed25519 signatures of the update manifest (libsodium). The workstation holds
// only the public key, a build setting; the firm's secret key never leaves the
// publisher's machine.
namespace update_signature {

constexpr int public_key_bytes = 32;
constexpr int secret_key_bytes = 64;
constexpr int signature_bytes = 64;

// A public key written as 64 hex digits; an empty text is no key (an empty
// array); anything else is nullopt.
std::optional<QByteArray> public_key_from_hex(const QString &hex);

// True only for a signature of exactly these bytes made with the secret key
// that belongs to `public_key`. A key or signature of the wrong length is false.
bool valid(const QByteArray &message, const QByteArray &signature, const QByteArray &public_key);

struct key_pair {
    QByteArray public_key;
    QByteArray secret_key;
};
key_pair make_keys();
// The detached signature of the bytes; empty for a secret key of the wrong length.
QByteArray sign(const QByteArray &message, const QByteArray &secret_key);

// The secret key file of the publisher: the key as 128 hex digits and a line
// end, readable by its owner only. Writing refuses to replace a file.
bool write_secret_key_file(const QString &path, const QByteArray &secret_key, QString *error);
std::optional<QByteArray> read_secret_key_file(const QString &path, QString *error);

} // namespace update_signature

// The lower-case hex SHA-256 digest of a file; empty when it cannot be read.
QString sha256_hex_of_file(const QString &path);

} // namespace platform
