#pragma once

#include "db/connection.h"

#include <QDialog>
#include <QString>

class QLineEdit;

namespace shell {

// The first administrator of a database that holds no user yet: access level
// 99, no business-line flag, all depots; the login name and the password are
// the ones the person at the first start types.
class first_administrator {
public:
    static constexpr int access_level = 99;

    // Whether the database has no user row at all. Throws db::error.
    static bool needed(db::Connection &conn);
    // The Hungarian reason why the typed values cannot be taken, or empty.
    static QString refusal(const QString &login, const QString &password, const QString &again);
    // Stores the user with the salted password form; gives back its user_id.
    static int create(db::Connection &conn, const QString &login, const QString &password);
};

// The form of the first start that asks for the first administrator.
class elso_rendszergazda : public QDialog {
    Q_OBJECT
public:
    explicit elso_rendszergazda(db::Connection &conn, QWidget *parent = nullptr);

    QLineEdit *login_box() const { return login_; }
    QLineEdit *password_box() const { return password_; }
    QLineEdit *again_box() const { return again_; }
    void save();

private:
    db::Connection &conn_;
    QLineEdit *login_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLineEdit *again_ = nullptr;
};

} // namespace shell
