/*
 * Exercises the rules behind the settings screen without its widgets: adding codes, assigning
 * ranges, searching, exporting, the mail presets and the write-back at closing. Tests usually edit
 * through the shared cursors or setters, call a rule or close, and then compare the database, the
 * record in the home folder, the global settings and the recorded message boxes. Edits stay
 * pending in the cursors until a rule writes or drops them or the screen closes, so a query made
 * too early still sees the old values. The global settings belong to the process, not to the
 * fixture, and closing changes them.
 */
#include "beallitasok_fixture.h"

#include "platform/installation_key.h"
#include "platform/spreadsheet.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QSettings>
#include <QDir>
#include <thread>

using core::Value;
using shell::range_target;
using icon = platform::messages::icon;

namespace {

// The settings screen's rules, opened over the fixture.
struct opened_rules : test::settings_fixture {
    // A member of the derived struct, so it is built after the fixture that supplies ca and the
    // presets, and destroyed before it.
    shell::beallitasok_rules rules{*ca, presets()};
    explicit opened_rules(int level = 4) : settings_fixture(level)
    {
        // Ends the program, because a QVERIFY here would only leave the constructor and the test
        // would go on with a screen that is not open.
        if (!rules.open())
            qFatal("the settings screen did not open");
        // Drops whatever was recorded during opening, so a test counts only the boxes of its own
        // calls.
        boxes.clear();
    }
    // The same cursor the rules work on: a search or a new code moves it, and current_code then
    // tells where it landed. Moving it in a test also moves it for the rules.
    core::Cursor &codes() { return *rules.postal_codes().codes(); }
    int current_code() { return static_cast<int>(codes().get(QStringLiteral("postal_code")).to_int()); }
};

} // namespace

// Qt Test runs the slots in the order declared here. A slot with the ending _data is not a test of
// its own; it supplies the rows for the slot of the same name, which runs once for each row.
class test_beallitasok_rules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opening_needs_level_two_and_page_four_level_four_data();
    void opening_needs_level_two_and_page_four_level_four();
    void new_exception_code_data();
    void new_exception_code();
    void new_code_takes_1000_to_9999_data();
    void new_code_takes_1000_to_9999();
    void new_postal_code_data();
    void new_postal_code();
    void range_assignment_data();
    void range_assignment();
    void range_assignment_stops_at_the_first_refusal();
    void two_workstations_over_one_range();
    void town_search_of_the_postal_codes();
    void export_of_the_postal_codes();
    void town_page_search_distances_and_missing_codes();
    void status_texts_group_thousands();
    void other_page_below_level_four_changes_nothing();
    void divisor_takes_one_to_99999_data();
    void divisor_takes_one_to_99999();
    void a_zero_divisor_is_never_stored();
    void the_partner_import_settings_are_stored();
    void closing_after_a_preset_puts_the_account_into_force();
    void a_preset_password_is_sealed_where_it_was_typed();
    void closing_without_authentication_keeps_the_mailer_login();
    void closing_puts_the_record_into_force();
    void closing_writes_the_edits_in_place();
    void closing_tells_a_refused_write_back();
};

void test_beallitasok_rules::opening_needs_level_two_and_page_four_level_four_data()
{
    // Two thresholds are covered: the screen opens from level 2, and its fourth page can be edited
    // from level 4. Level 3 lies between them and behaves as level 2 here.
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("page4");
    QTest::newRow("level 1") << 1 << false << false;
    QTest::newRow("level 2") << 2 << true << false;
    QTest::newRow("level 3") << 3 << true << false;
    QTest::newRow("level 4") << 4 << true << true;
}

void test_beallitasok_rules::opening_needs_level_two_and_page_four_level_four()
{
    PAKRO_NEED_DATABASE();
    QFETCH(int, level);
    QFETCH(bool, opens);
    QFETCH(bool, page4);
    test::settings_fixture f(level);
    shell::beallitasok_rules rules(*f.ca, f.presets());
    QCOMPARE(rules.open(), opens);
    QVERIFY(f.boxes.boxes.empty());
    // A refused opening has to leave the session as it was, with no alias open. The remaining
    // checks need loaded lists, so the row ends here.
    if (!opens) {
        QVERIFY(f.session.aliases().empty());
        return;
    }
    QCOMPARE(rules.other().editable(), page4);
    // the couriers of the range drop-down: active ones only, by name
    core::Cursor &list = *rules.postal_codes().couriers_by_name();
    QStringList names;
    for (int recno : list.visible_rows())
        names << list.value(recno, list.column_index(QStringLiteral("name"))).to_text();
    QCOMPARE(names, QStringList({"Ábel Ödön", "Kovács Béla", "Zsigmond Ede"}));
    // Opening already stands on the first town and has loaded its 3 distances, so the two lists
    // agree before anyone moves in them.
    QCOMPARE(rules.towns().towns()->get(QStringLiteral("megnevezes")).to_text(), QStringLiteral("Budapest"));
    QCOMPARE(rules.towns().distances()->count(), 3);
    rules.close();
    QVERIFY(f.session.aliases().empty());
}

