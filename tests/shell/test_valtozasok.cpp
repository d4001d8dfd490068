/*
 * Tests the release list window and the rules object behind it against the shared test database,
 * with the clock fixed at one moment. A test builds a fresh versions_database, fills in users,
 * releases and logins with its helpers, puts a user into the globals, and then drives the form or
 * valtozasok_rules directly. Results are read from the widgets, the scripted message boxes and the
 * stored rows. The schema has to exist before a fixture is built, which initTestCase sees to; the
 * fixture's constructor then empties the tables.
 */
#include "shell/startup.h"
#include "shell/valtozasok.h"
#include "shell_fixture.h"
#include "users_fixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

using core::Value;

namespace {

// Releases, recorded logins and the release-note editors of a fresh database,
// with the clock on 2024-05-31 10:00.
struct versions_database : test::users_database {
    const QDateTime now = core::wall_clock(QDate(2024, 5, 31), QTime(10, 0));

    versions_database()
    {
        // The lambda keeps a pointer to this object, so the clock may be read only while the
        // fixture lives.
        services::globals().clock = [this] { return now; };
    }
    // Puts core::now() back, since a later call of the old lambda would read a destroyed object.
    // This body runs before the base destructor, so the clean-up there already has the restored
    // clock.
    ~versions_database() { services::globals().clock = [] { return core::now(); }; }

    int release(const QString &build, const QDateTime &when, const QString &notes = QString(), const Value &critical = Value())
    {
        // A null QString is stored as NULL, an empty but non-null one as text. The default for
        // critical is NULL too, which later checks tell apart from a stored flag. RETURNING hands
        // the new id back.
        return static_cast<int>(db.conn()
                                    .execute(QStringLiteral("INSERT INTO versions (build, actual_date, description, critical) "
                                                            "VALUES (?, ?, ?, ?) RETURNING id"),
                                             {Value(build), Value(when), notes.isNull() ? Value() : Value(notes), critical})
                                    .new_id.to_int());
    }
    void login(const QString &workstation, const QString &version, int user_id, const QDateTime &when, bool active)
    {
        // The level in alk_jog is fixed at 2 whatever level the user was added with; aktiv is
        // stored as 1 or 0.
        db.conn().execute(QStringLiteral("INSERT INTO login_to (gep_nev, verzio, alk_kod, alk_jog, datum, aktiv) "
                                         "VALUES (?, ?, ?, 2, ?, ?)"),
                          {Value(workstation), Value(version), Value(user_id), Value(when), Value(active ? 1 : 0)});
    }
    void editor(int user_id)
    {
        db.conn().execute(QStringLiteral("INSERT INTO release_note_editor (user_id) VALUES (?)"), {Value(user_id)});
    }
    Value of_release(int id, const QString &column)
    {
        // The column name is pasted into the statement, because a placeholder can stand for a
        // value but not for an identifier.
        return db.conn().query(QStringLiteral("SELECT %1 FROM versions WHERE id = ?").arg(column), {Value(id)}).scalar();
    }
    int logins()
    {
        return static_cast<int>(db.conn().query(QStringLiteral("SELECT count(*) FROM login_to")).scalar().to_int());
    }
};

QStringList row_texts(QTableWidget *t, int row)
{
    // A cell without an item gives an empty string, so the list has one entry per column and can
    // be compared with a whole expected row.
    QStringList out;
    for (int col = 0; col < t->columnCount(); ++col)
        out << (t->item(row, col) ? t->item(row, col)->text() : QString());
    return out;
}

} // namespace

