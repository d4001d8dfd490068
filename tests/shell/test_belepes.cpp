/*
 * Drives the login form by real keystrokes and checks what ends up in the shared login state that
 * services::globals() returns. A test inserts a user row, types a name and a password, and waits
 * for the form to log in without any button press. Password checks finish outside the test's own
 * flow, so their results are polled with QTRY macros. The remaining tests leave the form out and
 * check password replacement and the creation of the first administrator directly against the
 * database.
 */
#include "platform/password_hash.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/globals.h"
#include "services/user_password.h"
#include "shell/belepes.h"
#include "shell/elso_rendszergazda.h"
#include "shell/server_connection.h"
#include "shell_fixture.h"
#include "support/scripted_messages.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

using core::Value;

namespace {

// The 16 digest bytes become 32 upper-case hex digits. Case matters here, because toHex() alone
// gives lower case and the login test is about upper-case entries.
QString md5_upper(const QByteArray &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex().toUpper());
}

// Inserts the hash text exactly as given, so a test can plant an old-style entry that
// set_user_password would not write. RETURNING hands back the generated user_id through new_id. A
// default Value() is stored as null, which is how the tests get users without zub or depot_group.
int add_row(db::Connection &c, const QString &login, const QString &stored, int level, const Value &zub = Value(),
            const Value &depot = Value())
{
    return static_cast<int>(c.execute(QStringLiteral("INSERT INTO [user] (login_id, password_hash, access_level, zub, depot_group) "
                                                     "VALUES (?, ?, ?, ?, ?) RETURNING user_id"),
                                      {Value(login), Value(stored), Value(level), zub, depot})
                                .new_id.to_int());
}