void test_beallitasok_rules::new_exception_code_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("box");
    // An empty answer is treated as a cancelled question: nothing is added and no box appears.
    // Three letters are refused with a message instead of being shortened to a valid code, and CV
    // gets as far as the save, where it fails because the code is taken.
    QTest::newRow("two letters") << "KV" << true << "";
    QTest::newRow("blanks around") << " KV " << true << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("three letters, never cut") << "ABC" << false << "legfeljebb két karakter";
    QTest::newRow("a code that exists") << "CV" << false << "Hiba történt a rekord mentésekor";
}

void test_beallitasok_rules::new_exception_code()
{
    PAKRO_NEED_DATABASE();
    QFETCH(QString, answer);
    QFETCH(bool, added);
    QFETCH(QString, box);
    opened_rules f;
    core::Cursor &codes = *f.rules.exception_codes().codes();
    // an edit in place is written with the new code, or dropped with a refused one
    codes.go_top();
    // Left pending on purpose in another row, to see what add_code does with edits it did not make
    // itself.
    codes.set(QStringLiteral("description"), Value("átírva"));
    QCOMPARE(f.rules.exception_codes().add_code(answer), added);
    if (box.isEmpty()) {
        QVERIFY(f.boxes.boxes.empty());
    } else {
        QCOMPARE(f.boxes.boxes.size(), size_t(1));
        QVERIFY2(f.boxes.boxes[0].text.contains(box), qPrintable(f.boxes.boxes[0].text));
    }
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM exception_code").to_int(), added ? 3 : 2);
    if (added) {
        // The cursor stands on the new row. " KV " ends up here as KV too, so the blanks are
        // removed before the length is judged: four characters typed, two counted.
        QCOMPARE(codes.get(QStringLiteral("exception_code")).to_text(), QStringLiteral("KV"));
        const db::result_set r = f.db.conn().query(
            QStringLiteral("SELECT description, VV, EV FROM exception_code WHERE exception_code = 'KV'"));
        // A new code starts with a description of 50 blanks, neither NULL nor empty, and with both
        // flags off.
        QCOMPARE(r.rows.at(0).at(0).to_text(), QString(50, u' '));
        QVERIFY(!r.rows[0][1].to_bool() && !r.rows[0][2].to_bool());
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM exception_code WHERE description = 'átírva'").to_int(), 1);
    } else if (!answer.isEmpty() && answer != u"ABC") {
        // Only the CV row gets here. Its failed save drops the earlier edit along with the new
        // row. For an empty or too long answer nothing is asserted about the pending edit.
        QVERIFY(!codes.has_pending());
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM exception_code WHERE description = 'átírva'").to_int(), 0);
    }
}

void test_beallitasok_rules::new_code_takes_1000_to_9999_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("code");   // 0: refused
    // The column holds the expected code, and 0 can mark a refusal because it is itself outside
    // 1000 to 9999. The rows 999 and 10000 sit just beyond the two ends.
    QTest::newRow("four digits") << "3300" << 3300;
    QTest::newRow("blanks around") << " 3300 " << 3300;
    QTest::newRow("the bounds") << "1000" << 1000;
    QTest::newRow("letters in it") << "12a" << 0;
    QTest::newRow("three digits") << "999" << 0;
    QTest::newRow("five digits") << "10000" << 0;
    QTest::newRow("zero") << "0" << 0;
}

void test_beallitasok_rules::new_code_takes_1000_to_9999()
{
    QFETCH(QString, answer);
    QFETCH(int, code);
    // new_code is static and touches no table, so this test needs no database. The recorder has to
    // exist before the call, or the message box would not be caught.
    test::scripted_messages boxes;
    const std::optional<int> got = shell::iranyitoszamok_rules::new_code(answer);
    QCOMPARE(got.value_or(0), code);
    QCOMPARE(boxes.boxes.size(), size_t(code ? 0 : 1));
    if (!code)
        QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("1000 és 9999 közötti")));
}

void test_beallitasok_rules::new_postal_code_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("added");
    QTest::newRow("a new code") << 3300 << true;
    QTest::newRow("a code that exists") << 1011 << false;
}

