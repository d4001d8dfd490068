/*
 * Sets up one shared test database and, for each test, a users_database over it with emptied
 * tables, a facade, scripted message boxes and helpers for adding users. make_users_schema() has
 * to run first, because users_database takes a reference to what it made. Process-wide state, such
 * as the command registry, the toolbar and the login globals, is reset so that one test doesn't
 * affect the next.
 */
#pragma once

#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/user_password.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "ui/command_registry.h"
#include "ui/toolbar.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace test {

// One database for the test program: the whole schema is made once
// (initTestCase), and every test starts from emptied tables of these screens.
inline std::unique_ptr<test_database> &users_schema()
{
    // A static inside an inline function is one object for the whole program, so every source file
    // that includes this shares the pointer.
    static std::unique_ptr<test_database> db;
    return db;
}
inline void make_users_schema()
{
    // Leaves the pointer null, in which case no users_database may be built.
    if (test_database::unavailable())
        return;
    server::register_procedures();
    users_schema() = std::make_unique<test_database>();
    server::init_db(users_schema()->conn());
}

// The employees, portal accounts and releases of that database, a facade over
// it with a settings record of its own, the scripted boxes and the logged-in user.
struct users_database {
    test_database &db = *users_schema();
    QTemporaryDir home;
    core::DataSession session;
    // Built from session and home, so it must stay declared after both.
    services::settings_record ini{session, home.path()};
    std::unique_ptr<services::catables> ca;
    scripted_messages boxes;

    users_database()
    {
        for (const char *table : {"release_note_editor", "login_to", "versions", "online_user", "customer", "[user]"})
            db.conn().execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        // Made after the tables are emptied, so the facade starts on a database without earlier
        // rows.
        ca = std::make_unique<services::catables>(db.conn(), session, ini);
        ui::commands() = ui::command_registry();
        services::globals().clear_login();
        services::globals().home = home.path();
    }
    ~users_database()
    {
        // The facade goes first, before the triggers are dropped and the shared state is reset.
        ca.reset();
        // The database outlives this object, so a trigger left behind would refuse updates in
        // later tests. On PostgreSQL the function goes second, because the trigger depends on it.
        for (const QString &table : refused_)
            db.conn().execute_script(db.backend() == db::backend::sqlite
                                         ? QStringLiteral("DROP TRIGGER refuse_%1").arg(table)
                                         : QStringLiteral("DROP TRIGGER refuse_%1 ON %1;\nDROP FUNCTION refuse_%1()").arg(table));
        ui::dispose_toolbar();
        ui::commands() = ui::command_registry();
        services::globals().clear_login();
    }

    QStringList box_texts() const
    {
        QStringList out;
        for (const auto &b : boxes.boxes)
            out << b.text;
        return out;
    }

    int add(const QString &login, int level, const QString &password = QStringLiteral("jelszo"),
            const QString &name = QString())
    {
        // Without a name the login in capitals serves as one: "anna" becomes "ANNA".
        return services::add_user(db.conn(), login, name.isEmpty() ? login.toUpper() : name, password, level);
    }
    // An older entry: the bare MD5 digest of the password.
    int add_md5(const QString &login, int level, const QByteArray &password)
    {
        // The row is made the usual way with the default password, and its hash is then
        // overwritten with the hexadecimal digest.
        const int id = add(login, level);
        db.conn().execute(QStringLiteral("UPDATE [user] SET password_hash = ? WHERE user_id = ?"),
                          {core::Value(QString::fromLatin1(QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex())),
                           core::Value(id)});
        return id;
    }
    void log_in(int user_id, int level)
    {
        // Sets the globals alone: no password is checked, no login is recorded, and the level need
        // not match the stored one.
        services::globals().alk_kod = user_id;
        services::globals().alk_jog = level;
    }
    core::Value column(int user_id, const QString &name)
    {
        return db.conn().query(QStringLiteral("SELECT %1 FROM [user] WHERE user_id = ?").arg(name), {core::Value(user_id)}).scalar();
    }
    int count(const QString &login)
    {
        return static_cast<int>(
            db.conn().query(QStringLiteral("SELECT count(*) FROM [user] WHERE login_id = ?"), {core::Value(login)}).scalar().to_int());
    }

    // The server refuses every change of the table's rows until the test ends,
    // as a constraint of its own would.
    void refuse_updates(const QString &table)
    {
        // Both triggers fire per changed row, so inserts, deletions and updates that match no row
        // still pass. The name refuse_ plus the table is what the destructor drops; a second call
        // for the same table would clash with it.
        if (db.backend() == db::backend::sqlite) {
            db.conn().execute_script(
                QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'tiltva'); END").arg(table));
        } else {
            db.conn().execute_script(
                QStringLiteral("CREATE FUNCTION refuse_%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                               "'tiltva'; END $$;\nCREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 FOR EACH ROW EXECUTE "
                               "FUNCTION refuse_%1()")
                    .arg(table));
        }
        refused_.push_back(table);
    }

private:
    std::vector<QString> refused_;
};

// Types as the keyboard does, Hungarian letters included.
inline void type(QWidget *w, const QString &text)
{
    w->setFocus();
    for (QChar c : text) {
        // An "a" goes through keyClicks(), which works from the character's key code. An "ő"
        // (U+0151) has no such code there, so it is sent as an unknown key that carries the text.
        if (c.unicode() < 128)
            QTest::keyClicks(w, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void retype(QLineEdit *box, const QString &text)
{
    // Emptied first, so that the typed text replaces the old content and isn't added to it.
    box->selectAll();
    box->del();
    type(box, text);
}

} // namespace test
