/*
 * Drives the rules behind the claim edit page and the claim code page without any widgets, then
 * reads the tables back to see what was stored. The edit tests insert their rows first and then
 * build `editing`, because its constructor opens the window and loads the claim at once. The edit
 * rules sit on the window's rules, so a save on the page also moves the window's list and view.
 * Message boxes land in scripted_messages, which also supplies the answers to questions. The code
 * page is a rules object of its own, next to a window that was opened earlier.
 */
#include "claims_fixture.h"
#include "reporting/reklamacio_kodok_rules.h"
#include "reporting/reklamacio_szerkesztes_rules.h"

#include <QTest>

using namespace claims_test;
using reporting::claim_person;
using reporting::reklamacio_kodok_rules;
using reporting::reklamacio_rules;
using reporting::reklamacio_szerkesztes_rules;
using answer = platform::messages::answer;

// QFETCH and the test columns carry their values in a QVariant, so the type must be declared to
// the meta-type system. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(claim_person)

namespace {

// The window's rules with the edit page over one claim, as leaving the list page loads it.
struct editing {
    // Declared before edit because members are built in this order and edit is initialised from
    // window.
    reklamacio_rules window;
    reklamacio_szerkesztes_rules edit{window};
    explicit editing(services::catables &ca, int claim_id) : window(ca)
    {
        window.open();
        // show_current shows whichever claim is current, so the claim is made current first. load
        // and show_page are separate steps: the tests below leave and show the page without
        // loading again.
        window.make_current(Value(claim_id));
        window.show_current();
        edit.load(Value(claim_id));
        edit.show_page();
    }
};

// A second workstation on the same database.
struct workstation {
    // ca is built from conn, session and ini and is declared last, so it is destroyed first, while
    // those three still exist.
    std::unique_ptr<db::Connection> conn;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    std::unique_ptr<services::catables> ca;
    explicit workstation(const test::test_database &db) : conn(db.connect())
    {
        // Built on this workstation's own session instead of the fixture's, so what the two have
        // in common is the database and not their open cursors.
        ca = std::make_unique<services::catables>(*conn, session, ini);
    }
};

// The day is the one the fixture's clock gives, as the first stamp of 2024.03.20 10:15 shows; a
// test that moves the clock with this changes the time of day alone.
QDateTime moment(int h, int m, int s)
{
    return core::wall_clock(QDate(2024, 3, 20), QTime(h, m, s));
}

} // namespace