void test_beallitasok_rules::new_postal_code()
{
    PAKRO_NEED_DATABASE();
    QFETCH(int, code);
    QFETCH(bool, added);
    opened_rules f;
    shell::iranyitoszamok_rules &r = f.rules.postal_codes();
    // The first row is 1000. Its changed town is left pending, so the call below has to deal with
    // it together with the new code.
    f.codes().go_top();
    f.codes().set(QStringLiteral("city"), Value("Átírt"));
    QCOMPARE(r.add_postal_code(code, QStringLiteral("Eger")), added);
    if (added) {
        QVERIFY(f.boxes.boxes.empty());
        QCOMPARE(f.current_code(), code);
        QCOMPARE(f.scalar("SELECT city FROM postal_code WHERE postal_code = ?", {Value(code)}).to_text(), QStringLiteral("Eger"));
        // A new code has no courier until a range assignment gives it one.
        QVERIFY(f.scalar("SELECT courier_id FROM postal_code WHERE postal_code = ?", {Value(code)}).is_null());
        QCOMPARE(f.scalar("SELECT city FROM postal_code WHERE postal_code = 1000").to_text(), QStringLiteral("Átírt"));
    } else {
        // the server's own text under "HIBA", and nothing pending afterwards
        QCOMPARE(f.boxes.boxes.size(), size_t(1));
        QCOMPARE(f.boxes.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(f.boxes.boxes[0].i, icon::warning);
        // The refused insert takes the edit of 1000 with it: nothing stays pending, the table
        // still has 9 rows, and the town of 1000 is unchanged.
        QVERIFY(!f.codes().has_pending());
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM postal_code").to_int(), 9);
        QCOMPARE(f.scalar("SELECT city FROM postal_code WHERE postal_code = 1000").to_text(), QStringLiteral("Budapest"));
    }
}

void test_beallitasok_rules::range_assignment_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("depot");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("courier");  // expected on 1000..1099, 0: none
    QTest::addColumn<QString>("depot_after");
    // Four of the fixture's codes lie between 1000 and 1099: 1000, 1011, 1050 and 1099. XX is
    // passed along although only the courier is the target, so finding it stored would be an
    // error.
    QTest::newRow("courier chosen") << 1000 << 1099 << int(range_target::courier) << 7 << "XX" << 4 << 7 << "";
    QTest::newRow("no choice: first by name") << 1000 << 1099 << int(range_target::courier) << 0 << "" << 4 << 8 << "";
    // The reverse case: courier 7 is passed along, but with the depot as target the codes have to
    // stay without a courier.
    QTest::newRow("depot") << 1000 << 1099 << int(range_target::depot) << 7 << "BP" << 4 << 0 << "BP";
    QTest::newRow("both") << 1000 << 1099 << int(range_target::both) << 9 << "BP" << 4 << 9 << "BP";
    // A range given backwards matches nothing: 0 rows are written, no box is shown and the bounds
    // are not swapped.
    QTest::newRow("first above the second") << 1100 << 1000 << int(range_target::both) << 7 << "BP" << 0 << 0 << "";
}

void test_beallitasok_rules::range_assignment()
{
    PAKRO_NEED_DATABASE();
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, target);
    QFETCH(int, chosen);
    QFETCH(QString, depot);
    QFETCH(int, written);
    QFETCH(int, courier);
    QFETCH(QString, depot_after);
    opened_rules f;
    shell::iranyitoszamok_rules &r = f.rules.postal_codes();
    // A null choice becomes the first active courier by name, which is id 8. The choice is settled
    // before the assignment, so assign_range receives a definite courier.
    const Value who = r.range_courier(chosen ? Value(chosen) : Value());
    QCOMPARE(r.assign_range(from, to, range_target(target), who, depot), written);
    QVERIFY(f.boxes.boxes.empty());
    for (int code : {1000, 1011, 1050, 1099}) {
        // A missing courier is expected to read as 0 here, which lets one comparison serve the
        // rows with and without an assignment.
        QCOMPARE(f.courier_of(code).to_int(), courier);
        QCOMPARE(f.depot_of(code), depot_after);
    }
    // Codes beyond the range keep neither courier nor depot; 1100 is the nearest one, just past
    // the upper end.
    for (int code : {1100, 1180, 2030}) {
        QVERIFY(f.courier_of(code).is_null());
        QCOMPARE(f.depot_of(code), QString());
    }
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM postal_code").to_int(), 9);
    QVERIFY(!f.codes().has_pending());
}

void test_beallitasok_rules::range_assignment_stops_at_the_first_refusal()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    // Makes the database refuse the third of the four codes, so that there are rows both before
    // and after the failure.
    f.refuse_updates(QStringLiteral("postal_code"), QStringLiteral("NEW.postal_code = 1050"));
    // The result counts the rows written before the refusal: 1000 and 1011 make 2. These stay
    // written, 1050 is refused, and 1099 is not tried any more, so one box appears and not two.
    QCOMPARE(f.rules.postal_codes().assign_range(1000, 1099, range_target::courier, Value(7), {}), 2);
    QCOMPARE(f.boxes.boxes.size(), size_t(1));
    QCOMPARE(f.boxes.boxes[0].title, QStringLiteral("HIBA"));
    QVERIFY(f.boxes.boxes[0].text.contains(QStringLiteral("tiltott sor")));
    QCOMPARE(f.courier_of(1000).to_int(), 7);
    QCOMPARE(f.courier_of(1011).to_int(), 7);
    QVERIFY(f.courier_of(1050).is_null());
    QVERIFY(f.courier_of(1099).is_null());
    // The refused change must not linger in the cursor, or a later save would send it again.
    QVERIFY(!f.codes().has_pending());
}

