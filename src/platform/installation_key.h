#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace platform {

// A stored secret that cannot be opened here: the key file is missing or damaged,
// the secret was sealed under another installation's key, or it is corrupt. The
// message is Hungarian, fit to show, and never holds the secret or its sealed form.
class secret_error : public std::runtime_error {
public:
    enum class reason { key_missing, key_damaged, wrong_key, corrupt, too_long, io };
    secret_error(reason r, const QString &message) : std::runtime_error(message.toStdString()), reason_(r), message_(message) {}
    reason why() const { return reason_; }
    const QString &message() const { return message_; }

private:
    reason reason_;
    QString message_;
};

// The firm's installation key: one random secretbox key that every workstation
// holds in the key file of its working folder, so that a password sealed on one
// workstation opens on every other. The first start creates the file; another
// workstation gets a copy of it (see the README).
class installation_key {
public:
    static constexpr const char *file_name = "pakro.key";
    // Passwords longer than this (in UTF-8 bytes) are refused: their sealed form
    // would not fit the 250-character columns that hold it.
    static constexpr int max_plain_bytes = 128;
    // The longest stored form: "sb1:", 16 hex digits of key id, ":", and the
    // base64 of nonce (24), tag (16) and the longest password.
    static constexpr int max_sealed_length = 4 + 16 + 1 + (24 + 16 + max_plain_bytes + 2) / 3 * 4;

    // Reads the key file of the folder; throws secret_error when it is missing or damaged.
    static installation_key open(const QString &folder);
    // As open(), but makes a new key file when the folder has none. Two
    // workstations racing here end up with the same key: the first file wins.
    static installation_key open_or_create(const QString &folder);
    static QString path_in(const QString &folder);

    // The stored form of a password: "sb1:" + key id + ":" + base64(nonce, box).
    // An empty password stays empty (no password set).
    QString seal(const QString &plain) const;
    // The password of a stored form. A value without the sealed prefix is a
    // password kept as typed before sealing began; it is returned as it stands
    // and sealed at its next writing.
    QString unseal(const QString &stored) const;
    static bool is_sealed(const QString &stored);

    ~installation_key();
    installation_key(installation_key &&) noexcept;
    installation_key &operator=(installation_key &&) noexcept;
    installation_key(const installation_key &) = delete;
    installation_key &operator=(const installation_key &) = delete;

private:
    explicit installation_key(QByteArray key);
    QString key_id() const;

    QByteArray key_;
};

} // namespace platform