// Sends one key event per character, so the form sees each intermediate text as it would with a
// user. "admin" passes through "a", "ad", "adm" and "admi" first.
void type_into(QLineEdit *box, const QString &text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test slot. Without a database t stays null,
// so a test that uses t must have PAKRO_NEED_DATABASE() as its first statement, ahead of any
// t->conn().
class test_belepes : public QObject {
    Q_OBJECT
    std::unique_ptr<test::test_database> t;

private Q_SLOTS:
    void init()
    {
        // The globals outlive a test, so a login left by the previous one has to be cleared. This
        // comes before the early return because the failed-read test also runs without a database.
        services::globals().clear_login();
        if (test::test_database::unavailable())
            return;
        t = std::make_unique<test::test_database>();
        server::register_procedures();
        server::init_db(t->conn());
    }
    void cleanup() { t.reset(); }

    void an_upper_case_md5_entry_accepts_the_password_with_blanks()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        const int id = add_row(t->conn(), QStringLiteral("kovacs"), md5_upper("password"), 2, Value(), Value(QStringLiteral("BP")));
        shell::belepes form(t->conn());
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Belépés (SQL)"));
        // The row holds "kovacs" and the hash of "password" without blanks, so login succeeds only
        // if blanks around both texts are ignored.
        type_into(form.name_box(), QStringLiteral("kovacs "));
        type_into(form.password_box(), QStringLiteral(" password "));
        QTRY_VERIFY(form.logged_in());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const auto &g = services::globals();
        QCOMPARE(g.alk_kod, id);
        QCOMPARE(g.alk_jog, 2);
        QCOMPARE(g.alk_depo.value_or(QString()), QStringLiteral("BP"));
        QVERIFY(!g.zub);   // null counts as false
        QVERIFY(g.kulcs_rendben);
        QVERIFY(m.boxes.empty());
    }

    void setting_the_password_replaces_the_md5_entry()
    {
        PAKRO_NEED_DATABASE();
        const QString old = md5_upper("password");
        const int id = add_row(t->conn(), QStringLiteral("kovacs"), old, 2);
        // Only the outer blanks are dropped: " uj jelszo " must afterwards match "uj jelszo", with
        // the inner blank kept.
        services::set_user_password(t->conn(), id, QStringLiteral(" uj jelszo "));
        shell::login_rules rules(t->conn());
        const auto row = rules.read_user(QStringLiteral("kovacs"));
        QVERIFY(row);
        QVERIFY(row->password_hash.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!platform::password_hash::is_legacy(row->password_hash));
        QVERIFY(shell::login_rules::password_matches(row->password_hash, QStringLiteral("uj jelszo")));
        QVERIFY(!shell::login_rules::password_matches(row->password_hash, QStringLiteral("password")));
        // The stored MD5 text must not work as a password itself.
        QVERIFY(!shell::login_rules::password_matches(row->password_hash, old));
        // The same password set again gets a fresh salt.
        services::set_user_password(t->conn(), id, QStringLiteral("uj jelszo"));
        // row still holds the values read before the second call, so this compares the two stored
        // hashes.
        QVERIFY(rules.read_user(QStringLiteral("kovacs"))->password_hash != row->password_hash);
        // No row has this id, and a change that hits nobody must raise db::error rather than pass
        // silently.
        QVERIFY_THROWS_EXCEPTION(db::error, services::set_user_password(t->conn(), id + 1000, QStringLiteral("x")));
    }

    void a_disabled_user_is_refused_and_escape_leaves_nobody_logged_in()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        // The password is correct, so level 0 is the only reason for refusal.
        const int id = add_row(t->conn(), QStringLiteral("tiltott"), services::stored_password_form(QStringLiteral("titok")), 0,
                               Value(1), Value(QStringLiteral("GY")));
        shell::belepes form(t->conn());
        form.show();
        type_into(form.name_box(), QStringLiteral("tiltott"));
        type_into(form.password_box(), QStringLiteral("titok"));
        // Exactly one box is expected although the password arrives in five keystrokes, since the
        // partial texts do not match and must stay silent.
        QTRY_COMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].text, QStringLiteral("A felhasználó le van tiltva."));
        QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
        QVERIFY(form.isVisible());
        // The refused user's values are kept until another login; the level opens nothing.
        QCOMPARE(services::globals().alk_kod, id);
        QCOMPARE(services::globals().alk_jog, 0);
        QCOMPARE(services::globals().alk_depo, std::optional<QString>(QStringLiteral("GY")));
        QVERIFY(services::globals().zub);
        QVERIFY(!services::globals().kulcs_rendben);
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.logged_in());
        QVERIFY(!services::globals().kulcs_rendben);
    }

    void a_check_counts_only_for_the_texts_it_checked()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        add_row(t->conn(), QStringLiteral("admin"), md5_upper("jelszo"), 99);
        shell::belepes form(t->conn());
        // The semaphore starts with no permits, so each check stops in acquire() until the test
        // releases it. The test goes on typing meanwhile, which works only because verify runs on
        // another thread; that is also why the counter is atomic.
        QSemaphore gate;
        std::atomic<int> checks{0};
        form.verify = [&](const QString &stored, const QString &password) {
            ++checks;
            gate.acquire();
            return shell::login_rules::password_matches(stored, password);
        };
        form.show();
        // The password before the name: nothing to check against.
        type_into(form.password_box(), QStringLiteral("jelszo"));
        QCOMPARE(checks.load(), 0);
        type_into(form.name_box(), QStringLiteral("admin"));
        // Completing the name starts no check even though the password is already filled in. The
        // password has to be typed again.
        QCOMPARE(checks.load(), 0);
        form.password_box()->clear();
        type_into(form.password_box(), QStringLiteral("jelszo"));
        // The right password is being checked; meanwhile the box changes twice.
        QTRY_COMPARE(checks.load(), 1);
        type_into(form.password_box(), QStringLiteral("x"));
        type_into(form.password_box(), QStringLiteral("y"));
        gate.release();
        // That something does not happen cannot be polled for, so the event loop gets time to
        // deliver the finished check.
        QTest::qWait(100);
        QVERIFY(!form.logged_in());   // the match was for a text the box no longer holds
        // Only the latest pair was checked after it, not each keystroke.
        QTRY_COMPARE(checks.load(), 2);
        gate.release();
        QTest::qWait(50);
        QVERIFY(!form.logged_in());
        QTest::keyClick(form.password_box(), Qt::Key_Backspace);
        QTest::keyClick(form.password_box(), Qt::Key_Backspace);
        // The text goes from "jelszoxy" through "jelszox" to "jelszo", and each step may start a
        // check. Spare permits keep any of them from blocking.
        gate.release(10);
        QTRY_VERIFY(form.logged_in());
        QCOMPARE(services::globals().alk_jog, 99);
    }

    void a_failed_read_ends_the_program()
    {
        test::scripted_messages m;
        // This connection is never opened, so reading the user fails and no database is needed.
        shell::server_connection closed;
        shell::belepes form(closed);
        int ended = 0;
        // Replacing the handler lets the test count the call. The count is compared without
        // waiting, so the read must fail within the keystroke itself.
        form.read_failed = [&] { ++ended; };
        form.show();
        type_into(form.name_box(), QStringLiteral("a"));
        type_into(form.password_box(), QStringLiteral("b"));
        QCOMPARE(ended, 1);
        QCOMPARE(m.boxes.at(0).text, QStringLiteral("A letöltés nem sikerült!"));
        QCOMPARE(m.boxes.at(0).i, platform::messages::icon::stop);
        QVERIFY(!form.logged_in());
    }

    void the_first_administrator()
    {
        PAKRO_NEED_DATABASE();
        QVERIFY(shell::first_administrator::needed(t->conn()));
        // A name of blanks only counts as empty. The two passwords are equal here, so the name
        // alone causes the refusal.
        QCOMPARE(shell::first_administrator::refusal(QStringLiteral(" "), QStringLiteral("a"), QStringLiteral("a")),
                 QStringLiteral("A felhasználói név nem lehet üres!"));
        QCOMPARE(shell::first_administrator::refusal(QStringLiteral("admin"), QStringLiteral("a"), QStringLiteral("b")),
                 QStringLiteral("A két jelszó nem egyezik!"));
        // Creation trims the name to "admin" and must turn needed() from true to false. The row
        // gets level 99 and no depot group.
        const int id = shell::first_administrator::create(t->conn(), QStringLiteral(" admin "), QStringLiteral("titok"));
        QVERIFY(!shell::first_administrator::needed(t->conn()));
        const auto r = t->conn().query(QStringLiteral("SELECT login_id, access_level, zub, depot_group FROM [user] WHERE user_id = ?"),
                                       {Value(id)});
        QCOMPARE(r.rows.at(0).at(0).to_text(), QStringLiteral("admin"));
        QCOMPARE(r.rows.at(0).at(1).to_int(), 99);
        QVERIFY(!r.rows.at(0).at(2).to_bool());
        QVERIFY(r.rows.at(0).at(3).is_null());
    }
};

// Supplies main() with the application object that widgets need. The .moc include has to follow
// the class, because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(test_belepes)
#include "test_belepes.moc"