void test_beallitasok_rules::two_workstations_over_one_range()
{
    PAKRO_NEED_DATABASE();
    test::settings_fixture f;
    // Two workstations load the list before either writes.
    struct workstation {
        // The order of these members matters: ca is built from the connection, the session and the
        // record, and rules from ca, so each has to be declared after what it uses. The session is
        // separate for each workstation; the home folder is shared.
        std::unique_ptr<db::Connection> conn;
        core::DataSession session;
        services::settings_record ini;
        services::catables ca;
        shell::iranyitoszamok_rules rules{ca};
        workstation(test::settings_fixture &f, const QString &home)
            : conn(f.db.connect()), ini(session, home), ca(*conn, session, ini)
        {
            // Loading happens in the constructor, so both lists are in memory before the threads
            // start. Writes are then held, and the assignment decides when they go out.
            ca.open_postal_code();
            session.find(QStringLiteral("cPostal_Code"))->hold_writes(true);
        }
    };
    workstation a(f, f.home.path()), b(f, f.home.path());
    int written_a = 0, written_b = 0;
    // Each thread uses only its own workstation and its own counter, and the counters are read
    // after both joins. The message boxes go to the shared fixture.
    std::thread ta([&] { written_a = a.rules.assign_range(1000, 1099, range_target::courier, Value(7), {}); });
    std::thread tb([&] { written_b = b.rules.assign_range(1000, 1099, range_target::depot, {}, QStringLiteral("BP")); });
    ta.join();
    tb.join();
    QCOMPARE(written_a, 4);
    QCOMPARE(written_b, 4);
    QVERIFY(f.boxes.boxes.empty());
    // Both changes survive on every row whichever thread was later. This holds only if an
    // assignment writes just the column it targets; writing the whole loaded row would put the
    // other's old value back.
    for (int code : {1000, 1011, 1050, 1099}) {
        QCOMPARE(f.courier_of(code).to_int(), 7);
        QCOMPARE(f.depot_of(code), QStringLiteral("BP"));
    }
}

void test_beallitasok_rules::town_search_of_the_postal_codes()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    shell::iranyitoszamok_rules &r = f.rules.postal_codes();
    // Searching switches the order to towns, so the hits come in town order and not by code. The
    // text may stand anywhere in the name, in any case.
    QVERIFY(r.search(QStringLiteral("pest")));
    QCOMPARE(r.current_sorting(), shell::iranyitoszamok_rules::sorting::town);
    QCOMPARE(f.current_code(), 1000);
    QVERIFY(r.search_next(QStringLiteral("pest")));
    QCOMPARE(f.current_code(), 1050);
    QVERIFY(r.search_next(QStringLiteral("pest")));
    QCOMPARE(f.current_code(), 1180);   // in capitals, after Pécs
    QVERIFY(f.boxes.boxes.empty());
    // Running out of hits leaves the cursor on the last one found, so the user does not lose the
    // place.
    QVERIFY(!r.search_next(QStringLiteral("pest")));
    QCOMPARE(f.current_code(), 1180);
    QCOMPARE(f.boxes.boxes.back().text, QStringLiteral("Nincs több találat!"));

    // A first search without a hit behaves differently from a failed continuation: the cursor goes
    // to the first row of the town order.
    QVERIFY(!r.search(QStringLiteral("Miskolc")));
    QCOMPARE(f.boxes.boxes.back().text, QStringLiteral("Nincs találat!"));
    QCOMPARE(f.boxes.boxes.back().title, QString());
    QCOMPARE(f.current_code(), 2040);   // the first in town order: Budaörs
}

void test_beallitasok_rules::export_of_the_postal_codes()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    shell::iranyitoszamok_rules &r = f.rules.postal_codes();
    // Gives exactly one code a courier, so the sheet has both a filled and an empty name to check.
    // The count returned is 1, which QVERIFY takes as true.
    QVERIFY(r.assign_range(1011, 1011, range_target::courier, Value(7), {}));
    QStringList opened;
    // Stands in for opening the finished file and records the path, which also shows whether the
    // export got that far.
    r.open_file = [&](const QString &path) { opened << path; };

    QVERIFY(!r.export_to(QString()));   // the dialog cancelled
    QVERIFY(opened.isEmpty());

    const QString path = QDir(f.home.path()).filePath(QStringLiteral("irsz"));
    QVERIFY(r.export_to(path));
    // The path was given without an ending, and the export adds .xlsx; the file opened is the one
    // with the full name.
    QCOMPARE(opened, QStringList{path + ".xlsx"});
    // The sheet is read back into a cursor of its own, so the check covers what is really in the
    // file and not what the export meant to write.
    core::Cursor back(QStringLiteral("back"), core::Schema::parse(QStringLiteral("postal_code I, city V(100), name V(50)")));
    const platform::sheet_read_result read =
        platform::read_worksheet(opened[0], QStringLiteral("irsz"), {"postal_code", "city", "name"}, back, {"postal_code", "city", "name"});
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(back.count(), 9);
    back.go_top();
    QCOMPARE(back.get(0).to_int(), 1000);
    // A code without a courier leaves an empty cell, which may be read back as null or as empty
    // text; both are accepted.
    QVERIFY(back.get(2).is_null() || back.get(2).to_text().isEmpty());
    back.skip();
    QCOMPARE(back.get(1).to_text(), QStringLiteral("Csepel"));
    QCOMPARE(back.get(2).to_text(), QStringLiteral("Kovács Béla"));
    // The export uses a temporary alias, which must be gone afterwards, or it would stay open in
    // the session.
    QVERIFY(!f.session.used(QString::fromLatin1(shell::iranyitoszamok_rules::export_alias)));

    // The folder does not exist, so the file cannot be written. The list of opened files stays at
    // one entry: a failed export is not handed on for opening.
    QVERIFY(!r.export_to(QDir(f.home.path()).filePath(QStringLiteral("nincs/ilyen/mappa/irsz.xlsx"))));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(f.boxes.boxes.back().text, QStringLiteral("Az exportálás nem sikerült!"));
    QCOMPARE(f.boxes.boxes.back().title, QString());
    QCOMPARE(f.boxes.boxes.back().i, icon::warning);
}

