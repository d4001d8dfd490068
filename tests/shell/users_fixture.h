#pragma once

#include "services/user_password.h"
#include "test_menu_fixture.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QTest>

namespace test {

// The employees of a fresh database and the logged-in user.
struct users_database : shell_facade {
    int add(const QString &login, int level, const QString &password = QStringLiteral("jelszo"),
            const QString &name = QString())
    {
        return services::add_user(db.conn(), login, name.isEmpty() ? login.toUpper() : name, password, level);
    }
    // An older entry: the bare MD5 digest of the password.
    int add_md5(const QString &login, int level, const QByteArray &password)
    {
        const int id = add(login, level);
        db.conn().execute(QStringLiteral("UPDATE [user] SET password_hash = ? WHERE user_id = ?"),
                          {core::Value(QString::fromLatin1(QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex())),
                           core::Value(id)});
        return id;
    }
    void log_in(int user_id, int level)
    {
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
};

// The server refuses every change of the table's rows from now on, as a
// constraint of its own would.
inline void refuse_updates(test_database &db, const QString &table)
{
    if (db.backend() == db::backend::sqlite) {
        db.conn().execute_script(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 "
                                                "BEGIN SELECT RAISE(ABORT, 'tiltva'); END")
                                     .arg(table));
    } else {
        db.conn().execute_script(
            QStringLiteral("CREATE FUNCTION refuse_%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                           "'tiltva'; END $$;\nCREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 FOR EACH ROW EXECUTE "
                           "FUNCTION refuse_%1()")
                .arg(table));
    }
}

// Types as the keyboard does, Hungarian letters included.
inline void type(QWidget *w, const QString &text)
{
    w->setFocus();
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClicks(w, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void retype(QLineEdit *box, const QString &text)
{
    box->selectAll();
    box->del();
    type(box, text);
}

} // namespace test