// Every test body builds its own claims_db, so counts such as the two claim codes start from what
// the fixture inserts and do not depend on the order of the tests.
class test_reklamacio_szerkesztes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choosing_a_person_stamps_the_moment_data()
    {
        // Each row ties a person to the column for the user and the column for the moment: a
        // handler goes to assigned_to and assigned. The plain literals become QStrings through
        // QTest's own overload for character pointers.
        QTest::addColumn<claim_person>("person");
        QTest::addColumn<QString>("person_column");
        QTest::addColumn<QString>("stamp_column");
        QTest::newRow("handler") << claim_person::handler << "assigned_to" << "assigned";
        QTest::newRow("closer") << claim_person::closer << "closed_by" << "closed";
        QTest::newRow("approver") << claim_person::approver << "approved_by" << "approved";
    }
    void choosing_a_person_stamps_the_moment()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(claim_person, person);
        QFETCH(QString, person_column);
        QFETCH(QString, stamp_column);
        claims_db f;
        const int c = f.claim("Panasz");
        f.detail(c, 1, {{"tracking_number", Value("K0001")}});
        test::scripted_messages msgs;
        editing e(*f.ca, c);
        QVERIFY(!e.edit.choose_person(person, Value()));  // no empty entry
        // The moment is taken when the person is chosen and not when the claim is saved, so the
        // stamp can be read before any save.
        QVERIFY(e.edit.choose_person(person, Value(f.manager)));
        QCOMPARE(e.edit.stamp_text(person), QStringLiteral("2024.03.20 10:15"));
        // Another choice later stamps again.
        services::globals().clock = [] { return moment(11, 30, 5); };
        QVERIFY(e.edit.choose_person(person, Value(f.clerk)));
        // The second choice replaces both halves, person and stamp; neither may stay behind from
        // the first.
        QCOMPARE(e.edit.person(person).to_int(), f.clerk);
        QCOMPARE(e.edit.stamp_text(person), QStringLiteral("2024.03.20 11:30"));
        // One save writes the person, the stamp and the code together.
        QVERIFY(e.edit.choose_code(Value(f.code_kk)));
        QVERIFY(e.edit.save());
        QCOMPARE(f.column_of_claim(c, person_column.toLatin1()).to_int(), f.clerk);
        // The column keeps the seconds that the page does not show: 11:30:05 is stored where the
        // text reads 11:30. Both sides go through to_text so that they are compared in the same
        // form.
        QCOMPARE(f.column_of_claim(c, stamp_column.toLatin1()).to_text(), Value(moment(11, 30, 5)).to_text());
        QCOMPARE(f.column_of_claim(c, "claim_code_id").to_int(), f.code_kk);
        // Success is told in a box as well, so the last box is the one to look at.
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("A mentés sikeresen megtörtént."));
        QCOMPARE(msgs.boxes.back().i, platform::messages::icon::information);
    }

    void the_level_decides_who_may_be_chosen_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("closer");
        QTest::addColumn<bool>("approver");
        // The right to close does not simply grow with the level: 3 and 5 may close a claim, 4 may
        // not. Of these levels only 5 may approve.
        QTest::newRow("central user") << 2 << false << false;
        QTest::newRow("central manager") << 3 << true << false;
        QTest::newRow("director") << 4 << false << false;
        QTest::newRow("chief executive") << 5 << true << true;
    }
    // Nothing enforces the order of the steps: a closer without a handler is stored.
    void the_level_decides_who_may_be_chosen()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(bool, closer);
        QFETCH(bool, approver);
        claims_db f;
        // The same user logs in for each row, so the level is the one thing that differs. The
        // login comes before the rules are built.
        claims_db::login(f.manager, level);
        const int c = f.claim("Panasz");
        f.detail(c, 7);
        test::scripted_messages msgs;
        editing e(*f.ca, c);
        // A refused choice returns false and must leave nothing to save. At levels 2 and 4 both
        // are refused, and the save below still has to succeed with nothing changed.
        QCOMPARE(e.edit.choose_person(claim_person::closer, Value(f.manager)), closer);
        QCOMPARE(e.edit.choose_person(claim_person::approver, Value(f.director)), approver);
        QVERIFY(e.edit.save());
        // At level 3, for example, closed_by is filled and approved_by stays null.
        QCOMPARE(f.column_of_claim(c, "closed_by").is_null(), !closer);
        QCOMPARE(f.column_of_claim(c, "approved_by").is_null(), !approver);
        QVERIFY(f.column_of_claim(c, "assigned_to").is_null());
        QVERIFY(e.edit.choose_person(claim_person::handler, Value(f.clerk)));  // always open
    }

    void an_approval_leaves_the_active_list_at_once()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int c = f.claim("Lezárt panasz", {{"closed_by", Value(f.manager)}});
        f.detail(c, 7);
        // A second claim shows that the approved one alone leaves the list; with a single claim an
        // empty list would prove less.
        const int other = f.claim("Másik");
        f.detail(other, 7);
        test::scripted_messages msgs;
        editing e(*f.ca, c);
        QVERIFY(e.edit.choose_person(claim_person::approver, Value(f.director)));
        QVERIFY(e.edit.save());
        // No reload is asked for here: the save on the edit page has to refresh the window's list
        // itself.
        QCOMPARE(ids_of(e.window.claims()), QStringList{QString::number(other)});
        // The window does not move on to the remaining claim. It stands on none, which is -1, and
        // its view is emptied.
        QCOMPARE(e.window.current(), -1);
        QCOMPARE(e.window.view().contact_name, QString());
        // The page keeps showing the saved claim.
        QCOMPARE(e.edit.person(claim_person::approver).to_int(), f.director);
    }

    // Workstation B saves a handler; A, loaded before, saves another: A's save
    // fails with the server's text and its edits go, B's handler stands.
    void a_change_from_another_workstation_is_not_overwritten()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int c = f.claim("Panasz");
        f.detail(c, 7);
        test::scripted_messages msgs;
        // A must load before B saves. With the order turned round A would see B's handler and
        // there would be no conflict.
        editing a(*f.ca, c);
        workstation ws(f.db);
        {
            // The block ends B's rules once their save is in the database, before A goes on.
            editing b(*ws.ca, c);
            QVERIFY(b.edit.choose_person(claim_person::handler, Value(f.clerk)));
            QVERIFY(b.edit.save());
        }
        // B's successful save leaves a box of its own; without this the count of one below would
        // not hold.
        msgs.clear();
        QVERIFY(a.edit.choose_person(claim_person::handler, Value(f.manager)));
        // B did not touch the code, yet this edit is lost too: a failed save drops all of A's
        // changes and merges nothing.
        QVERIFY(a.edit.choose_code(Value(f.code_sk)));
        QVERIFY(!a.edit.save());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        // The fixed opening is followed by the server's own text, so that part is only searched
        // for the words naming another workstation.
        QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n")));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("másik munkaállomás")));
        QVERIFY(a.edit.person(claim_person::handler).is_null());
        QVERIFY(a.edit.code().is_null());
        QCOMPARE(f.column_of_claim(c, "assigned_to").to_int(), f.clerk);
        QVERIFY(f.column_of_claim(c, "claim_code_id").is_null());
    }

    void edits_not_saved_are_dropped()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int c = f.claim("Első");
        // The detail starts with a known path, so a dropped edit shows as the return of that path
        // and not merely as an empty field.
        const int first_detail = f.detail(c, 7, {{"scanned_document", Value("/régi.pdf")}});
        const int other = f.claim("Második");
        f.detail(other, 7);
        test::scripted_messages msgs;
        {
            editing e(*f.ca, c);
            QVERIFY(e.edit.choose_person(claim_person::handler, Value(f.clerk)));
            QVERIFY(e.edit.set_attached(QStringLiteral("/új.pdf")));
            // Leaving the page and coming back keeps the chosen file for the save.
            e.edit.leave_page();
            e.edit.show_page();
            QCOMPARE(e.edit.attached(), QStringLiteral("/új.pdf"));
            // Loading another claim is what discards the edits, where leaving the page did not.
            // Loading the first again brings back its stored state: no handler and the old path.
            e.edit.load(Value(other));
            e.edit.load(Value(c));
            e.edit.show_page();
            QVERIFY(e.edit.person(claim_person::handler).is_null());
            QCOMPARE(e.edit.attached(), QStringLiteral("/régi.pdf"));
            // Still pending when the window closes. Closing must neither save it nor ask about it,
            // which the checks after the block confirm.
            QVERIFY(e.edit.choose_person(claim_person::handler, Value(f.manager)));
            e.window.close();
        }
        QVERIFY(f.column_of_claim(c, "assigned_to").is_null());
        QCOMPARE(f.scalar("SELECT scanned_document FROM claim_detail WHERE claim_detail_id = ?", {Value(first_detail)}).to_text(),
                 QStringLiteral("/régi.pdf"));
        QVERIFY(msgs.boxes.empty());
    }

    void the_attached_path_is_saved_with_the_claim()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int c = f.claim("Panasz");
        const int d = f.detail(c, 1, {{"tracking_number", Value("K0001")}});
        // The path is a column of claim_detail, so a claim without a detail row has nowhere to
        // keep one.
        const int bare = f.claim("Részletek nélkül");
        test::scripted_messages msgs;
        editing e(*f.ca, c);
        // The length is checked when the path is set and not at the save: 300 characters are
        // refused against a limit of 254.
        QVERIFY(!e.edit.set_attached(QString(300, u'p')));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("254")));
        QVERIFY(e.edit.set_attached(QStringLiteral("/home/iroda/kep.png")));
        QVERIFY(e.edit.save());
        QCOMPARE(f.scalar("SELECT scanned_document FROM claim_detail WHERE claim_detail_id = ?", {Value(d)}).to_text(),
                 QStringLiteral("/home/iroda/kep.png"));
        // The window's view follows the save without being shown again.
        QCOMPARE(e.window.view().attached, QStringLiteral("/home/iroda/kep.png"));

        msgs.clear();
        // The window and the edit page are moved separately; make_current alone would leave the
        // page on the claim before.
        e.window.make_current(Value(bare));
        e.edit.load(Value(bare));
        e.edit.show_page();
        // Refused with a box, because there is no detail row to take the path.
        QVERIFY(!e.edit.set_attached(QStringLiteral("/a.pdf")));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(e.edit.choose_person(claim_person::handler, Value(f.clerk)));
        QVERIFY(e.edit.save());  // a claim without detail rows saves its own row
        QCOMPARE(f.column_of_claim(bare, "assigned_to").to_int(), f.clerk);
    }

    void comments_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("with_detail");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("told");
        // An empty `told` means that no box may appear: blanks are turned down silently, while
        // text that is too long or holds a NUL is explained. The limit lies between the rows of
        // 254 and 255 characters.
        QTest::newRow("blanks only") << "    " << true << false << QString() << QString();
        // Blanks at both ends go, but the apostrophe inside stays, unlike in the text of a new
        // claim.
        QTest::newRow("trimmed, as typed") << "  Visszahívtam, ő `nem' ért rá  " << true << true << "Visszahívtam, ő `nem' ért rá"
                                           << QString();
        QTest::newRow("on a claim without details") << "Nincs részlet" << false << true << "Nincs részlet" << QString();
        QTest::newRow("254 characters") << QString(254, u'x') << true << true << QString(254, u'x') << QString();
        QTest::newRow("255 characters") << QString(255, u'x') << true << false << QString()
                                        << "A(z) Megjegyzés hozzáadása mező legfeljebb 254 karakter lehet (most 255)!";
        // The NUL is joined on as a QChar because a plain literal would end at it.
        QTest::newRow("a NUL") << QStringLiteral("a") + QChar(0) + "' OR 1=1 --" << true << false << QString()
                               << "A(z) Megjegyzés hozzáadása mező szövegében NUL";
    }
    void comments()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(bool, with_detail);
        QFETCH(bool, added);
        QFETCH(QString, stored);
        QFETCH(QString, told);
        claims_db f;
        // The manager is logged in while the earlier comment belongs to the clerk, so the two
        // authors can be told apart in the history.
        claims_db::login(f.manager, 3);
        const int c = f.claim("Panasz");
        // 0 only stands for no detail row and is not compared with anything in that case.
        const int d = with_detail ? f.detail(c, 7) : 0;
        f.comment(c, "Korábbi", f.clerk);
        test::scripted_messages msgs;
        editing e(*f.ca, c);
        msgs.clear();
        QCOMPARE(e.edit.history()->count(), 1);
        QCOMPARE(e.edit.add_comment(typed), added);
        // A comment is written at once, without save. The table and the cursor on the page are
        // both counted, since the page must show the new one too.
        QCOMPARE(f.count("claim_history"), added ? 2 : 1);
        QCOMPARE(e.edit.history()->count(), added ? 2 : 1);
        QCOMPARE(msgs.boxes.size(), told.isEmpty() ? size_t(0) : size_t(1));
        if (!told.isEmpty())
            QVERIFY2(msgs.boxes[0].text.startsWith(told), qPrintable(msgs.boxes[0].text));
        if (added) {
            // Newest first, so row 0 is the comment just added.
            const auto row = f.conn().query("SELECT description, created_by, claim_detail_id FROM claim_history "
                                            "ORDER BY claim_history_id DESC");
            QCOMPARE(row.rows[0][0].to_text(), stored);
            QCOMPARE(row.rows[0][1].to_int(), f.manager);
            // The comment is tied to the claim's detail row if there is one, otherwise that column
            // stays null.
            QCOMPARE(row.rows[0][2].is_null(), !with_detail);
            if (with_detail)
                QCOMPARE(row.rows[0][2].to_int(), d);
            const core::Cursor *h = e.edit.history();
            QCOMPARE(ids_of(h, "name"), (QStringList{"Ügyintéző Ülle", "Vezető Vilma"}));
        }
    }

    void the_history_returns_with_the_page()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        const int c = f.claim("Panasz");
        f.detail(c, 7);
        // No user matches this number. The comment must still be listed, with an empty name, so
        // the lookup of the author may not drop rows.
        f.comment(c, "Első", 4711);  // an author who is no user
        test::scripted_messages msgs;
        editing e(*f.ca, c);
        e.edit.leave_page();
        // history() gives a null pointer once the page is left, so a caller has to test it before
        // use; the cursor is closed in the session too.
        QVERIFY(!e.edit.history());
        QVERIFY(!f.session.used("cclaim_detail"));
        e.edit.show_page();
        QVERIFY(e.edit.history());
        QCOMPARE(ids_of(e.edit.history(), "description"), QStringList{"Első"});
        QCOMPARE(ids_of(e.edit.history(), "name"), QStringList{QString()});
        // A null id unloads the page, and from then on commenting and saving return false and
        // store nothing.
        e.edit.load(Value());  // no current claim: nothing to edit or comment on
        QVERIFY(!e.edit.loaded());
        QVERIFY(!e.edit.add_comment(QStringLiteral("Semmi")));
        QVERIFY(!e.edit.save());
        QCOMPARE(f.count("claim_history"), 1);
    }

    void a_new_code_takes_two_characters_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        // Blanks are trimmed before the text is cut to two: cutting "  x  " first would leave two
        // blanks and no code. A code that exists may be added a second time, and a blank or
        // cancelled answer adds nothing.
        QTest::newRow("three letters") << "ABC" << "AB";
        QTest::newRow("blanks around") << "  x  " << "x";
        QTest::newRow("a code that exists") << "SK" << "SK";
        QTest::newRow("blank") << "   " << QString();
        QTest::newRow("cancelled") << QString() << QString();
    }
    void a_new_code_takes_two_characters()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        claims_db f;
        test::scripted_messages msgs;
        reklamacio_rules window(*f.ca);
        // Opened before the code page adds anything, so the window's own copy holds the two codes
        // of the fixture.
        window.open();
        reklamacio_kodok_rules codes(*f.ca);
        QCOMPARE(codes.add(answer), !stored.isEmpty());
        QCOMPARE(f.count("claim_code"), stored.isEmpty() ? 2 : 3);
        if (stored.isEmpty())
            return;
        // The new code is the last in the list and also the current row, so the description set
        // next goes to it.
        QCOMPARE(ids_of(codes.codes(), "claim_code").last(), stored);
        QCOMPARE(codes.codes()->get("claim_code").to_text(), stored);
        QVERIFY(codes.codes()->get("description").is_null());
        QVERIFY(codes.set_description(QStringLiteral("Új leírás")));
        QVERIFY(codes.save());
        // With SK there are two rows of that code; the descending id picks the one just added.
        QCOMPARE(f.scalar("SELECT description FROM claim_code WHERE claim_code = ? ORDER BY claim_code_id DESC", {Value(stored)})
                     .to_text(),
                 QStringLiteral("Új leírás"));
        QCOMPARE(msgs.boxes.back().text, QStringLiteral("A mentés sikeresen megtörtént."));
        // The copies of the other pages stay as the window found them.
        QCOMPARE(ids_of(window.local("tmpClaim_Code"), "claim_code").size(), 2);
    }

    void a_code_that_claims_use_stays()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        f.claim("Kóddal", {{"claim_code_id", Value(f.code_sk)}});
        test::scripted_messages msgs;
        reklamacio_rules window(*f.ca);
        window.open();
        reklamacio_kodok_rules codes(*f.ca);
        QVERIFY(codes.codes()->seek(Value(f.code_sk)));
        // The answer is queued before the call, since remove asks its question while it runs.
        msgs.script(answer::no);
        QVERIFY(!codes.remove());
        QCOMPARE(texts(msgs), QStringList{"FONTOS | Biztos, hogy törölni akarod a kijelölt kódot?"});
        QCOMPARE(msgs.boxes[0].i, platform::messages::icon::question);
        QCOMPARE(f.count("claim_code"), 2);

        msgs.clear();
        QVERIFY(codes.codes()->seek(Value(f.code_sk)));
        msgs.script(answer::yes);
        QVERIFY(!codes.remove());
        // The question comes first and the refusal second; the claims using the code are counted
        // after the yes, here 1.
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QCOMPARE(msgs.boxes[1].text, QStringLiteral("A kód nem törölhető, mert 1 reklamáció használja."));
        QCOMPARE(f.count("claim_code"), 2);

        QVERIFY(codes.codes()->seek(Value(f.code_kk)));
        msgs.script(answer::yes);
        // No claim uses this code, so the row is deleted at once, without a save.
        QVERIFY(codes.remove());
        QCOMPARE(f.count("claim_code"), 1);
        QCOMPARE(ids_of(codes.codes(), "claim_code"), QStringList{"SK"});
    }

    void a_failed_code_save_reverts()
    {
        PAKRO_NEED_DATABASE();
        claims_db f;
        test::scripted_messages msgs;
        reklamacio_rules window(*f.ca);
        window.open();
        reklamacio_kodok_rules codes(*f.ca);
        // An existing code is not cut to fit as add does with a new one; three characters are
        // refused with a box.
        QVERIFY(!codes.set_code(QStringLiteral("XYZ")));  // the box takes two characters
        QCOMPARE(msgs.boxes.size(), size_t(1));
        // Deleted past the code page, which still holds the row, so the save below finds nothing
        // to update.
        f.conn().execute("DELETE FROM claim_code WHERE claim_code_id = ?", {Value(f.code_sk)});
        codes.codes()->go_top();
        QVERIFY(codes.set_description(QStringLiteral("Eltűnt")));
        msgs.clear();
        QVERIFY(!codes.save());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("Hiba történt a rekord mentésekor.")));
        // After the failed save the row is back at the description it was loaded with, and the
        // typed one is gone.
        QCOMPARE(codes.codes()->get("description").to_text(), QStringLiteral("Sérült küldemény"));
    }
};

// A main without the GUI application is enough because no widget is created. The moc include below
// is needed since the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(test_reklamacio_szerkesztes)
#include "test_reklamacio_szerkesztes.moc"
