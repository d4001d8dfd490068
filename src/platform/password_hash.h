#pragma once

#include <QString>

namespace platform {

// Stored password forms: a salted slow hash (Argon2id through libsodium's
// crypto_pwhash_str, salt and parameters inside the text), or an older entry of
// exactly 32 hexadecimal digits, the MD5 digest of the password, still accepted
// until the password is next set. Both work on the password without its leading
// and trailing blanks.
namespace password_hash {

// Longest stored form of make(); columns that hold one are at least this wide.
constexpr int max_stored_length = 127;

// A new salted hash of the trimmed password. Throws std::runtime_error when the
// machine cannot spare the memory the hash needs.
QString make(const QString &password);
// Whether the password matches the stored form; false for an empty or unknown form.
bool verify(const QString &stored, const QString &password);
// The stored form is the older MD5 entry, to be replaced at the next change.
bool is_legacy(const QString &stored);
// The stored form should be made again (older entry, or weaker parameters).
bool needs_rehash(const QString &stored);

} // namespace password_hash
} // namespace platform
