/*
 * Stores user passwords in hashed form, for new users and for password changes. Both writers call
 * stored_password_form before they open a transaction, so an empty password throws without
 * touching the database.
 */
#include "services/user_password.h"

#include "platform/password_hash.h"

#include <stdexcept>

namespace services {

// A password made of blanks alone counts as empty, because the test looks at a trimmed copy.
QString stored_password_form(const QString &password)
{
    if (password.trimmed().isEmpty())
        throw std::invalid_argument("empty password");
    return platform::password_hash::make(password);
}

// Zero affected rows means that no user has this id, and that is raised as a not_found db::error
// after the transaction has ended.
void set_user_password(db::Connection &conn, int user_id, const QString &password)
{
    const QString stored = stored_password_form(password);
    const db::exec_result r = db::in_transaction(conn, [&] {
        return conn.execute(QStringLiteral("UPDATE [user] SET password_hash = ? WHERE user_id = ?"),
                            {core::Value(stored), core::Value(user_id)});
    });
    if (r.rows_affected != 1)
        throw db::error(db::error::kind::not_found, QStringLiteral("Nincs ilyen felhasználó: %1").arg(user_id));
}

// RETURNING user_id supplies the new key, read from new_id. Login and name are stored trimmed, and
// zub is written as 1 or 0.
int add_user(db::Connection &conn, const QString &login_id, const QString &name, const QString &password,
             int access_level, const core::Value &depot_group, bool zub)
{
    const QString stored = stored_password_form(password);
    const db::exec_result r = db::in_transaction(conn, [&] {
        return conn.execute(QStringLiteral("INSERT INTO [user] (login_id, name, password_hash, access_level, depot_group, "
                                           "zub, created) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING user_id"),
                            {core::Value(login_id.trimmed()), core::Value(name.trimmed()), core::Value(stored),
                             core::Value(access_level), depot_group, core::Value(zub ? 1 : 0), core::Value(core::now())});
    });
    return static_cast<int>(r.new_id.to_int());
}

} // namespace services
