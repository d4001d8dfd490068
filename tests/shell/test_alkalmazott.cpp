/*
 * Tests the administration of users and the change of one's own password, partly through the rules
 * objects, partly through the forms above them. A typical slot adds users with chosen levels, logs
 * one in, acts, and then compares the recorded boxes with what the users table really holds. Rules
 * and forms share one users cursor through ca: a rules object is opened before use and closed
 * afterwards, and several slots check that nothing stays open. modal_driver works the dialogs that
 * would otherwise block the test.
 */
#include "platform/password_hash.h"
#include "shell/alkalmazott_kezeles.h"
#include "shell/belepes.h"
#include "shell_fixture.h"
#include "users_fixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

using core::Value;
using icon = platform::messages::icon;
using answer = platform::messages::answer;
using shell::employee_entry;

namespace {

// The button ids are the levels themselves, so the result can be compared with a list of levels.
QList<int> enabled_levels(QButtonGroup *g)
{
    QList<int> out;
    for (QAbstractButton *b : g->buttons())
        if (b->isEnabled())
            out << g->id(b);
    return out;
}

// The list position of a user in the management form.
int position_of(shell::alkalmazott_kezeles &f, const QString &login)
{
    // Column 0 holds the login name. The result is a row of the widget, not a record number.
    for (int i = 0; i < f.lstAlkalmazottak->rowCount(); ++i)
        if (f.lstAlkalmazottak->item(i, 0)->text() == login)
            return i;
    return -1;
}

// Gives the record number that row, save and remove take. It searches what list() returns, so a
// deleted user or one of level 99 gives -1, and the deletion test relies on that.
int recno_of(shell::alkalmazott_kezeles_rules &r, const QString &login)
{
    for (int recno : r.list())
        if (r.row(recno).login_id == login)
            return recno;
    return -1;
}

} // namespace