void test_beallitasok_rules::town_page_search_distances_and_missing_codes()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    shell::telepulesek_rules &t = f.rules.towns();
    // Budapest's distances by the destination's name
    core::Cursor *d = t.distances();
    QStringList names;
    for (int recno : d->visible_rows())
        names << d->value(recno, 0).to_text() + u'=' + d->value(recno, 1).to_text();
    // The accented É sorts with E, ahead of P and Z; ordering by character codes would put it
    // last.
    QCOMPARE(names, QStringList({"Érd=20", "Pécs=200", "Zsámbék=30"}));

    // Blanks and case are ignored, for accented letters as well. Each hit also reloads the
    // distances: none for this town, 3 again for Budapest.
    QVERIFY(t.search(QStringLiteral(" PÉCS ")));
    QCOMPARE(t.towns()->get(QStringLiteral("megnevezes")).to_text(), QStringLiteral("Pécs"));
    QCOMPARE(t.distances()->count(), 0);
    QVERIFY(t.search(QStringLiteral(" BUDAPEST ")));
    QCOMPARE(t.towns()->get(QStringLiteral("megnevezes")).to_text(), QStringLiteral("Budapest"));
    QCOMPARE(t.distances()->count(), 3);
    QVERIFY(f.boxes.boxes.empty());
    // The whole name has to match here, so a beginning is not enough. The postal code search
    // differs in accepting any part of the name.
    QVERIFY(!t.search(QStringLiteral("BUDA")));
    QCOMPARE(f.boxes.boxes.back().text, QStringLiteral("Nincs találat!"));

    QCOMPARE(t.count_text(), QStringLiteral("4 rekord"));
    // The filter also limits the search: a town that has its code cannot be found while it is on.
    t.set_missing_only(true);
    QCOMPARE(t.count_text(), QStringLiteral("1 rekord"));
    QVERIFY(t.search(QStringLiteral("zsámbék")));
    QVERIFY(!t.search(QStringLiteral("Érd")));   // hidden while only the missing ones show
    // Every town gets a code behind the cursor's back. After the refresh the filter still applies
    // to the new data, so nothing is left to show.
    f.db.conn().execute(QStringLiteral("UPDATE varos SET irsz = 2072"));
    f.ca->refresh(QStringLiteral("varos"));
    QCOMPARE(t.count_text(), QStringLiteral("0 rekord"));
}

void test_beallitasok_rules::status_texts_group_thousands()
{
    PAKRO_NEED_DATABASE();
    test::settings_fixture f;
    // One transaction for more than two thousand inserts, which would otherwise be committed
    // singly. The codes 3000 to 4224 are 1225 rows, with the fixture's 9 making 1234; the ids 10
    // to 1009 are 1000 towns, with 4 making 1004.
    db::in_transaction(f.db.conn(), [&] {
        for (int code = 3000; code < 4225; ++code)
            f.db.conn().execute(QStringLiteral("INSERT INTO postal_code (postal_code, city) VALUES (?, 'X')"), {Value(code)});
        for (int id = 10; id < 1010; ++id)
            f.db.conn().execute(QStringLiteral("INSERT INTO varos (helyseg_id, megnevezes) VALUES (?, 'Y')"), {Value(id)});
    });
    // Opened after the inserts and therefore without opened_rules, which would have loaded the
    // lists before the new rows existed.
    shell::beallitasok_rules rules(*f.ca, f.presets());
    QVERIFY(rules.open());
    // Pages are numbered from 0. The first and the last have no status text.
    QCOMPARE(rules.status_text(0), QString());
    QCOMPARE(rules.status_text(1), QStringLiteral("1.234 postai irányítószám."));
    QCOMPARE(rules.status_text(2), QStringLiteral("1.004 település és 3 rekord található a távolsági mátrixban."));
    QCOMPARE(rules.status_text(3), QString());
    rules.close();
}

void test_beallitasok_rules::other_page_below_level_four_changes_nothing()
{
    PAKRO_NEED_DATABASE();
    opened_rules f(3);
    shell::egyeb_beallitasok_rules &o = f.rules.other();
    QVERIFY(!o.editable());
    // Below level 4 the setters refuse by returning false. The rules hold this themselves, so it
    // does not depend on the page's widgets being disabled.
    QVERIFY(!o.set_text("nev1", QStringLiteral("Másik Kft.")));
    QVERIFY(!o.set_password("smtp_pass", QStringLiteral("titok")));
    QVERIFY(!o.set_divisor(QStringLiteral("5000")));
    QVERIFY(!o.set_smtp_auth(true));
    QVERIFY(!o.set_record_text("tel2", QStringLiteral("+36 1 123 4567")));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!o.preset_enabled(i));
        QVERIFY(!o.apply_preset(i));
    }
    // Closing is included because it is the step that would write a change accepted by mistake.
    f.rules.close();
    QVERIFY(f.scalar("SELECT nev1 FROM global_settings WHERE zub = 0").is_null());
    QVERIFY(f.scalar("SELECT smtp_auth FROM global_settings WHERE zub = 0").to_int() == 0);
    QVERIFY(test::record_field(f.home.path(), QStringLiteral("tel2")).to_text().isEmpty());
}

