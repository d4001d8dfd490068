#pragma once

#include "db/connection.h"

#include <QString>

namespace services {

// Sets a user's password in the salted stored form (a fresh salt each time),
// replacing whatever `password_hash` held, an older MD5 entry included. The
// password is used without its leading and trailing blanks. Throws db::error
// when the row cannot be written, std::invalid_argument for an empty password.
void set_user_password(db::Connection &conn, int user_id, const QString &password);

// The stored form of a password for a row that a screen writes itself.
QString stored_password_form(const QString &password);

// Adds a user and gives back its user_id; the password is stored salted.
int add_user(db::Connection &conn, const QString &login_id, const QString &name, const QString &password,
             int access_level, const core::Value &depot_group = {}, bool zub = false);

} // namespace services