class test_valtozasok : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private Q_SLOTS:
    void initTestCase() { test::make_users_schema(); }
    // The pointer is a static; emptying it here closes the database while the application object
    // still exists, not after main() has returned.
    void cleanupTestCase() { test::users_schema().reset(); }
    void cleanup() { services::globals().clear_login(); }

    void a_depot_user_is_refused_silently()
    {
        // Stands ahead of the fixture because versions_database dereferences the shared database
        // pointer, which stays null when no database is available.
        PAKRO_NEED_DATABASE();
        versions_database v;
        v.log_in(v.add(QStringLiteral("depo1"), 1), 1);
        bool shown = false;
        // The callback closes the window it is given, so a window opened by mistake ends in a
        // failed check below and not in a test that waits.
        test::modal_driver driver([&](QWidget *w) {
            shown = true;
            w->close();
        });
        shell::valtozasok::open(*v.ca);
        // Silent means three things here: no window, no message box and no versions cursor left
        // open.
        QVERIFY(!shown);
        QVERIFY(v.boxes.boxes.empty());
        QVERIFY(!v.ca->versions_opened());
    }

    // The list: the releases later than 2013-02-01 00:00, the newest last and
    // chosen; choosing another shows its notes.
    void the_releases_since_february_2013()
    {
        PAKRO_NEED_DATABASE();
        versions_database v;
        v.log_in(v.add(QStringLiteral("kozp"), 2), 2);
        // The rows go in out of date order, so the expected order can't come from the order of
        // insertion. 3.0.1 lies exactly on the limit and 3.0.2 one minute after it, while 3.2.0
        // has no notes at all.
        v.release(QStringLiteral("3.3.0"), core::wall_clock(QDate(2024, 3, 1), QTime(9, 30)), QStringLiteral("Legújabb"));
        v.release(QStringLiteral("3.0.1"), core::wall_clock(QDate(2013, 2, 1), QTime(0, 0)), QStringLiteral("Régi"));
        v.release(QStringLiteral("3.0.2"), core::wall_clock(QDate(2013, 2, 1), QTime(0, 1)), QStringLiteral("Aznap később"));
        v.release(QStringLiteral("3.2.0"), core::wall_clock(QDate(2020, 6, 2), QTime(12, 0)));

        shell::valtozasok form(*v.ca);
        QVERIFY(form.opened());
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Program verziók"));
        // Four releases went in and three are listed: the limit itself, 2013-02-01 00:00, is left
        // out.
        QCOMPARE(form.lstVerziok->rowCount(), 3);
        QCOMPARE(row_texts(form.lstVerziok, 0), (QStringList{"3.0.2", "2013.02.01 00:01"}));
        QCOMPARE(row_texts(form.lstVerziok, 2), (QStringList{"3.3.0", "2024.03.01 09:30"}));
        QCOMPARE(form.lstVerziok->currentRow(), 2);
        QCOMPARE(form.edtLeiras->toPlainText(), QStringLiteral("Legújabb"));
        form.lstVerziok->setCurrentCell(0, 0);
        QCOMPARE(form.edtLeiras->toPlainText(), QStringLiteral("Aznap később"));
        form.reject();
        QVERIFY(!v.ca->versions_opened());
    }

    // The age counts in calendar days, not hours. With the clock on 2024-05-31 10:00, 30 days back
    // is 2024-05-01, kept from its midnight on although that is 30 days and 10 hours ago.
    // 2024-04-30 23:59:59, one second earlier, goes.
    void logins_older_than_thirty_days_go_data()
    {
        QTest::addColumn<int>("days_ago");
        QTest::addColumn<QTime>("at");
        QTest::addColumn<bool>("stays");
        QTest::newRow("today") << 0 << QTime(8, 0) << true;
        QTest::newRow("30 days ago, at midnight") << 30 << QTime(0, 0) << true;
        QTest::newRow("30 days ago, in the evening") << 30 << QTime(23, 59) << true;
        QTest::newRow("31 days ago, late") << 31 << QTime(23, 59, 59) << false;
        QTest::newRow("a year ago") << 365 << QTime(12, 0) << false;
    }
    void logins_older_than_thirty_days_go()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, days_ago);
        QFETCH(QTime, at);
        QFETCH(bool, stays);
        versions_database v;
        const int self = v.add(QStringLiteral("kozp"), 2);
        v.log_in(self, 2);
        v.login(QStringLiteral("GEP1 # anna"), QStringLiteral("3.3.0"), self,
                core::wall_clock(v.now.date().addDays(-days_ago), at), false);
        // Works on the rules without a window: open() has to succeed before the deletion, and
        // close() ends what it opened.
        shell::valtozasok_rules r(*v.ca);
        QVERIFY(r.open());
        QVERIFY(r.delete_old_logins());
        // The one login added above is the only row in the table, so the count alone tells whether
        // it was kept.
        QCOMPARE(v.logins(), stays ? 1 : 0);
        r.close();
    }

    void the_logins_list_data()
    {
        QTest::addColumn<bool>("only_active");
        QTest::addColumn<QList<QStringList>>("lines");
        const QStringList names{"gep_nev", "verzio", "name", "datum", "aktiv"};
        const QStringList older{"GEP2 # bela", "3.2.0", "Nagy Béla", "2024.05.29 16:45", "H"};
        const QStringList newer{"GEP1 # anna", "3.3.0", "Kiss Anna", "2024.05.30 08:15", "I"};
        const QStringList newest{"GEP3 # cili", "3.3.1", "", "2024.05.31 07:00", "I"};
        QTest::newRow("only the active ones") << true << QList<QStringList>{names, newer, newest};
        QTest::newRow("all, by version") << false << QList<QStringList>{names, older, newer, newest};
    }
    void the_logins_list()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, only_active);
        QFETCH(QList<QStringList>, lines);
        versions_database v;
        const int anna = v.add(QStringLiteral("anna"), 2, QStringLiteral("p"), QStringLiteral("Kiss Anna"));
        const int bela = v.add(QStringLiteral("bela"), 2, QStringLiteral("p"), QStringLiteral("Nagy Béla"));
        v.log_in(anna, 2);
        // User 4242 is not among the added users; the login must still be listed, with an empty
        // name. It goes in first but is expected last, so insertion order would fail the
        // comparison.
        v.login(QStringLiteral("GEP3 # cili"), QStringLiteral("3.3.1"), 4242, core::wall_clock(QDate(2024, 5, 31), QTime(7, 0)), true);
        v.login(QStringLiteral("GEP1 # anna"), QStringLiteral("3.3.0"), anna, core::wall_clock(QDate(2024, 5, 30), QTime(8, 15)), true);
        v.login(QStringLiteral("GEP2 # bela"), QStringLiteral("3.2.0"), bela, core::wall_clock(QDate(2024, 5, 29), QTime(16, 45)), false);
        shell::valtozasok_rules r(*v.ca);
        QVERIFY(r.open());
        const std::vector<QStringList> got = r.logins(only_active);
        QCOMPARE(QList<QStringList>(got.begin(), got.end()), lines);
        r.close();
    }

    // Everyone else may type into the notes, but nothing of it is stored.
    void a_user_who_is_no_editor_stores_nothing()
    {
        PAKRO_NEED_DATABASE();
        versions_database v;
        const int self = v.add(QStringLiteral("kozp"), 5);
        v.log_in(self, 5);
        // Another user's id stands in the editor table, so the test shows that the user's own row
        // counts and not merely that the table has rows.
        v.editor(self + 1000);
        const int id = v.release(QStringLiteral("3.3.1"), v.now.addDays(-1), QStringLiteral("Jegyzet"));
        shell::valtozasok form(*v.ca);
        QVERIFY(form.opened());
        form.show();
        QVERIFY(!form.rules().editor());
        QVERIFY(form.cmdMentes->isHidden());
        QVERIFY(form.chkKotelezo->isHidden());
        test::type(form.edtLeiras, QStringLiteral(" más"));
        // Calls the rules directly, past the hidden controls: the refusal has to come from the
        // rules as well, not just from buttons that can't be seen.
        QVERIFY(!form.rules().set_description(form.current_recno(), QStringLiteral("más")));
        QVERIFY(!form.rules().set_critical(form.current_recno(), true));
        form.reject();
        QCOMPARE(v.of_release(id, QStringLiteral("description")).to_text(), QStringLiteral("Jegyzet"));
        QVERIFY(v.of_release(id, QStringLiteral("critical")).is_null());
    }

    // An editor's notes and mandatory flag reach the server at closing, and
    // the start-up then refuses a program older than that release.
    void an_editor_marks_a_mandatory_update()
    {
        PAKRO_NEED_DATABASE();
        versions_database v;
        const int self = v.add(QStringLiteral("fejleszto"), 2, QStringLiteral("titok"));
        v.log_in(self, 2);
        v.editor(self);
        // The second release is there to show that the edits touch one row. Sorted by date, 3.0.5
        // is row 0 and 99.0.0 is row 1, the one chosen at opening.
        const int older = v.release(QStringLiteral("3.0.5"), v.now.addDays(-300), QStringLiteral("Régi"));
        const int newest = v.release(QStringLiteral("99.0.0"), v.now.addDays(-1), QStringLiteral("Új"));
        {
            // The inner block destroys the form before the rows are read and the start-up is run.
            shell::valtozasok form(*v.ca);
            QVERIFY(form.opened());
            form.show();
            QVERIFY(!form.cmdMentes->isHidden());
            QVERIFY(!form.chkKotelezo->isHidden());
            QVERIFY(!form.chkKotelezo->isChecked());
            // The typed text has to follow the loaded notes to give the "Új kötelező" expected
            // below.
            form.edtLeiras->moveCursor(QTextCursor::End);
            test::type(form.edtLeiras, QStringLiteral(" kötelező"));
            form.cmdMentes->click();
            form.chkKotelezo->click();
            // Leaving the row and coming back shows that the tick follows the chosen release and
            // that the unsaved flag of 99.0.0 is kept meanwhile.
            form.lstVerziok->setCurrentCell(0, 0);
            QVERIFY(!form.chkKotelezo->isChecked());
            form.lstVerziok->setCurrentCell(1, 0);
            QVERIFY(form.chkKotelezo->isChecked());
            QTest::keyClick(&form, Qt::Key_Escape);
            // A closed cursor also means that the store succeeded; after a refused write it stays
            // open, as a_refused_write_at_closing_is_said() checks.
            QVERIFY(!v.ca->versions_opened());
        }
        QCOMPARE(v.of_release(newest, QStringLiteral("description")).to_text(), QStringLiteral("Új kötelező"));
        QCOMPARE(v.of_release(newest, QStringLiteral("critical")).to_int(), qint64(1));
        QCOMPARE(v.of_release(older, QStringLiteral("description")).to_text(), QStringLiteral("Régi"));

        const QString home = dir_.filePath(QStringLiteral("gate"));
        // The home folder points at the same database, so the start-up reads the flag that the
        // form has just stored.
        test::make_home(home, v.db.connection_string().text());
        int update_forms = 0, logins = 0;
        shell::startup_hooks h;
        // The hooks stand in for the end of the process, the update window and the login, so run()
        // can return here and the counters show how far it came.
        h.end_process = [] {};
        h.update_form = [&] { ++update_forms; };
        h.update_check = [] {};
        h.discard_typed_keys = [] {};
        h.login = [&](services::catables &) {
            ++logins;
            return false;
        };
        services::globals().clear_login();
        v.boxes.clear();
        shell::startup s(home, nullptr, h);
        QVERIFY(!s.run());
        // The update window came once and the login was not reached: the version check stands
        // before the login.
        QCOMPARE(update_forms, 1);
        QCOMPARE(logins, 0);
        QVERIFY(v.box_texts().join(u'\n').contains(QStringLiteral("A minimum verziószám: 99.0.0")));
    }

    void a_refused_write_at_closing_is_said()
    {
        PAKRO_NEED_DATABASE();
        versions_database v;
        const int self = v.add(QStringLiteral("fejleszto"), 2);
        v.log_in(self, 2);
        v.editor(self);
        const int id = v.release(QStringLiteral("99.0.0"), v.now.addDays(-1));
        shell::valtozasok form(*v.ca);
        form.show();
        form.chkKotelezo->click();
        // The trigger is set after the tick and before the closing, so the write at closing is the
        // one that meets it.
        v.refuse_updates(QStringLiteral("versions"));
        form.reject();
        QCOMPARE(v.boxes.boxes.size(), size_t(1));
        QCOMPARE(v.boxes.boxes[0].i, platform::messages::icon::warning);
        // Only the beginning is compared, because the server's own message follows and differs
        // between the database backends.
        QVERIFY(v.boxes.boxes[0].text.startsWith(QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n")));
        QVERIFY(v.of_release(id, QStringLiteral("critical")).is_null());
        // The refused edit is kept in the still open cursor, so a later close can store it.
        QVERIFY(v.ca->versions_opened());
    }

    // The window's logins list: the names first, the tick, and the deletion,
    // after which the list is read again.
    void the_form_lists_and_clears_the_logins()
    {
        PAKRO_NEED_DATABASE();
        versions_database v;
        const int self = v.add(QStringLiteral("kozp"), 2, QStringLiteral("p"), QStringLiteral("Kiss Anna"));
        v.log_in(self, 2);
        v.release(QStringLiteral("3.3.0"), v.now.addDays(-1));
        v.login(QStringLiteral("GEP1 # anna"), QStringLiteral("3.3.0"), self, v.now.addDays(-1), true);
        v.login(QStringLiteral("GEP2 # anna"), QStringLiteral("3.2.0"), self, v.now.addDays(-40), true);
        v.login(QStringLiteral("GEP3 # anna"), QStringLiteral("3.1.0"), self, v.now.addDays(-2), false);
        shell::valtozasok form(*v.ca);
        form.show();
        QVERIFY(form.chkCsakAktivak->isChecked());
        // The heading counts as a row: 1 + 2 active logins = 3. Without the tick it is 1 + 3 = 4.
        QCOMPARE(form.lstBelepesek->rowCount(), 3);
        QCOMPARE(row_texts(form.lstBelepesek, 0), (QStringList{"gep_nev", "verzio", "name", "datum", "aktiv"}));
        QCOMPARE(row_texts(form.lstBelepesek, 1).first(), QStringLiteral("GEP2 # anna"));
        form.chkCsakAktivak->click();
        QCOMPARE(form.lstBelepesek->rowCount(), 4);
        // The login of 40 days ago goes although it is active, which leaves 1 + 2 = 3 rows. The
        // first login is then GEP3, whose version 3.1.0 is the lowest one left.
        form.cmdTorles->click();
        QVERIFY(v.boxes.boxes.empty());
        QCOMPARE(form.lstBelepesek->rowCount(), 3);
        QCOMPARE(row_texts(form.lstBelepesek, 1).first(), QStringLiteral("GEP3 # anna"));
        form.reject();
    }
};

QTEST_MAIN(test_valtozasok)
#include "test_valtozasok.moc"