void test_beallitasok_rules::divisor_takes_one_to_99999_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("divisor");   // 0: refused
    QTest::newRow("6000") << "6000" << 6000;
    QTest::newRow("one") << "1" << 1;
    // Blanks around the number are allowed. 99999 is the largest divisor accepted, and 5e3 is
    // refused because only plain digits count, although it could be read as 5000.
    QTest::newRow("the limit") << " 99999 " << 99999;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("not a number") << "5e3" << 0;
}

void test_beallitasok_rules::divisor_takes_one_to_99999()
{
    QFETCH(QString, typed);
    QFETCH(int, divisor);
    QCOMPARE(shell::egyeb_beallitasok_rules::divisor(typed).value_or(0), divisor);
}

void test_beallitasok_rules::a_zero_divisor_is_never_stored()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    shell::egyeb_beallitasok_rules &o = f.rules.other();
    // Refusing must leave the value null and not 0, since a divisor of 0 could not be divided by.
    QVERIFY(!o.set_divisor(QStringLiteral("0")));
    QCOMPARE(f.boxes.boxes.size(), size_t(1));
    QVERIFY(f.boxes.boxes[0].text.contains(QStringLiteral("1 és 99999")));
    QVERIFY(o.number("dimenzionalis_oszto").is_null());
    QVERIFY(o.set_divisor(QStringLiteral("6000")));
    // An empty entry is refused too and does not clear the field: the 6000 set before it is what
    // closing stores and puts into force.
    QVERIFY(!o.set_divisor(QStringLiteral("")));
    f.rules.close();
    QCOMPARE(f.scalar("SELECT dimenzionalis_oszto FROM global_settings WHERE zub = 0").to_int(), 6000);
    QCOMPARE(services::globals().dimenzionalissulyoszto.to_int64(), 6000);
}

// Tarvo's customer is a key or nothing; Zenobi's prefix holds two characters.
void test_beallitasok_rules::the_partner_import_settings_are_stored()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    shell::egyeb_beallitasok_rules &o = f.rules.other();
    for (const char *bad : {"0", "-3", "12a"}) {
        // Cleared for each bad value, so every one of them has to raise a box of its own.
        f.boxes.clear();
        QVERIFY(!o.set_tarvo_customer(QString::fromLatin1(bad)));
        QCOMPARE(f.boxes.boxes.size(), size_t(1));
    }
    QVERIFY(o.number("tarvo_customer_id").is_null());
    // Three characters are refused, not cut to the two that fit; the same letters shortened by
    // hand are accepted.
    QVERIFY(!o.set_text("zenobi_prefix", QStringLiteral("ZEN")));
    QVERIFY(o.set_text("zenobi_prefix", QStringLiteral("ZE")));
    // Blanks around the key are removed, and 42 is stored as a number.
    QVERIFY(o.set_tarvo_customer(QStringLiteral(" 42 ")));
    f.rules.close();
    QCOMPARE(f.scalar("SELECT tarvo_customer_id FROM global_settings WHERE zub = 0").to_int(), 42);
    QCOMPARE(f.scalar("SELECT zenobi_prefix FROM global_settings WHERE zub = 0").to_text(), QStringLiteral("ZE"));
}

void test_beallitasok_rules::closing_after_a_preset_puts_the_account_into_force()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    shell::egyeb_beallitasok_rules &o = f.rules.other();
    QVERIFY(o.preset_enabled(0));
    QVERIFY(!o.preset_enabled(1));   // no host: it would empty the account
    QVERIFY(o.preset_enabled(2));
    QVERIFY(o.apply_preset(0));
    // The rules hand out the readable password, while the stored column holds the sealed form
    // checked below.
    QCOMPARE(o.password("smtp_pass"), QStringLiteral("titok1"));
    f.rules.close();
    const db::result_set r = f.db.conn().query(QStringLiteral(
        "SELECT smtp, smtp_user, smtp_pass, email1, smtp_auth, smtp_port FROM global_settings WHERE zub = 0"));
    const auto &row = r.rows.at(0);
    QCOMPARE(row[0].to_text(), QStringLiteral("smtp.iroda.example"));
    QCOMPARE(row[1].to_text(), QStringLiteral("iroda"));
    const QString sealed = row[2].to_text();
    QVERIFY(platform::installation_key::is_sealed(sealed));
    // The key is opened from the home folder, so a sealed password can only be read with the key
    // of that installation.
    const auto key = platform::installation_key::open(f.home.path());
    QCOMPARE(key.unseal(sealed), QStringLiteral("titok1"));
    QCOMPARE(row[3].to_text(), QStringLiteral("iroda@pakro.example"));
    QVERIFY(row[4].to_bool());
    QCOMPARE(row[5].to_int(), 26);

    const services::mail_account &m = services::globals().omail;
    QCOMPARE(m.smtp_host, QStringLiteral("smtp.iroda.example"));
    QCOMPARE(m.smtp_port, 26);
    QCOMPARE(m.auth_login, QStringLiteral("iroda"));
    // The account in memory keeps the password sealed as well; whoever uses it has to unseal it
    // first.
    QCOMPARE(key.unseal(m.auth_password), QStringLiteral("titok1"));
    QCOMPARE(m.from, QStringLiteral("iroda@pakro.example"));
}