// Many checks count rows by login name, so they hold only if a users_database starts without the
// users of earlier slots.
class test_alkalmazott : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The schema is made once and serves all slots; cleanupTestCase lets it go after the last one.
    void initTestCase() { test::make_users_schema(); }
    void cleanupTestCase() { test::users_schema().reset(); }
    // Runs after each data row, even a failed one, so the login kept in the process-wide globals
    // does not carry over.
    void cleanup() { services::globals().clear_login(); }

    // The management form offers levels up to one's own, with 5 as the limit, and the form for new
    // employees stops at 4. A chief executive can therefore keep someone at level 5 but cannot add
    // one there.
    void the_level_options_follow_the_own_level_data()
    {
        QTest::addColumn<int>("acting");
        QTest::addColumn<QList<int>>("management");
        QTest::addColumn<QList<int>>("new_employee");
        QTest::newRow("central user") << 2 << QList<int>{1, 2} << QList<int>{1, 2};
        QTest::newRow("central manager") << 3 << QList<int>{1, 2, 3} << QList<int>{1, 2, 3};
        QTest::newRow("director") << 4 << QList<int>{1, 2, 3, 4} << QList<int>{1, 2, 3, 4};
        QTest::newRow("chief executive") << 5 << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 2, 3, 4};
        QTest::newRow("developer") << 99 << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 2, 3, 4};
    }
    void the_level_options_follow_the_own_level()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, acting);
        QFETCH(QList<int>, management);
        QFETCH(QList<int>, new_employee);
        test::users_database u;
        // The stored level is 99 while the session gets the level under test. Only the session's
        // level may count, or a central user would see all five options here.
        u.log_in(u.add(QStringLiteral("fonok"), 99), acting);
        u.add(QStringLiteral("depo1"), 1);

        shell::alkalmazott_kezeles form(*u.ca);
        QVERIFY(form.opened());
        QCOMPARE(form.optJogosultsag->buttons().size(), 5);
        QCOMPARE(enabled_levels(form.optJogosultsag), management);
        shell::alkalmazott_felvetel added(*u.ca);
        QCOMPARE(added.optJogosultsag->buttons().size(), 4);
        QCOMPARE(added.optJogosultsag->checkedId(), 1);
        QCOMPARE(enabled_levels(added.optJogosultsag), new_employee);

        // The rules hold the same line without the forms.
        const int recno = recno_of(form.rules(), QStringLiteral("depo1"));
        // Tries each level on the same user, rereading the row because the previous save may have
        // changed it. With acting level 2 the saves to 1 and 2 succeed and those to 3, 4 and 5 are
        // refused, so the user ends at 2, the last allowed level, as checked after the loop.
        for (int level = 1; level <= 5; ++level) {
            u.boxes.clear();
            employee_entry e = form.rules().row(recno);
            e.level = level;
            QCOMPARE(form.rules().save(recno, e).saved, management.contains(level));
        }
        QCOMPARE(u.column(form.rules().user_id(recno), QStringLiteral("access_level")).to_int(), qint64(management.last()));
    }

    // Level 0 (off) and level 99 (dev) fall outside the range. beta with 98 is listed although the
    // acting user has level 2: the list is not cut at one's own level, and rows above it are
    // protected by other checks.
    void the_list_holds_levels_one_to_ninety_eight_by_login()
    {
        PAKRO_NEED_DATABASE();
        test::users_database u;
        u.log_in(u.add(QStringLiteral("kozp"), 2), 2);
        u.add(QStringLiteral("zeta"), 1);
        u.add(QStringLiteral("off"), 0);
        u.add(QStringLiteral("dev"), 99);
        u.add(QStringLiteral("beta"), 98);
        shell::alkalmazott_kezeles_rules r(*u.ca);
        QVERIFY(r.open());
        QStringList logins;
        for (int recno : r.list())
            logins << r.row(recno).login_id;
        QCOMPARE(logins, (QStringList{"beta", "kozp", "zeta"}));
        r.close();
    }

    void below_level_two_the_management_does_not_open()
    {
        PAKRO_NEED_DATABASE();
        test::users_database u;
        u.log_in(u.add(QStringLiteral("depo1"), 1), 1);
        bool shown = false;
        // No window should come up. If one did, closing it lets the call return, and the flag
        // reports it where the test would otherwise hang.
        test::modal_driver driver([&](QWidget *w) {
            shown = true;
            w->close();
        });
        shell::alkalmazott_kezeles::open(*u.ca);
        QVERIFY(!shown);
        QCOMPARE(u.boxes.boxes.size(), size_t(1));
        QCOMPARE(u.boxes.boxes[0].i, icon::warning);
        QCOMPARE(u.boxes.boxes[0].title, QStringLiteral("Figyelmeztetés"));
        QCOMPARE(u.boxes.boxes[0].text, QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!"));
        // The warning is shown with a limit of 10 seconds.
        QCOMPARE(u.boxes.timed_seconds, std::vector<int>{10});
        QVERIFY(!u.ca->users_opened());
    }

    // A central user could otherwise give a director a password of his choice
    // and log in as the director.
    void a_user_above_the_own_level_stays_as_it_is_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("save the director") << "save";
        QTest::newRow("the director's password") << "password";
        QTest::newRow("delete the director") << "delete";
        QTest::newRow("lift oneself to director") << "lift";
    }
    // Protection is checked in two layers. The form must switch its controls off for the selected
    // director, and the rules, called directly as if no form stood before them, must refuse the
    // same changes.
    void a_user_above_the_own_level_stays_as_it_is()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, operation);
        test::users_database u;
        const int self = u.add(QStringLiteral("kozp"), 2);
        const int director = u.add(QStringLiteral("igazgato"), 4, QStringLiteral("titok"));
        u.log_in(self, 2);
        // Kept from before the attempt, so the final comparison shows that the entry was not even
        // rewritten with the same password.
        const QString director_hash = u.column(director, QStringLiteral("password_hash")).to_text();

        shell::alkalmazott_kezeles form(*u.ca);
        form.show();
        // Selecting the row fills the form and decides which controls are usable.
        form.lstAlkalmazottak->setCurrentCell(position_of(form, QStringLiteral("igazgato")), 0);
        QVERIFY(!form.cmdMentes->isEnabled());
        QVERIFY(!form.cmdTorles->isEnabled());
        QVERIFY(!form.txtJelszo->isEnabled());
        QVERIFY(form.txtNev->isReadOnly());

        shell::alkalmazott_kezeles_rules &r = form.rules();
        // Three operations aim at the director. The fourth, lift, takes the user's own row and
        // asks for level 4 while holding level 2.
        const int target = recno_of(r, operation == u"lift" ? QStringLiteral("kozp") : QStringLiteral("igazgato"));
        employee_entry e = r.row(target);
        // Starts as true, so the check after the branches passes only if the chosen operation
        // reported a refusal.
        bool done = true;
        if (operation == u"save") {
            e.name = QStringLiteral("Más Név");
            done = r.save(target, e).saved;
        } else if (operation == u"password") {
            e.password = QStringLiteral("enyem");
            done = r.save(target, e).saved;
        } else if (operation == u"delete") {
            done = r.remove(target);
        } else {
            e.level = 4;
            done = r.save(target, e).saved;
        }
        QVERIFY(!done);
        QCOMPARE(u.box_texts().last(), QStringLiteral("Ehhez a funkcióhoz nincs jogosultságod!"));
        QCOMPARE(u.column(director, QStringLiteral("password_hash")).to_text(), director_hash);
        QCOMPARE(u.column(director, QStringLiteral("login_id")).to_text(), QStringLiteral("igazgato"));
        // No name was given to add, and the expected text shows that the login in capitals stands
        // in for it.
        QCOMPARE(u.column(director, QStringLiteral("name")).to_text(), QStringLiteral("IGAZGATO"));
        QCOMPARE(u.column(director, QStringLiteral("access_level")).to_int(), qint64(4));
        QCOMPARE(u.column(self, QStringLiteral("access_level")).to_int(), qint64(2));
        // A refused edit must not stay buffered in the shared cursor, where it would no longer
        // match the table.
        QVERIFY(!u.ca->pousers()->cursor().has_pending());
        form.reject();
    }

    // An empty box means keep the password, and blanks alone count as empty. Anything else
    // replaces it after the outer blanks are cut: " uj jelszo " becomes "uj jelszo", with the
    // inner blank kept.
    void the_password_box_decides_the_stored_form_data()
    {
        QTest::addColumn<bool>("older_entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("valid");   // the password that matches afterwards
        QTest::newRow("empty keeps a salted entry") << false << "" << "regi";
        QTest::newRow("empty keeps an older entry") << true << "" << "regi";
        QTest::newRow("blanks keep it too") << true << "   " << "regi";
        QTest::newRow("one character replaces an older entry") << true << "x" << "x";
        QTest::newRow("outer blanks do not count") << false << " uj jelszo " << "uj jelszo";
    }
    void the_password_box_decides_the_stored_form()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, older_entry);
        QFETCH(QString, typed);
        QFETCH(QString, valid);
        test::users_database u;
        u.log_in(u.add(QStringLiteral("kozp"), 2), 2);
        // Both users have the password regi. They differ in how it is stored: add_md5 leaves the
        // older form, add the salted one.
        const int id = older_entry ? u.add_md5(QStringLiteral("depo1"), 1, "regi") : u.add(QStringLiteral("depo1"), 1, QStringLiteral("regi"));
        const QString before = u.column(id, QStringLiteral("password_hash")).to_text();

        shell::alkalmazott_kezeles_rules r(*u.ca);
        QVERIFY(r.open());
        const int recno = recno_of(r, QStringLiteral("depo1"));
        employee_entry e = r.row(recno);
        e.name = QStringLiteral(" Kovács Éva ");
        e.depot_group = QStringLiteral("bp");
        e.password = typed;
        QVERIFY(r.save(recno, e).saved);
        QCOMPARE(u.boxes.boxes.back().i, icon::information);
        QCOMPARE(u.boxes.boxes.back().title, QString());
        QCOMPARE(u.boxes.boxes.back().text, QStringLiteral("Az alkalmazott adatai elmentve"));

        const QString after = u.column(id, QStringLiteral("password_hash")).to_text();
        QVERIFY(platform::password_hash::verify(after, valid));
        if (typed.trimmed().isEmpty()) {
            // The entry stays identical to the letter. Saving other data does not convert an older
            // entry, since the plain password is not at hand.
            QCOMPARE(after, before);
        } else {
            // A new password is stored in the current form whatever was there before, and the old
            // password stops matching.
            QVERIFY(!platform::password_hash::is_legacy(after));
            QVERIFY(!platform::password_hash::verify(after, QStringLiteral("regi")));
        }
        QCOMPARE(u.column(id, QStringLiteral("name")).to_text(), QStringLiteral("Kovács Éva"));
        // The rules store the depot group as given, in small letters here; capitals come from the
        // form's text box, as a later slot shows.
        QCOMPARE(u.column(id, QStringLiteral("depot_group")).to_text(), QStringLiteral("bp"));
        r.close();
    }

    // A login name of two blanks counts as empty, so the check is made on trimmed text.
    void a_save_needs_both_names_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("no login name") << "  " << "Név" << "A felhasználói név nem lehet üres!";
        QTest::newRow("no name") << "depo1" << "" << "A név nem lehet üres!";
    }
    void a_save_needs_both_names()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, login);
        QFETCH(QString, name);
        QFETCH(QString, message);
        test::users_database u;
        u.log_in(u.add(QStringLiteral("kozp"), 2), 2);
        const int id = u.add(QStringLiteral("depo1"), 1);
        shell::alkalmazott_kezeles_rules r(*u.ca);
        QVERIFY(r.open());
        const int recno = recno_of(r, QStringLiteral("depo1"));
        employee_entry e = r.row(recno);
        e.login_id = login;
        e.name = name;
        // A new password goes along with the bad name. If part of the save got through, the entry
        // would no longer match jelszo, the password that add gives by default.
        e.password = QStringLiteral("uj");
        QVERIFY(!r.save(recno, e).saved);
        QCOMPARE(u.box_texts(), QStringList{message});
        QCOMPARE(u.boxes.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(u.column(id, QStringLiteral("login_id")).to_text(), QStringLiteral("depo1"));
        QVERIFY(platform::password_hash::verify(u.column(id, QStringLiteral("password_hash")).to_text(), QStringLiteral("jelszo")));
        r.close();
    }

    // Deletion keeps the row: the login gets a "!" in front and the level becomes 0. That takes
    // the user out of the list and away from the login while the user_id stays, and it frees the
    // name for a new employee, who gets a row and an id of his own.
    void a_deleted_name_is_free_again()
    {
        PAKRO_NEED_DATABASE();
        test::users_database u;
        u.log_in(u.add(QStringLiteral("kozp"), 2), 2);
        const int first = u.add(QStringLiteral("depo1"), 1);
        shell::alkalmazott_kezeles_rules r(*u.ca);
        QVERIFY(r.open());

        // The scripted answer is what the next question box returns. After a no, remove reports
        // false and the row is untouched.
        u.boxes.script(answer::no);
        QVERIFY(!r.remove(recno_of(r, QStringLiteral("depo1"))));
        QCOMPARE(u.boxes.boxes[0].i, icon::question);
        QCOMPARE(u.boxes.boxes[0].title, QStringLiteral("Figyelem!"));
        QCOMPARE(u.boxes.boxes[0].text, QStringLiteral("Biztos, hogy töröljem a depo1 felhasználót?"));
        QCOMPARE(u.column(first, QStringLiteral("access_level")).to_int(), qint64(1));

        u.boxes.script(answer::yes);
        QVERIFY(r.remove(recno_of(r, QStringLiteral("depo1"))));
        QCOMPARE(u.column(first, QStringLiteral("login_id")).to_text(), QStringLiteral("!depo1"));
        QCOMPARE(u.column(first, QStringLiteral("access_level")).to_int(), qint64(0));
        QCOMPARE(recno_of(r, QStringLiteral("depo1")), -1);
        // The renamed row is still in the table, but level 0 keeps it out of the list.
        QCOMPARE(recno_of(r, QStringLiteral("!depo1")), -1);
        shell::login_rules login(u.db.conn());
        QVERIFY(!login.read_user(QStringLiteral("depo1")));

        shell::alkalmazott_felvetel_rules added(*u.ca);
        QVERIFY(added.save({QStringLiteral("depo1"), QStringLiteral("Új Depó"), QString(), QStringLiteral("p"), 1}).saved);
        const auto second = login.read_user(QStringLiteral("depo1"));
        QVERIFY(second && second->user_id != first);
        // The new employee was written through another rules object, so this one must read the
        // table again before it can find him.
        r.reload();
        u.boxes.script(answer::yes);
        QVERIFY(r.remove(recno_of(r, QStringLiteral("depo1"))));
        // Two deleted rows may carry the same marked name; only live names have to be unique.
        QCOMPARE(u.count(QStringLiteral("!depo1")), 2);
        QCOMPARE(u.count(QStringLiteral("depo1")), 0);
        r.close();
    }

    // Two live rows of one name would let the login find the other user.
    void a_second_live_name_is_refused_data()
    {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("a new employee") << false;
        QTest::newRow("a renamed employee") << true;
    }
    // The clash is tried on both ways a name gets into the table, and in both the table and the
    // cursor must end as they were. The box opens with a fixed sentence and must say something
    // more after it; for a new employee a line break separates the two.
    void a_second_live_name_is_refused()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, renamed);
        test::users_database u;
        u.log_in(u.add(QStringLiteral("kozp"), 2), 2);
        const int existing = u.add(QStringLiteral("depo1"), 1);
        const int other = u.add(QStringLiteral("depo2"), 1);
        shell::alkalmazott_kezeles_rules r(*u.ca);
        QVERIFY(r.open());
        QString lead;
        if (renamed) {
            const int recno = recno_of(r, QStringLiteral("depo2"));
            employee_entry e = r.row(recno);
            e.login_id = QStringLiteral("depo1");
            // The password is changed in the same save, so the hash check at the end shows whether
            // the refusal took back the whole edit or just the name.
            e.password = QStringLiteral("uj");
            QVERIFY(!r.save(recno, e).saved);
            lead = QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!");
            // The cursor itself must show the old name again, not only the table.
            QCOMPARE(r.row(recno).login_id, QStringLiteral("depo2"));
        } else {
            shell::alkalmazott_felvetel_rules added(*u.ca);
            // The blanks around the name are cut before it is compared, so " depo1 " still clashes
            // with depo1.
            QVERIFY(!added.save({QStringLiteral(" depo1 "), QStringLiteral("Másik"), QString(), QStringLiteral("p"), 1}).saved);
            lead = QStringLiteral("Az alkalmazott adatait nem lehetett elmenteni!\n");
        }
        QCOMPARE(u.boxes.boxes.size(), size_t(1));
        QCOMPARE(u.boxes.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(u.boxes.boxes[0].text.startsWith(lead));
        QVERIFY(u.boxes.boxes[0].text.size() > lead.size());
        QCOMPARE(u.count(QStringLiteral("depo1")), 1);
        QCOMPARE(u.column(other, QStringLiteral("login_id")).to_text(), QStringLiteral("depo2"));
        QVERIFY(platform::password_hash::verify(u.column(other, QStringLiteral("password_hash")).to_text(), QStringLiteral("jelszo")));
        QVERIFY(platform::password_hash::verify(u.column(existing, QStringLiteral("password_hash")).to_text(), QStringLiteral("jelszo")));
        QVERIFY(!u.ca->pousers()->cursor().has_pending());
        r.close();
    }

    // The order is password, login name, name, level, and checking stops at the first fault. With
    // nothing typed only the password is reported; with a password but neither name, only the
    // login name. The level rows have everything else filled in, because otherwise an earlier
    // message would come first.
    void the_new_employee_checks_in_order_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing typed") << "" << "" << "" << 1 << "A jelszó nem lehet üres!";
        QTest::newRow("blank password") << "  " << "depo9" << "Név" << 1 << "A jelszó nem lehet üres!";
        QTest::newRow("no login name") << "p" << "" << "" << 1 << "A felhasználói név nem lehet üres!";
        QTest::newRow("no name") << "p" << "depo9" << " " << 1 << "A név nem lehet üres!";
        QTest::newRow("above the own level") << "p" << "depo9" << "Név" << 3 << "Ehhez a funkcióhoz nincs jogosultságod!";
        QTest::newRow("chief executive") << "p" << "depo9" << "Név" << 5 << "Ehhez a funkcióhoz nincs jogosultságod!";
    }
    void the_new_employee_checks_in_order()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, password);
        QFETCH(QString, login);
        QFETCH(QString, name);
        QFETCH(int, level);
        QFETCH(QString, message);
        test::users_database u;
        u.log_in(u.add(QStringLiteral("kozp"), 2), 2);
        shell::alkalmazott_felvetel_rules added(*u.ca);
        QVERIFY(!added.save({login, name, QString(), password, level}).saved);
        // The list must hold exactly one text, so a second message after the first would fail
        // here.
        QCOMPARE(u.box_texts(), QStringList{message});
        QCOMPARE(u.boxes.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(u.count(QStringLiteral("depo9")), 0);
    }

    // The management form's main path: a row is edited and saved, a new
    // employee is added through "Új", and the form comes back to its row.
    void the_management_form_edits_and_adds()
    {
        PAKRO_NEED_DATABASE();
        test::users_database u;
        u.log_in(u.add(QStringLiteral("igazgato"), 4), 4);
        const int depo1 = u.add(QStringLiteral("depo1"), 1);
        u.add(QStringLiteral("zeta"), 1);

        shell::alkalmazott_kezeles form(*u.ca);
        QCOMPARE(form.windowTitle(), QStringLiteral("Alkalmazott kezelés (SQL)"));
        form.show();
        QCOMPARE(form.lstAlkalmazottak->rowCount(), 3);
        form.lstAlkalmazottak->setCurrentCell(position_of(form, QStringLiteral("depo1")), 0);
        QCOMPARE(form.txtFelhasznalo->text(), QStringLiteral("depo1"));
        // The status bar shows the user_id of the selected row.
        QCOMPARE(form.statusz->currentMessage(), QString::number(depo1));
        QCOMPARE(form.txtDepo->maxLength(), 2);
        QCOMPARE(form.txtJelszo->echoMode(), QLineEdit::Password);
        test::retype(form.txtNev, QStringLiteral("Kovács Ödön"));
        test::type(form.txtJelszo, QStringLiteral("uj"));
        // The argument is the button id, and so the level: this raises depo1 from 1 to 3, which a
        // director may do.
        form.optJogosultsag->button(3)->click();
        form.cmdMentes->click();
        QCOMPARE(u.box_texts(), QStringList{"Az alkalmazott adatai elmentve"});
        QCOMPARE(u.column(depo1, QStringLiteral("name")).to_text(), QStringLiteral("Kovács Ödön"));
        QCOMPARE(u.column(depo1, QStringLiteral("access_level")).to_int(), qint64(3));
        QVERIFY(platform::password_hash::verify(u.column(depo1, QStringLiteral("password_hash")).to_text(), QStringLiteral("uj")));
        // The box is emptied after a save. Text left in it would count as a new password at the
        // next one.
        QVERIFY(form.txtJelszo->text().isEmpty());

        bool was_hidden = false;
        QString depot_shown;
        // The driver has to exist before "Új" is clicked, because the click does not return until
        // the dialog has closed. The callback only notes what it sees, and the checks follow
        // outside: a failed QVERIFY in here would return from the callback alone.
        test::modal_driver driver([&](QWidget *w) {
            auto *f = qobject_cast<shell::alkalmazott_felvetel *>(w);
            if (!f)
                return;
            was_hidden = !form.isVisible();
            test::type(f->txtFelhasznalo, QStringLiteral("bdepo"));
            test::type(f->txtNev, QStringLiteral("Bíró Bea"));
            test::type(f->txtJelszo, QStringLiteral("b"));
            // Three small letters are typed into a box that takes two characters and turns them
            // into capitals, so BP is expected.
            test::type(f->txtDepo, QStringLiteral("bpx"));
            depot_shown = f->txtDepo->text();
            f->optJogosultsag->button(4)->click();
            f->cmdMentes->click();
        });
        u.boxes.clear();
        form.cmdUj->click();
        QVERIFY(was_hidden);
        QVERIFY(form.isVisible());
        QCOMPARE(depot_shown, QStringLiteral("BP"));
        QCOMPARE(u.box_texts(), QStringList{"Az alkalmazott adatai elmentve"});
        QCOMPARE(form.lstAlkalmazottak->rowCount(), 4);
        // The selection returns to depo1, which was current before the dialog, and does not jump
        // to the new employee.
        QCOMPARE(form.txtFelhasznalo->text(), QStringLiteral("depo1"));
        const auto added = shell::login_rules(u.db.conn()).read_user(QStringLiteral("bdepo"));
        QVERIFY(added);
        QCOMPARE(added->access_level, 4);
        QCOMPARE(added->depot_group.value_or(QString()), QStringLiteral("BP"));
        QVERIFY(!added->zub);
        QCOMPARE(u.column(added->user_id, QStringLiteral("zub")).to_int(-1), qint64(0));

        // Leaving the form must also close the users cursor that it opened.
        form.reject();
        QVERIFY(!u.ca->users_opened());
    }

    // Deleting the last row of the list goes to the new last row; an empty
    // list leaves nothing to edit.
    void after_a_deletion_the_list_moves_on()
    {
        PAKRO_NEED_DATABASE();
        test::users_database u;
        // The acting user is stored with level 99 and so is not listed. The list holds just a1 and
        // b1, which lets the test empty it completely.
        u.log_in(u.add(QStringLiteral("dev"), 99), 5);
        u.add(QStringLiteral("a1"), 1);
        u.add(QStringLiteral("b1"), 1);
        shell::alkalmazott_kezeles form(*u.ca);
        form.show();
        // Row 1 is b1, the last one. After its deletion there is no row 1, so the form has to step
        // back to a1.
        form.lstAlkalmazottak->setCurrentCell(1, 0);
        u.boxes.script(answer::yes);
        form.cmdTorles->click();
        QCOMPARE(form.lstAlkalmazottak->rowCount(), 1);
        QCOMPARE(form.txtFelhasznalo->text(), QStringLiteral("a1"));
        u.boxes.script(answer::yes);
        form.cmdTorles->click();
        QCOMPARE(form.lstAlkalmazottak->rowCount(), 0);
        // With no row left there is nothing that a save or a deletion could refer to, so buttons
        // and boxes are switched off together.
        QVERIFY(!form.cmdTorles->isEnabled());
        QVERIFY(!form.cmdMentes->isEnabled());
        QVERIFY(!form.txtFelhasznalo->isEnabled());
        QVERIFY(!form.txtNev->isEnabled());
        QVERIFY(!form.txtJelszo->isEnabled());
        form.reject();
    }

    // The rules go through two stages. Until confirm has accepted the current password,
    // save_allowed and save say no even to matching new texts; after that the new texts must be
    // non-blank and agree. A refusal at either stage is silent, which the empty list of boxes
    // checks.
    void the_own_password_waits_for_the_current_one()
    {
        PAKRO_NEED_DATABASE();
        test::users_database u;
        const int self = u.add_md5(QStringLiteral("depo1"), 1, "regi");
        u.add(QStringLiteral("masik"), 2);
        u.log_in(self, 1);
        shell::jelszo_modositas_rules r(*u.ca);
        QVERIFY(r.open());
        core::Cursor &c = u.ca->pousers()->cursor();
        // Another user exists, but the cursor holds the own row alone, so a save here has no other
        // row to reach.
        QCOMPARE(c.count(), 1);
        QCOMPARE(c.get(QStringLiteral("user_id")).to_int(), qint64(self));

        QVERIFY(!r.save_allowed(QStringLiteral("uj"), QStringLiteral("uj"), QStringLiteral("uj")));
        QVERIFY(!r.save(QStringLiteral("uj"), QStringLiteral("uj")));
        QVERIFY(!r.confirm(QStringLiteral("rossz")));
        QVERIFY(u.boxes.boxes.empty());
        // The outer blanks are cut here as well, and a password stored in the older form is
        // accepted as the current one.
        QVERIFY(r.confirm(QStringLiteral(" regi ")));
        QVERIFY(!r.save_allowed(QStringLiteral("  "), QStringLiteral("  "), QStringLiteral("  ")));
        QVERIFY(!r.save_allowed(QStringLiteral("uj"), QStringLiteral("uj"), QStringLiteral("uj2")));
        QVERIFY(r.save_allowed(QStringLiteral("uj"), QStringLiteral("uj"), QStringLiteral("uj")));
        QVERIFY(r.save(QStringLiteral("uj"), QStringLiteral("uj")));
        QCOMPARE(u.boxes.boxes.back().i, icon::information);
        QCOMPARE(u.boxes.boxes.back().title, QString());
        QCOMPARE(u.boxes.boxes.back().text, QStringLiteral("A jelszó sikeresen megváltoztatva."));
        const QString stored = u.column(self, QStringLiteral("password_hash")).to_text();
        // The changed password is stored in the current form, so this is where an older entry gets
        // replaced.
        QVERIFY(!platform::password_hash::is_legacy(stored));
        QVERIFY(platform::password_hash::verify(stored, QStringLiteral("uj")));
        r.close();
        QVERIFY(!u.ca->users_opened());
    }

    void without_an_own_row_no_form_opens_data()
    {
        QTest::addColumn<bool>("logged_in");
        QTest::newRow("nobody logged in") << false;
        QTest::newRow("a row that is gone") << true;
    }
    void without_an_own_row_no_form_opens()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, logged_in);
        test::users_database u;
        u.add(QStringLiteral("masik"), 2);
        if (logged_in)
            u.log_in(987654, 2);
        bool shown = false;
        // Closes a window that should not have come, so that open returns and the check can fail
        // properly.
        test::modal_driver driver([&](QWidget *w) {
            shown = true;
            w->close();
        });
        shell::jelszo_modositas::open(*u.ca);
        QVERIFY(!shown);
        QVERIFY(!u.ca->users_opened());
    }

    // The form's main path: the new boxes wait for the current password, which
    // is checked off the UI thread; matching new boxes enable "Mentés".
    void the_own_password_form_changes_it()
    {
        PAKRO_NEED_DATABASE();
        test::users_database u;
        const int self = u.add(QStringLiteral("depo1"), 1, QStringLiteral("regi"), QStringLiteral("Kiss Anna"));
        u.log_in(self, 1);
        shell::jelszo_modositas form(*u.ca);
        QVERIFY(form.opened());
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Jelszó módosítás (SQL)"));
        QCOMPARE(form.statusz->currentMessage(), QStringLiteral("Kiss Anna"));
        for (QLineEdit *box : {form.txtJelenlegi, form.txtUj, form.txtUjIsmet}) {
            QCOMPARE(box->maxLength(), 50);
            QCOMPARE(box->echoMode(), QLineEdit::Password);
        }
        QVERIFY(!form.txtUj->isEnabled());
        QVERIFY(!form.txtUjIsmet->isEnabled());
        QVERIFY(!form.cmdMentes->isEnabled());

        test::type(form.txtJelenlegi, QStringLiteral("regi"));
        // Polls while events are processed, because the answer of the check reaches the form
        // through the event loop. An immediate check would still find the box disabled.
        QTRY_VERIFY(form.txtUj->isEnabled());
        QVERIFY(form.txtUjIsmet->isEnabled());
        QCOMPARE(QApplication::focusWidget(), form.txtUj);
        test::type(form.txtUj, QStringLiteral("uj1"));
        // One character short of uj1, so saving stays disabled. The key sent below completes the
        // match, which enables the button and moves the focus to it.
        test::type(form.txtUjIsmet, QStringLiteral("uj"));
        QVERIFY(!form.cmdMentes->isEnabled());
        QTest::keyClicks(form.txtUjIsmet, QStringLiteral("1"));
        QVERIFY(form.cmdMentes->isEnabled());
        QCOMPARE(QApplication::focusWidget(), form.cmdMentes);
        form.cmdMentes->click();
        QCOMPARE(u.box_texts(), QStringList{"A jelszó sikeresen megváltoztatva."});
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(platform::password_hash::verify(u.column(self, QStringLiteral("password_hash")).to_text(), QStringLiteral("uj1")));
        // A successful change accepts the dialog and closes the cursor without any call from the
        // test.
        QVERIFY(!u.ca->users_opened());
    }
};

QTEST_MAIN(test_alkalmazott)
#include "test_alkalmazott.moc"
