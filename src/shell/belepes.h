#pragma once

#include "db/connection.h"

#include <QDialog>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <optional>

class QLineEdit;

namespace shell {

// The columns of `user` that the login reads.
struct user_row {
    int user_id = 0;
    QString login_id;
    QString password_hash;
    int access_level = 0;
    std::optional<QString> depot_group;
    bool zub = false;
};

// The rules of the login, without a window. Only the row of the typed name is
// read from the server, so that no workstation holds the others' password hashes.
class login_rules {
public:
    explicit login_rules(db::Connection &conn);

    // The row whose login_id is the name without its outer blanks; none when no
    // row holds it. Throws db::error when the server cannot be read.
    std::optional<user_row> read_user(const QString &typed_name);
    // The typed password (outer blanks removed) against the row's stored form:
    // the salted hash or an older 32-digit MD5 entry. Slow: run it off the UI thread.
    static bool password_matches(const QString &stored, const QString &typed_password);

    // A matching user: above level 0 the login values are set and true comes
    // back; a disabled user gets "A felhasználó le van tiltva." and the values
    // stay cleared.
    bool accept(const user_row &row);

private:
    db::Connection &conn_;
};

// The login form. It has no OK button: the user is accepted when the typed
// password matches. The check runs in a worker thread for the latest pair of
// name and password only, and its result counts only while both boxes still
// hold the texts that were checked. Esc closes it without a login.
class belepes : public QDialog {
    Q_OBJECT
public:
    explicit belepes(db::Connection &conn, const QString &home = {}, QWidget *parent = nullptr);
    ~belepes() override;

    // The password check; tests replace it to hold a check back.
    std::function<bool(const QString &stored, const QString &password)> verify = login_rules::password_matches;
    // Called when the user list cannot be read ("A letöltés nem sikerült!" was shown).
    std::function<void()> read_failed;

    QLineEdit *name_box() const { return name_; }
    QLineEdit *password_box() const { return password_; }
    bool logged_in() const { return logged_in_; }

private:
    struct check {
        QString name_text;
        QString password_text;
        user_row row;
    };
    void password_changed();
    void start_next();
    void checked(const check &c, bool matched);

    login_rules rules_;
    QLineEdit *name_ = nullptr;
    QLineEdit *password_ = nullptr;
    std::optional<check> pending_;
    bool running_ = false;
    bool logged_in_ = false;
    QThreadPool pool_;   // last: its destruction waits for a running check
};

} // namespace shell