// A password typed into the installation settings by hand is sealed and
// written back at its first reading, as the FTP account's.
void test_beallitasok_rules::a_preset_password_is_sealed_where_it_was_typed()
{
    QTemporaryDir home;
    const QString file = QDir(home.path()).filePath(QStringLiteral("pakro.conf"));
    {
        // The block matters: QSettings writes its changes out when it is destroyed, so the file is
        // complete before it is read again.
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("smtp_preset1/host"), QStringLiteral("smtp.iroda.example"));
        s.setValue(QStringLiteral("smtp_preset1/password"), QStringLiteral("titok1"));
        s.setValue(QStringLiteral("smtp_preset1/plain_login"), true);
        s.setValue(QStringLiteral("smtp_preset3/password"), QStringLiteral("nem kell"));
    }
    // Loading the presets takes its home folder from the global settings, so that is switched for
    // the call. It is put back before the first check, because a failing check leaves the slot at
    // once and would pass the temporary folder on to later tests.
    const QString earlier_home = services::globals().home;
    services::globals().home = home.path();
    std::array<shell::smtp_preset, 3> presets;
    {
        QSettings s(file, QSettings::IniFormat);
        presets = shell::load_smtp_presets(s);
    }
    services::globals().home = earlier_home;
    const auto key = platform::installation_key::open(home.path());
    QVERIFY(platform::installation_key::is_sealed(presets[0].password));
    QCOMPARE(key.unseal(presets[0].password), QStringLiteral("titok1"));
    QVERIFY(presets[0].plain_login);
    // Nothing was written for the second preset, so its flag falls back to false.
    QVERIFY(!presets[1].plain_login);
    QVERIFY(presets[2].password.isEmpty());  // the third preset has no login
    // The raw bytes are searched, since the readable password must not survive anywhere in the
    // file, under whatever key.
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY2(!text.contains("titok1"), text.constData());
    QSettings again(file, QSettings::IniFormat);
    // The file and the loaded preset hold the same sealed text, so the next start reads it as it
    // is.
    QCOMPARE(again.value(QStringLiteral("smtp_preset1/password")).toString(), presets[0].password);
}

void test_beallitasok_rules::closing_without_authentication_keeps_the_mailer_login()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    // A reference to the account in force, given a login beforehand so that closing has something
    // it could wrongly overwrite.
    services::mail_account &m = services::globals().omail;
    m.auth_login = QStringLiteral("eddigi");
    m.auth_password = QStringLiteral("eddigi jelszó");
    shell::egyeb_beallitasok_rules &o = f.rules.other();
    // The user name is set while authentication is on, which is then switched off again. What
    // counts is the state at closing: host, port and sender are taken over, login and password are
    // not.
    QVERIFY(o.set_smtp_auth(true));
    QVERIFY(o.set_text("smtp_user", QStringLiteral("uj")));
    QVERIFY(o.set_smtp_auth(false));
    QVERIFY(o.set_text("smtp", QStringLiteral("mail.example")));
    QVERIFY(o.set_number("smtp_port", 587));
    QVERIFY(o.set_text("email1", QStringLiteral("a@b.example")));
    f.rules.close();
    QCOMPARE(f.scalar("SELECT smtp_auth FROM global_settings WHERE zub = 0").to_int(), 0);
    QCOMPARE(m.smtp_host, QStringLiteral("mail.example"));
    QCOMPARE(m.smtp_port, 587);
    QCOMPARE(m.from, QStringLiteral("a@b.example"));
    QCOMPARE(m.auth_login, QStringLiteral("eddigi"));
    QCOMPARE(m.auth_password, QStringLiteral("eddigi jelszó"));
}

void test_beallitasok_rules::closing_puts_the_record_into_force()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    auto &g = services::globals();
    // Remembered because closing may change this path, and an empty field in the record has to
    // leave it alone.
    const QString startup_manifest = g.verziofajlhelyi;
    g.reportpath = QStringLiteral("reports/");
    shell::egyeb_beallitasok_rules &o = f.rules.other();
    // Only the path on the server is entered; closing joins it with the server's address to make
    // the full URL compared below.
    QVERIFY(o.set_record_text("tavoliverziofajl", QStringLiteral("/download/pakro/verzio.dbf")));
    QVERIFY(o.set_record_text("tel2", QStringLiteral(" +36 1 222 3333 ")));
    QVERIFY(o.set_kereses(true));
    QVERIFY(!o.set_record_text("report_path", QStringLiteral("/masik")));   // shown only
    QVERIFY(o.set_text("sms_vege", QStringLiteral("Új vég")));
    QVERIFY(o.set_text("customer_service_email", QStringLiteral(" ugyfel@pakro.example ")));
    QVERIFY(o.set_record_text("label_port", QStringLiteral("/dev/usb/lp0")));
    QVERIFY(o.set_text("nev1", QStringLiteral(" Pakró Kft. ")));
    f.rules.close();
    QCOMPARE(g.verziofajlurl, QStringLiteral("https://frissites.example/download/pakro/verzio.dbf"));
    QCOMPARE(g.verziofajlhelyi, startup_manifest);   // an empty field keeps the start-up's path
    // The blanks typed around the number are gone from the value in force.
    QCOMPARE(g.sregtel2, QStringLiteral("+36 1 222 3333"));
    QVERIFY(g.lkereso);
    QCOMPARE(g.reportpath, QStringLiteral("reports/"));   // the row has no folder
    QCOMPARE(g.sregnev1, QStringLiteral("Pakró Kft."));
    // Every value of the row is in force at once, not from the next login.
    QCOMPARE(g.ssms_vege, QStringLiteral("Új vég"));
    QCOMPARE(g.customer_service_email, QStringLiteral("ugyfel@pakro.example"));
    QCOMPARE(g.omail.from_name, QStringLiteral("Pakró Kft."));
    QCOMPARE(f.scalar("SELECT sms_vege FROM global_settings WHERE zub = 0").to_text(), QStringLiteral("Új vég"));
    QCOMPARE(test::record_field(f.home.path(), QStringLiteral("label_port")).to_text(), QStringLiteral("/dev/usb/lp0"));
    QCOMPARE(test::record_field(f.home.path(), QStringLiteral("kereses")).to_text(), QStringLiteral("true"));
    // Closing also closes the record, so the next opening reads it afresh from the home folder.
    QVERIFY(!f.ca->ini_opened());

    // a second opening with a folder in the row and a local manifest path
    f.db.conn().execute(QStringLiteral("UPDATE global_settings SET report_path = 'layouts/' WHERE zub = 0"));
    // A new object over the same session and database, as when the screen is opened a second time;
    // it has to pick up the folder just stored in the row.
    shell::beallitasok_rules again(*f.ca, f.presets());
    QVERIFY(again.open());
    QVERIFY(again.other().set_record_text("helyiverziofajl", QStringLiteral("adatok/masik.dbf")));
    QVERIFY(again.other().set_kereses(false));
    again.close();
    QCOMPARE(g.reportpath, QStringLiteral("layouts/"));
    // A relative manifest path is completed with the home folder before it comes into force.
    QCOMPARE(g.verziofajlhelyi, QDir(f.home.path()).filePath(QStringLiteral("adatok/masik.dbf")));
    QVERIFY(!g.lkereso);
    // Switching the option off is stored as the text false, not by leaving the field empty.
    QCOMPARE(test::record_field(f.home.path(), QStringLiteral("kereses")).to_text(), QStringLiteral("false"));
}

void test_beallitasok_rules::closing_writes_the_edits_in_place()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    core::Cursor &codes = *f.rules.exception_codes().codes();
    codes.go_top();
    // Kept aside because the cursor is closed with the screen, and the query at the end needs to
    // know which row was changed.
    const QString code = codes.get(QStringLiteral("exception_code")).to_text();
    codes.set(QStringLiteral("VV"), Value(true));
    codes.skip();   // moving on writes nothing yet
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM exception_code WHERE VV = 1").to_int(), 0);
    core::Cursor &towns = *f.rules.towns().towns();
    towns.go_top();
    // One edit in each of three lists, none of them saved by a rule call, so it is closing alone
    // that has to write them all.
    towns.set(QStringLiteral("megye"), Value("Baranya"));
    f.codes().go_top();
    f.codes().set(QStringLiteral("depot_group"), Value("PE"));
    f.rules.close();
    QVERIFY(f.boxes.boxes.empty());
    QCOMPARE(f.scalar("SELECT VV FROM exception_code WHERE exception_code = ?", {Value(code)}).to_int(), 1);
    QCOMPARE(f.scalar("SELECT megye FROM varos WHERE helyseg_id = 1").to_text(), QStringLiteral("Baranya"));
    QCOMPARE(f.depot_of(1000), QStringLiteral("PE"));
}

void test_beallitasok_rules::closing_tells_a_refused_write_back()
{
    PAKRO_NEED_DATABASE();
    opened_rules f;
    // The condition holds for every row, so any update of the settings row fails.
    f.refuse_updates(QStringLiteral("global_settings"), QStringLiteral("1 = 1"));
    // Accepted at this point because the setter changes only the pending row; the refusal comes
    // when closing tries to write it.
    QVERIFY(f.rules.other().set_text("nev1", QStringLiteral("Új név")));
    f.rules.close();
    QCOMPARE(f.boxes.boxes.size(), size_t(1));
    QVERIFY(f.boxes.boxes[0].text.startsWith(QStringLiteral("Hiba történt a rekord mentésekor.")));
    QVERIFY(f.scalar("SELECT nev1 FROM global_settings WHERE zub = 0").is_null());
    QCOMPARE(services::globals().sregnev1, QStringLiteral("Új név"));   // put into force all the same
    // The failed save does not stop the closing: the aliases are released as after a successful
    // one.
    QVERIFY(f.session.aliases().empty());
}

QTEST_MAIN(test_beallitasok_rules)
#include "test_beallitasok_rules.moc"
