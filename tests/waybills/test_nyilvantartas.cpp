/*
 * Drives the rules object behind a waybill register without a form, mostly against a real
 * database, and checks what it would show: the list, the detail boxes, the buttons, the messages
 * and the pages. A typical test fills a fixture with shipments, sets the access level if it
 * matters, builds the rules on the fixture's workstation, calls open and then compares. Rows have
 * to be stored before open, because the list is a snapshot that later changes reach only through a
 * reload. Moving to another row takes two calls, select_pickup and then row_changed, and a page's
 * content follows active_page in the same way. Message boxes are caught by a recorder that is
 * created before the call expected to show them.
 */
#include "register_fixture.h"
#include "services/ogeocode.h"
#include "support/http_fixture.h"
#include "support/scripted_messages.h"
#include "waybills/nyilvantartas_sql_rules.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

using core::Value;
using register_test::at;
using register_test::columns;
using register_test::fixture;
using waybills::nyilvantartas_sql_rules;
using icon = platform::messages::icon;
using view = nyilvantartas_sql_rules::view;
using page = nyilvantartas_sql_rules::page;

namespace {

// Asks for the buttons in the order of button_names, the same order all_buttons_but uses, so the
// two lists can be compared whole. A failed comparison then names the first button that differs.
QStringList enabled_buttons(const nyilvantartas_sql_rules &r)
{
    QStringList out;
    for (const QString &b : nyilvantartas_sql_rules::button_names())
        if (r.enabled(b))
            out << b;
    return out;
}

// Builds the expected list from the complete set of names, so a test states only the buttons that
// are off. An empty argument gives every button. A name in the argument that is not a button
// removes nothing, so a misspelling shows up as a failed comparison.
QStringList all_buttons_but(std::initializer_list<const char *> off)
{
    QStringList out;
    for (const QString &b : nyilvantartas_sql_rules::button_names())
        if (std::none_of(off.begin(), off.end(), [&](const char *o) { return b == QLatin1String(o); }))
            out << b;
    return out;
}

// Reduces the recorded boxes to their texts in the order they were recorded, so one comparison
// checks the wording, the order and the number of boxes. Icons and titles are left to the tests
// that care about them.
QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.text;
    return out;
}

// A list cursor of the three columns the colours read.
std::unique_ptr<core::Cursor> colour_rows(const std::vector<std::vector<Value>> &rows)
{
    // A real cursor with a hand-made schema lets the colour rules run without a database. The
    // values of each row must come in the schema's order: arrival, packages, weighed count.
    auto c = std::make_unique<core::Cursor>(
        QStringLiteral("cpickups"),
        core::Schema({{QStringLiteral("arrival_scan"), core::type::T}, {QStringLiteral("shipment_packs"), core::type::I},
                      {QStringLiteral("shipment_weight_measured_count"), core::type::I}}));
    c->load(rows);
    return c;
}

QByteArray png()
{
    // A small but genuine PNG, made in memory for the map test to serve as the static map image.
    QImage img(36, 28, QImage::Format_RGB32);
    // The pixels of a new QImage are uninitialised, so the fill gives the encoder defined data.
    img.fill(Qt::green);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// The geocoder's answer for an address it cannot find: a well-formed reply that carries a status
// and no result element.
const QByteArray no_result = "<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>";

} // namespace

// Each private slot is one test for Qt Test, and a slot with the suffix _data fills the table of
// rows for the slot of the same name. The tests that need stored rows make a fixture of their own,
// while the database server and the service globals are shared by the whole run.
class test_nyilvantartas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test, so the cost of starting the database is paid
    // a single time. The counterpart below runs after the last test and lets the shared database
    // go.
    void initTestCase() { register_test::start_database(); }
    void cleanupTestCase() { register_test::shared_database().reset(); }

    // Without a number: the period from the previous to the next working day,
    // the newest shipment current, every button but the final delete below level 4.
    void the_period_list_opens_on_the_newest_shipment()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // The argument of at is a day of March 2024, with hour and minute after it. This row lies
        // on the first day of the expected period, 4 March.
        f.shipment("P1", {{"pickup_date", Value(at(4, 8))}});
        // Half past eleven at night on the last day must still be listed, so the period has to
        // reach to the end of 6 March and not stop at its midnight.
        const int newest = f.shipment("P2", {{"pickup_date", Value(at(6, 23, 30))}});
        f.shipment("OUT", {{"pickup_date", Value(at(7))}});
        // This row keeps the fixture's own pickup date, 5 March, which is inside the period. Only
        // the deleted_record flag keeps it off the list.
        f.shipment("GONE", {{"deleted_record", Value(true)}});
        test::scripted_messages msgs;
        nyilvantartas_sql_rules r(f.a.ca);
        // An empty value stands for opening without a typed number and leads to the period view.
        r.open(Value());
        QCOMPARE(r.current_view(), view::period);
        // The period runs from Monday 4 March to Wednesday 6 March, the working days on either
        // side of Tuesday 5 March 2024.
        QCOMPARE(r.from(), QDate(2024, 3, 4));
        QCOMPARE(r.until(), QDate(2024, 3, 6));
        QCOMPARE(fixture::numbers(r.list()), (QStringList{"P1", "P2"}));
        QCOMPARE(r.current_pickup_id(), newest);
        QCOMPARE(r.fuvarlevelszam(), QString());
        // Two buttons are off for different reasons. cmdVeglegTorles depends on the level, while
        // cmdVVTorlese depends on the row, which here is not a final return; button_states takes
        // the two apart.
        QCOMPARE(enabled_buttons(r), all_buttons_but({"cmdVeglegTorles", "cmdVVTorlese"}));
        QVERIFY(msgs.boxes.empty());
    }

    // The number search: contains the text, case aside, "%", "_" and "\" only
    // themselves; at most 100 rows, the smallest pickup_id current; a number
    // found nowhere goes on among the deleted, then to the period list.
    void opening_with_a_number_data()
    {
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("messages");
        const QString go_on = QStringLiteral("Nincs találat, a keresés folytatódik a törölt fuvarlevelek között.");
        // The typed text has a blank on each side and capitals only, so the row needs both the
        // trimming and the comparison without letter case to find "XABC1" and "abc2".
        QTest::newRow("contains, letter case aside") << QStringList{"XABC1", "abc2", "DEF"} << QStringList{} << " ABC "
                                                     << QStringList{"XABC1", "abc2"} << int(view::number) << QStringList{};
        // In an SQL LIKE pattern an underscore matches any one character. Unescaped, "ABC_1" would
        // list "ABCX1" as well.
        QTest::newRow("underscore is itself") << QStringList{"ABC_1", "ABCX1"} << QStringList{} << "ABC_1" << QStringList{"ABC_1"}
                                              << int(view::number) << QStringList{};
        // An unescaped percent sign would match every number, so "ABC" is there to be wrongly
        // listed if the escaping is lost.
        QTest::newRow("percent alone") << QStringList{"10%OFF", "ABC"} << QStringList{} << "%" << QStringList{"10%OFF"}
                                       << int(view::number) << QStringList{};
        // In the source "A\\" is the two characters A and backslash. The backslash has to be taken
        // as text too, otherwise it could swallow the character after it in the pattern.
        QTest::newRow("backslash is itself") << QStringList{"A\\1", "A1"} << QStringList{} << "A\\" << QStringList{"A\\1"}
                                             << int(view::number) << QStringList{};
        // The deleted number equals the typed text and the live one merely contains it. One live
        // match is still enough to end the search before the deleted waybills are looked at.
        QTest::newRow("live ones only, deleted not searched")
            << QStringList{"W100"} << QStringList{"W10"} << "W10" << QStringList{"W100"} << int(view::number) << QStringList{};
        // Both searches fail here, so two messages come one after the other and the period list
        // with "P1" is shown in place of an empty list.
        QTest::newRow("found nowhere") << QStringList{"P1"} << QStringList{} << "NINCS" << QStringList{"P1"} << int(view::period)
                                       << QStringList{go_on, "A törölt rekordok között sincs találat!"};
    }
    void opening_with_a_number()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QStringList, live);
        QFETCH(QStringList, deleted);
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        QFETCH(int, shown);
        QFETCH(QStringList, messages);
        fixture f;
        // delete_for_good takes the id of a stored shipment, so each deleted number is first
        // created as a live one.
        for (const QString &n : deleted)
            f.delete_for_good(f.shipment(n));
        // Shipments are inserted one by one with growing ids, so the first inserted number that
        // should be listed is also the one with the smallest pickup_id. Zero means that none has
        // been met yet. For "found nowhere" this picks "P1", the only row of the period list.
        int first = 0;
        for (const QString &n : live) {
            const int id = f.shipment(n);
            if (!first && listed.contains(n))
                first = id;
        }
        test::scripted_messages msgs;
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value(typed));
        QCOMPARE(texts(msgs), messages);
        for (const auto &b : msgs.boxes) {
            QCOMPARE(b.i, icon::warning);
            QCOMPARE(b.title, QString());
        }
        // The view goes through the data table as an int, so both sides are compared as int.
        QCOMPARE(int(r.current_view()), shown);
        QCOMPARE(fixture::numbers(r.list()), listed);
        QCOMPARE(r.current_pickup_id(), first);
        // The remembered number is the trimmed one, "ABC" for " ABC ". It is empty once the search
        // has fallen back to the period list.
        QCOMPARE(r.fuvarlevelszam(), shown == int(view::number) ? typed.trimmed() : QString());
    }

    // The limit holds for the number search even when more rows match, and the user gets the first
    // part of the result instead of none.
    void the_number_search_lists_at_most_100_rows()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // The numbers run from M000 to M104, padded to three digits. All 105 contain the typed
        // "M", so five of them have to be cut off.
        for (int i = 0; i < 105; ++i)
            f.shipment(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')));
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value("M"));
        QCOMPARE(r.list()->count(), 100);
    }

    // A number deleted for good: its saved rows, who deleted it and when, and
    // only "Kilépés" and "Frissítés" at every level.
    void a_deleted_number_shows_the_saved_rows_data()
    {
        QTest::addColumn<int>("level");
        // Levels 3, 4 and 99 are included because higher levels unlock further buttons on a live
        // row. In the deleted view none of that may show through.
        for (int level : {1, 2, 3, 4, 99})
            QTest::addRow("level %d", level) << level;
    }
    void a_deleted_number_shows_the_saved_rows()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        fixture f;
        // The level is a shared global that the button states depend on, so it is set after the
        // fixture is made and before the rules open.
        services::globals().alk_jog = level;
        const int id = f.shipment("DEL7", {{"receiver", Value("Átvevő")}});
        // A live shipment that the search for "DEL7" does not match. It is what the period list
        // holds after the refresh at the end.
        f.shipment("OTHER");
        f.delete_for_good(id);
        // The time is read back from the stored row and not from the local clock, so the message
        // is compared with exactly what was saved, even when the minute turns during the test.
        const QDateTime deleted_at = f.scalar("SELECT insert_date FROM deleted_shipment_records").as_datetime();
        test::scripted_messages msgs;
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value("DEL7"));
        QCOMPARE(texts(msgs), (QStringList{"Nincs találat, a keresés folytatódik a törölt fuvarlevelek között.",
                                           "A rekordot törölte: Kiss Péter\nTörlés dátuma: " +
                                               deleted_at.toString(QStringLiteral("yyyy.MM.dd HH:mm"))}));
        // The first box announces that the search goes on among the deleted waybills. The second
        // one reports a result, hence the information icon where the unsuccessful search has a
        // warning.
        QCOMPARE(msgs.boxes[1].i, icon::information);
        QCOMPARE(msgs.boxes[1].title, QString());
        QCOMPARE(r.current_view(), view::deleted);
        QCOMPARE(fixture::numbers(r.list()), QStringList{"DEL7"});
        QCOMPARE(r.current_pickup_id(), id);
        // The detail boxes are filled from the saved copy as well, since the live row no longer
        // exists.
        QCOMPARE(r.detail().text("txtAtvevo"), QStringLiteral("Átvevő"));
        QCOMPARE(enabled_buttons(r), (QStringList{"cmdKilepes", "cmdFrissites"}));
        // "Frissítés" leaves the view for the period list.
        r.frissites();
        QCOMPARE(r.current_view(), view::period);
        QCOMPARE(fixture::numbers(r.list()), QStringList{"OTHER"});
        QVERIFY(enabled_buttons(r).contains(QStringLiteral("cmdAdatszerkesztes")));
    }

    void row_colours_data()
    {
        // The last two columns are the text colour and the background. In these rows the
        // background is white only when there is an arrival scan and the weighed count equals the
        // package count; each other combination gives blue.
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<Value>("packs");
        QTest::addColumn<Value>("weighed");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        const QColor black(0, 0, 0), white(255, 255, 255), blue(128, 128, 255);
        // Without an arrival the text is black here but white in the two other such rows, with 1
        // package and 0 weighed or with 2 and 2. The pair of 2 packages and 0 weighed is therefore
        // a case of its own.
        QTest::newRow("two packages, no arrival, none weighed") << false << Value(2) << Value(0) << black << blue;
        QTest::newRow("one package without arrival") << false << Value(1) << Value(0) << white << blue;
        QTest::newRow("arrived and every package weighed") << true << Value(2) << Value(2) << black << white;
        // With 2 of 3 packages weighed the arrival scan alone does not complete the shipment: the
        // text turns black but the background stays blue.
        QTest::newRow("arrived, a package not weighed") << true << Value(3) << Value(2) << black << blue;
        QTest::newRow("arrived single package not weighed") << true << Value(1) << Value(0) << black << blue;
        QTest::newRow("weighed without arrival scan") << false << Value(2) << Value(2) << white << blue;
        // Two nulls are read as 0 weighed of 0 packages. The counts are equal, so an arrived row
        // without counts looks complete.
        QTest::newRow("empty counts count as 0") << true << Value() << Value() << black << white;
        QTest::newRow("empty weighed count, one package arrived") << true << Value(1) << Value() << black << blue;
    }
    void row_colours()
    {
        QFETCH(bool, arrived);
        QFETCH(Value, packs);
        QFETCH(Value, weighed);
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        // A missing arrival is a null value in the cursor. An arrived row gets a scan on 5 March
        // at nine.
        auto c = colour_rows({{arrived ? Value(at(5, 9)) : Value(), packs, weighed}});
        // The direct way takes two steps, first the state of row 0 and then the colours of that
        // state. Both are static, so neither a rules object nor a database is needed.
        const auto look = nyilvantartas_sql_rules::look(nyilvantartas_sql_rules::arrival_state(*c, 0));
        QCOMPARE(look.foreground, text);
        QCOMPARE(look.background, background);
        // look_rule prepares a function from the cursor, which is then asked for a row of it. It
        // has to agree with the direct way in each case of the table, or the same row would be
        // coloured differently depending on the path.
        const auto cached = nyilvantartas_sql_rules::look_rule(*c)(*c, 0);
        QCOMPARE(cached.foreground, text);
        QCOMPARE(cached.background, background);
    }

    // The button states follow the row and the level.
    void button_states_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("enabled");
        // What remains at level 2 once the row is delivered or is a final return: leaving,
        // refreshing, finding the next match and opening the editor.
        const QStringList only_four{"cmdKilepes", "cmdFrissites", "cmdKovetkezo", "cmdAdatszerkesztes"};
        QTest::newRow("level 2, delivered") << 2 << "delivered" << only_four;
        QTest::newRow("level 2, final return") << 2 << "final" << only_four;
        QTest::newRow("level 2, plain") << 2 << "plain" << all_buttons_but({"cmdVeglegTorles", "cmdVVTorlese"});
        // Level 3 keeps the buttons on a final return and adds cmdVVTorlese, which needs such a
        // row: on the delivered row of the same level it is off.
        QTest::newRow("level 3, final return") << 3 << "final" << all_buttons_but({"cmdVeglegTorles"});
        QTest::newRow("level 3, delivered") << 3 << "delivered" << all_buttons_but({"cmdVeglegTorles", "cmdVVTorlese"});
        // Level 4 brings cmdVeglegTorles even on a delivered row. cmdVVTorlese stays off there,
        // because it follows the kind of row and not the level alone.
        QTest::newRow("level 4, delivered") << 4 << "delivered" << all_buttons_but({"cmdVVTorlese"});
        QTest::newRow("level 4, final return") << 4 << "final" << all_buttons_but({});
        QTest::newRow("level 1, plain") << 1 << "plain" << all_buttons_but({"cmdVeglegTorles", "cmdVVTorlese"});
    }
    void button_states()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(QString, row);
        QFETCH(QStringList, enabled);
        fixture f;
        services::globals().alk_jog = level;
        // The delivered row has both a receiver's name and a receiving time, and it has neither of
        // the other two rows' marks.
        const int delivered = f.shipment("D", {{"receiver", Value("Nagy Éva")}, {"receiver_date", Value(at(5, 9))}});
        const int final_return = f.shipment("F", {{"delivery_final_return", Value(true)}});
        // A receiver made of blanks does not count as a delivery. The plain row is expected to
        // keep the buttons that a delivered row loses at level 2, so the name has to be trimmed
        // before it is judged.
        const int plain = f.shipment("P", {{"receiver", Value("   ")}});
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        // Moving from a delivered row on gives the target row's states.
        QVERIFY(r.select_pickup(delivered));
        r.row_changed();
        // Turns the word from the data table into the id made in this run. An unknown word makes
        // at throw instead of testing a wrong row.
        const std::map<QString, int> rows = {{"delivered", delivered}, {"final", final_return}, {"plain", plain}};
        QVERIFY(r.select_pickup(rows.at(row)));
        r.row_changed();
        QCOMPARE(enabled_buttons(r), enabled);
    }

    // "Keresés:": the number equal, or the note or a party's name holding the
    // text, from the top in the list's present order; "Következő" from the row
    // after the current one, also after a reload.
    void searches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("next");
        // The search text is in small letters while the stored name begins with a capital. An
        // empty third column means that no further match follows.
        QTest::newRow("third party's name only") << "gamma" << "T" << "";
        // "A1" and "A2" are the only rows that keep the fixture's consignee, Béta Bt. They are not
        // neighbours in the list, so the next match has to skip the rows between them.
        QTest::newRow("consignee's name, two rows") << "BÉTA" << "A1" << "A2";
        // Letter case has to be ignored for Hungarian letters too: "Ő" and "Ü" must match "ő" and
        // "ü", which a folding of plain ASCII letters would miss.
        QTest::newRow("note, accented capitals") << "ŐRÜLT" << "N" << "";
        QTest::newRow("number equal, trailing blanks aside") << "A12 " << "A12" << "";
        // "12" is contained in "A12", but a number matches only when it is equal. Containing the
        // text counts for notes and names only.
        QTest::newRow("a part of a number is no match") << "12" << "" << "";
        QTest::newRow("shipper's name") << "delta" << "S" << "";
        QTest::newRow("the customer's name") << "KP BT" << "C" << "";
        QTest::newRow("empty text finds nothing") << "" << "" << "";
    }
    void searches()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, text);
        QFETCH(QString, found);
        QFETCH(QString, next);
        fixture f;
        // A second consignee whose name holds none of the searched texts. Rows given to it cannot
        // be found by the default consignee's name, so each search has a known set of matches.
        const int other = f.insert("consignee", {{"customer_id", Value(f.cash)}, {"name", Value("Más Kft.")}}, "consignee_id");
        std::map<QString, int> ids;
        ids["A1"] = f.shipment("A1");
        // The note is an empty string here and null in "A2", so the search passes over both kinds
        // of missing note.
        ids["T"] = f.shipment("T", {{"third_party_id", Value(f.third)}, {"consignee_id", Value(other)}, {"note", Value("")}});
        ids["A12"] = f.shipment("A12", {{"consignee_id", Value(other)}});
        ids["A2"] = f.shipment("A2", {{"note", Value()}});
        ids["N"] = f.shipment("N", {{"consignee_id", Value(other)}, {"note", Value("őrült sietős")}});
        ids["S"] = f.shipment("S", {{"consignee_id", Value(other)}, {"shipper_id", Value(f.shipper)}});
        ids["C"] = f.shipment("C", {{"consignee_id", Value(other)}, {"customer_id", Value(f.cash)}});
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        // A search without a match must leave the current row alone, so the row is remembered
        // beforehand.
        const int before = r.current_pickup_id();
        QCOMPARE(r.search(text), !found.isEmpty());
        QCOMPARE(r.search_status(), found.isEmpty() ? QStringLiteral("Nincs találat!") : QString());
        QCOMPARE(r.current_pickup_id(), found.isEmpty() ? before : ids[found]);
        // The next search is checked only from a found row; the cases without a match end here.
        if (found.isEmpty())
            return;
        // Found again after a reload, from the row after the current one.
        r.frissites();
        QCOMPARE(r.search_next(), !next.isEmpty());
        // When there is no further match the current row stays on the one already found. The
        // search ends at the bottom of the list and does not come round to the same row from the
        // top.
        QCOMPARE(r.current_pickup_id(), next.isEmpty() ? ids[found] : ids[next]);
        QCOMPARE(r.search_status(), next.isEmpty() ? QStringLiteral("Nincs találat!") : QString());
    }

    // Without an earlier search there is no text to go on with. The call returns false and leaves
    // the status empty, unlike a search that ran and reports "Nincs találat!".
    void next_does_nothing_before_a_search()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("A");
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        QVERIFY(!r.search_next());
        QCOMPARE(r.search_status(), QString());
    }

    // The search follows the order and the rows that the grid shows.
    void the_search_follows_the_shown_rows()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int first = f.shipment("A1");
        const int second = f.shipment("A2");
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        // The record numbers are taken in the list's own order, first "A1" and then "A2", before
        // the order is replaced below.
        const int recno_first = r.list()->visible_rows()[0], recno_second = r.list()->visible_rows()[1];
        // present_rows supplies the record numbers as the grid shows them. Here they are reversed,
        // as if the user had sorted the grid the other way.
        r.present_rows = [&] { return std::vector<int>{recno_second, recno_first}; };
        // Both shipments have the consignee Béta Bt., so both match and the shown order alone
        // decides which comes first. In the list's own order the result would be "A1".
        QVERIFY(r.search(QStringLiteral("béta")));
        QCOMPARE(r.current_pickup_id(), second);
        QVERIFY(r.search_next());
        QCOMPARE(r.current_pickup_id(), first);
        r.present_rows = [&] { return std::vector<int>{recno_first}; };
        // "A2" is still in the list and equals the text, but the grid no longer shows it. A match
        // on a hidden row would move the user to something invisible.
        QVERIFY(r.search(QStringLiteral("A2")) == false);
    }

    // The number box: the waybill part of a package identifier, no deleted
    // waybills, the deleted-waybill view left.
    void the_number_box_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("messages");
        // The text from the underscore on is dropped, so "ABC123_2" becomes "ABC123" both in the
        // box and in the search.
        QTest::newRow("package identifier") << "ABC123_2" << "ABC123" << QStringList{"ABC123"} << QStringList{};
        QTest::newRow("contains") << "BC1" << "BC1" << QStringList{"ABC123"} << QStringList{};
        // Unlike opening with a number, the box does not fall back to the period list. It leaves
        // an empty list in the number view and one message.
        QTest::newRow("nothing found") << "ZZZ" << "ZZZ" << QStringList{} << QStringList{"A keresésnek üres lett az eredménye!"};
        QTest::newRow("deleted ones are not searched") << "DEL1" << "DEL1" << QStringList{}
                                                       << QStringList{"A keresésnek üres lett az eredménye!"};
    }
    void the_number_box()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, messages);
        fixture f;
        f.shipment("ABC123");
        f.shipment("OTHER");
        // Gives the test a number that exists only among the deleted waybills, so that opening
        // with it lands in the deleted view.
        f.delete_for_good(f.shipment("DEL1"));
        test::scripted_messages msgs;
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value("DEL1"));
        QCOMPARE(r.current_view(), view::deleted);
        // Opening in the deleted view has already shown messages of its own. They are dropped so
        // that the comparison sees only those of the number box.
        msgs.clear();
        // The return value is the text that the box should show afterwards, which may be shorter
        // than what was typed.
        QCOMPARE(r.number_entered(typed), box);
        QCOMPARE(texts(msgs), messages);
        QCOMPARE(r.current_view(), view::number);
        QCOMPARE(fixture::numbers(r.list()), listed);
        // Either the session has no cursor named cpickups or the workstation's class counts it as
        // opened. The change of view must not leave one behind that nobody owns.
        QVERIFY(!f.a.session.find(QStringLiteral("cpickups")) || f.a.ca.pickups_opened());
        // The editor button is off in the deleted view, so its return shows that the limits of
        // that view were lifted, even when the new list is empty.
        QVERIFY(enabled_buttons(r).contains(QStringLiteral("cmdAdatszerkesztes")));
    }

    // A NUL would end the search text there: the box says so and lists nothing new.
    void a_number_with_a_nul_is_not_searched()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("A");
        f.shipment("B");
        test::scripted_messages msgs;
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        const int listed = r.list()->count();
        msgs.clear();
        // The character is joined on as a QChar because a C string would end at it. The returned
        // text has lost the NUL and keeps the "x".
        QCOMPARE(r.number_entered(QChar(0) + QStringLiteral("x")), QStringLiteral("x"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY2(msgs.boxes[0].text.contains(QStringLiteral("Fuvarlevélszám mező szövegében NUL")), qPrintable(msgs.boxes[0].text));
        // The view and the row count are as they were after open, so the refusal came before
        // anything was loaded.
        QCOMPARE(r.current_view(), view::period);
        QCOMPARE(r.list()->count(), listed);
    }

    // No waybill number is longer than the column: told so, nothing searched.
    void a_number_longer_than_the_column_is_not_searched()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("A");
        test::scripted_messages msgs;
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        // One character more than the limit of 20 that the message names.
        const QString typed = QString(21, u'A');
        // The package part is cut off before the length is judged: the typed text has 23
        // characters, while the message counts 21.
        QCOMPARE(r.number_entered(typed + QStringLiteral("_3")), typed);
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("A(z) Fuvarlevélszám mező legfeljebb 20 karakter lehet (most 21)!")});
        QCOMPARE(r.current_view(), view::period);
        QCOMPARE(r.list()->count(), 1);
    }

    // Leaving the box empty must not start a search. Every number contains the empty text, so
    // searching for it would replace the period list with an arbitrary set of waybills.
    void an_empty_number_box_does_nothing()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("A");
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        QCOMPARE(r.number_entered(QString()), QString());
        QCOMPARE(r.current_view(), view::period);
        QCOMPARE(r.list()->count(), 1);
    }

    // The list is a snapshot: an arrival scan stored on another workstation
    // shows after "Frissítés", with the same shipment current.
    void an_arrival_elsewhere_shows_after_the_refresh()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.shipment("W1");
        f.shipment("W2");
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        QVERIFY(r.select_pickup(id));
        // The list is asked for again at every call, so after the reload the state comes from the
        // current list and its current row, not from a pointer kept from before.
        auto state = [&] { return nyilvantartas_sql_rules::arrival_state(*r.list(), r.list()->recno()); };
        QCOMPARE(state(), nyilvantartas_sql_rules::arrival::not_arrived);
        // A second connection to the same database plays the other workstation; the rules under
        // test are not told about its update.
        register_test::workstation b(f.db.connect());
        // The fixture's shipment has one package. With an arrival scan and a weighed count of 1
        // the stored row is complete, which the state shows only after the reload.
        b.conn->execute(QStringLiteral("UPDATE pickup SET arrival_scan = ?, shipment_weight_measured_count = 1 WHERE pickup_id = ?"),
                        {Value(at(5, 10)), Value(id)});
        QCOMPARE(state(), nyilvantartas_sql_rules::arrival::not_arrived);
        r.frissites();
        QCOMPARE(r.current_pickup_id(), id);
        QCOMPARE(state(), nyilvantartas_sql_rules::arrival::complete);
    }

    // "Frissítés" with the boxes' period, the active flag and the exchange-only
    // restriction, none of which loads anything before it.
    void the_refresh_takes_the_filters()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int plain = f.shipment("P");
        const int exchange = f.shipment("X", {{"delivery_replacement_shipment", Value(true)}});
        // 8 March is outside the opening period of 4 to 6 March, so this row can appear only after
        // the end date has been moved and the list reloaded.
        const int later = f.shipment("L", {{"pickup_date", Value(at(8))}, {"delivery_replacement_shipment", Value(true)}});
        f.shipment("DELETED", {{"deleted_record", Value(true)}});
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        QVERIFY(r.select_pickup(plain));
        r.replacements_only = true;
        r.active_only = false;
        QVERIFY(r.set_until(QDate(2024, 3, 8)));
        // The filters have all been changed by now, yet the list still holds the rows loaded by
        // open: "L" is missing and "P", which is no exchange, is still there.
        QCOMPARE(fixture::numbers(r.list()), (QStringList{"P", "X"}));

        r.frissites();
        QVERIFY(r.restricted());
        // "P" is not an exchange shipment and has dropped out, so the remembered row cannot be
        // restored. The first row of the new list, "X", becomes current, not the newest as after
        // open.
        QCOMPARE(r.current_pickup_id(), exchange);
        QVERIFY(r.select_pickup(later));
        // Selecting a shipment that the list does not hold reports false instead of moving
        // somewhere else.
        QVERIFY(!r.select_pickup(plain));
        // "L" is the last row of the restricted list, and 0 is the answer when nothing follows the
        // current row.
        QCOMPARE(r.following_pickup_id(), 0);
        // The remembered shipment stays current when the new list holds it.
        r.replacements_only = false;
        r.frissites();
        QVERIFY(!r.restricted());
        QCOMPARE(r.current_pickup_id(), later);
        // With active_only off the flagged row is listed as well. The order is that of insertion
        // and not of the pickup date: "L" of 8 March comes before "DELETED", which has the
        // fixture's 5 March.
        QCOMPARE(fixture::numbers(r.list()), (QStringList{"P", "X", "L", "DELETED"}));
        // A shipment that left the period is no longer current.
        QVERIFY(r.set_until(QDate(2024, 3, 6)));
        r.frissites();
        // The end date is back on 6 March, so "L" is out of the period and the first row takes its
        // place again.
        QCOMPARE(r.current_pickup_id(), plain);
    }

    // Each setter checks its date against the other end. With the period 4 to 6 March, a start on
    // the 7th and an end on the 3rd are refused and leave both dates as they were.
    void the_period_cannot_cross()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        QVERIFY(!r.set_from(QDate(2024, 3, 7)));
        QVERIFY(!r.set_until(QDate(2024, 3, 3)));
        QCOMPARE(r.from(), QDate(2024, 3, 4));
        QCOMPARE(r.until(), QDate(2024, 3, 6));
        // Equal ends are allowed, so a period of a single day can be set.
        QVERIFY(r.set_from(QDate(2024, 3, 6)));
        QVERIFY(r.set_until(QDate(2024, 3, 6)));
    }

    // Page 1: the sender is the separate shipper when there is one, else the
    // customer, with the shipment's or the address book's contact person.
    void the_sender_block_data()
    {
        QTest::addColumn<bool>("own_shipper");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("shipper_contact");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("person");
        QTest::newRow("customer, shipment's contact") << false << "Szállítmány Ügyintéző" << "" << "Alfa Kft." << "Budapest"
                                                      << "Szállítmány Ügyintéző";
        // With no contact on the shipment the customer's own contact person is shown, so the box
        // does not stay empty.
        QTest::newRow("customer, its own contact") << false << "" << "" << "Alfa Kft." << "Budapest" << "Alfa Ügyintéző";
        // Once there is a separate shipper, the shipment's contact belongs to the customer and is
        // passed over. The shipper's contact from the shipment is taken instead.
        QTest::newRow("shipper, its contact") << true << "Szállítmány Ügyintéző" << "Helyszíni" << "Delta Raktár" << "Budaörs"
                                              << "Helyszíni";
        // Without a shipper's contact the address book's person is used, even though the shipment
        // has a contact for the customer. Name, city and person thus stay with the same party.
        QTest::newRow("shipper, address book's contact") << true << "Szállítmány Ügyintéző" << "" << "Delta Raktár" << "Budaörs"
                                                         << "Raktáros";
    }
    void the_sender_block()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, own_shipper);
        QFETCH(QString, contact);
        QFETCH(QString, shipper_contact);
        QFETCH(QString, name);
        QFETCH(QString, city);
        QFETCH(QString, person);
        fixture f;
        // A null shipper_id means that the customer is the sender; an id makes the shipper the
        // sender.
        f.shipment("S", {{"shipper_id", own_shipper ? Value(f.shipper) : Value()},
                         {"contact", Value(contact)},
                         {"shipper_contact", Value(shipper_contact)}});
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        const auto &d = r.detail();
        QCOMPARE(d.text("txtFeladoNev"), name);
        QCOMPARE(d.text("txtFeladoVaros"), city);
        QCOMPARE(d.text("txtFeladoUgyintezo"), person);
        // The list's "Feladó neve" stays the customer's.
        QCOMPARE(r.list()->get(QStringLiteral("customer_name")).to_text(), QStringLiteral("Alfa Kft."));
    }

    // Covers the formatting of the detail boxes with one densely filled shipment: rounding, nulls,
    // ticks, tooltips and dates. The second half lowers the level and checks what is then
    // withheld.
    void page_one_and_the_detail_boxes()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.shipment("K1", {{"shipment_type_id", Value(3)},
                                         {"pallet_eur", Value(2)},
                                         {"service_id", Value(2)},
                                         {"shipment_weight", Value(*core::Decimal::parse("12.345"))},
                                         {"shipment_weight_measured", Value(*core::Decimal::parse("12.96"))},
                                         {"shipment_value", Value(*core::Decimal::parse("15000.40"))},
                                         {"transportation_cost", Value()},
                                         {"expense_incuring_consignee", Value(true)},
                                         {"consignee_invoice_1", Value("Béta Bt.")},
                                         {"consignee_invoice_2", Value("9021 Győr, Híd utca 3.")},
                                         {"delivery_email_notification", Value(true)},
                                         {"invoice_header_id", Value(77)},
                                         {"third_party_id", Value(f.third)},
                                         {"prepared_for_delivery", Value(at(5, 14, 5))},
                                         {"receiver_date", Value(at(6, 9, 30))},
                                         {"expense_incuring_partner_id", Value()}});
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        const auto &d = r.detail();
        QCOMPARE(d.pallet_caption, QStringLiteral("Raklapos (2,)"));
        // Shipment type 3 ticks this option, and service 2 ticks the second service and not the
        // third.
        QVERIFY(d.ticked("optRaklapos"));
        QVERIFY(d.ticked("optSzolg2") && !d.ticked("optSzolg3"));
        // Weights are shown with one decimal and a decimal comma. 12.345 becomes "12,3", and 12.96
        // below rounds up to "13,0" with its zero kept.
        QCOMPARE(d.text("txtSuly"), QStringLiteral("12,3"));
        QCOMPARE(d.text("txtSulyMert"), QStringLiteral("13,0"));
        // The value of the goods is shown in whole units, so 15000.40 loses its fraction.
        QCOMPARE(d.text("txtAruertek"), QStringLiteral("15000"));
        // A null amount is shown as "0" and not as an empty box. An empty box is what a hidden fee
        // looks like further down.
        QCOMPARE(d.text("txtFuvardij"), QStringLiteral("0"));
        QCOMPARE(d.text("txtMeretX"), QStringLiteral("0"));
        QCOMPARE(d.text("txtSzamlazasi2"), QStringLiteral("9021 Győr, Híd utca 3."));
        QVERIFY(d.ticked("chkKvCimzett"));
        QVERIFY(d.ticked("chkSzamlazva"));
        // The tick stands for the presence of an invoice header id, and the tooltip gives that id.
        // The e-mail tick is explained in the same way by the consignee's address.
        QCOMPARE(d.tooltips.at("chkSzamlazva"), QStringLiteral("77"));
        QCOMPARE(d.tooltips.at("chkEmail"), QStringLiteral("beta@example.hu"));
        QCOMPARE(d.text("txtHarmadikNev"), QStringLiteral("Gamma Zrt."));
        // The handover is shown with hours and minutes, whereas the receiving date below drops its
        // time of 9:30.
        QCOMPARE(d.text("txtAtadva"), QStringLiteral("2024.03.05 14:05"));
        QCOMPARE(d.text("txtAtvetelDatuma"), QStringLiteral("2024.03.06"));
        QCOMPARE(d.text("txtFelvetelDatuma"), QStringLiteral("2024.03.05"));
        // The ids line is put together from this run's ids. The missing cost-bearing partner is
        // shown as 0.
        QCOMPARE(d.ids, QStringLiteral("id: %1, ügyfél id: %2, költségviselő id: 0").arg(id).arg(f.bank));
        QVERIFY(d.fee_shown);

        // Level 1 sees the fee's caption without a value; a service beyond the four shows none.
        services::globals().alk_jog = 1;
        // The row is changed on the server behind the open list, so the refresh below is needed
        // before the boxes can show it. Service 9 has no option of its own.
        f.set(id, "service_id", Value(9));
        // A real amount is stored so that the empty text below can only come from the level, since
        // a null amount would have shown "0".
        f.set(id, "transportation_cost", Value(1200));
        r.frissites();
        QVERIFY(!r.detail().fee_shown);
        QCOMPARE(r.detail().text("txtFuvardij"), QString());
        for (int i = 1; i <= 4; ++i)
            QVERIFY(!r.detail().ticked(QStringLiteral("optSzolg%1").arg(i)));
    }

    // Page 3, the history text: labels right-aligned to column 42, values from 44.
    void the_history_text_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // The label is decoded from UTF-8 before it is padded, so an accented letter counts as one
        // column. "Mért súly:" has 10 characters and gets 32 blanks in front. A line without a
        // value ends at its colon, with no trailing blank.
        auto line = [](const char *label, const QString &value = {}) {
            QString l = QString::fromUtf8(label).rightJustified(42, u' ');
            return value.isEmpty() ? l : l + u' ' + value;
        };
        // Items of a list have no label. The 43 blanks put them in column 44, right under the
        // values of the labelled lines.
        auto item = [](const QString &t) { return QString(43, u' ') + t; };
        const QStringList head{line("A küldemény fuvarlevélszáma:", "H1"), line("Rekord létrehozásának időpontja:", "2024.03.05 08:15"),
                               line("Küldeményfelvétel dátuma:", "2024.03.05")};
        // Steps that have not happened yet keep their label and have no value, so the reader sees
        // the whole course of the shipment from the start.
        QTest::newRow("one package, not arrived")
            << "single"
            << (head + QStringList{line("Csomagok száma:", "1"), line("Központba érkezés időpontja:"), line("Mért súly:"),
                                   line("Tervezett kiszállítás dátuma:", "2024.03.06"), line("Futárnak átadás időpontja:"),
                                   line("Ügyfélnek kézbesítve:")})
                   .join("\r\n");
        // The null package count is printed as 0, yet the packages themselves are listed, with
        // headings in the plural. Weights are padded with zeros to two decimals, so 12.5 appears
        // as "00012,50".
        QTest::newRow("empty package count")
            << "packages"
            << (head + QStringList{line("Csomagok száma:", "0"), line("Csomagok központba érkezésének időpontjai:"),
                                   item("001.: 2024.03.05 09:01"), item("003.: 2024.03.05 09:03"), line("Mért súlyok:"),
                                   item("001.: 00012,50 Kg"), item("003.: 00000,75 Kg"),
                                   line("Tervezett kiszállítás dátuma:", "2024.03.06"), line("Futárnak átadás időpontja:"),
                                   line("Ügyfélnek kézbesítve:")})
                   .join("\r\n");
        // An exchange adds its two lines before the planned delivery, and the exceptions come
        // before the delivery itself. The time is printed for the exchange's receipt, while the
        // courier's request and the handover show the day only.
        QTest::newRow("delivered exchange with exceptions")
            << "full"
            << (head + QStringList{line("Csomagok száma:", "1"), line("Központba érkezés időpontja:", "2024.03.05 09:00"),
                                   line("Mért súly:", "2,40 Kg"),
                                   line("Cserecsomag megbízó által átvéve:", "2024.03.07 11:00 Megbízó Béla"),
                                   line("Cserecsomag visszaküldéshez futár kérése:", "2024.03.07"),
                                   line("Tervezett kiszállítás dátuma:", "2024.03.06"),
                                   line("Futárnak átadás időpontja:", "2024.03.06"), line("Kivételek:"),
                                   item("2024.03.06 08:00: Q1 (nem volt otthon)"), item("2024.03.06 12:00: Q2"),
                                   line("Ügyfélnek kézbesítve:", "2024.03.06 16:00 Nagy Éva")})
                   .join("\r\n");
    }
    void the_history_text()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        fixture f;
        const int id = f.shipment("H1", {{"insert_date", Value(at(5, 8, 15))}});
        if (kind == u"packages") {
            f.set(id, "shipment_packs", Value());
            // Package 3 is stored before package 1, so the expected order 001, 003 shows that the
            // text sorts by number and not by insertion.
            f.insert("package", {{"pickup_id", Value(id)}, {"number", Value(3)}, {"last_scan_type", Value(3)},
                                 {"last_scan_date", Value(at(5, 9, 3))}, {"weight", Value(*core::Decimal::parse("0.75"))}},
                     "package_id");
            f.insert("package", {{"pickup_id", Value(id)}, {"number", Value(1)}, {"last_scan_type", Value(3)},
                                 {"last_scan_date", Value(at(5, 9, 1))}, {"weight", Value(*core::Decimal::parse("12.5"))}},
                     "package_id");
            // This package has a last scan of another type and no weight, and the expected text
            // lists it in neither block. The numbers therefore jump from 001 to 003.
            f.insert("package", {{"pickup_id", Value(id)}, {"number", Value(2)}, {"last_scan_type", Value(1)}}, "package_id");
        } else if (kind == u"full") {
            f.set(id, "arrival_scan", Value(at(5, 9)));
            f.set(id, "shipment_weight_measured", Value(*core::Decimal::parse("2.4")));
            f.set(id, "delivery_replacement_shipment", Value(true));
            // The stored name ends in a blank, which the expected text no longer has.
            f.set(id, "delivery_replacement_receiver", Value("Megbízó Béla "));
            f.set(id, "delivery_replacement_receiver_date", Value(at(7, 11)));
            f.set(id, "delivery_replacement_reverse_shipment_date", Value(at(7, 15)));
            f.set(id, "prepared_for_delivery", Value(at(6, 7, 30)));
            f.set(id, "receiver", Value("Nagy Éva"));
            f.set(id, "receiver_date", Value(at(6, 16)));
            // The codes are removed first so that the insert below cannot collide with rows
            // already in the code table.
            f.db.conn().execute(QStringLiteral("DELETE FROM exception_code WHERE exception_code IN ('Q1', 'Q2')"));
            // The description of Q1 differs from the exception's note in its first letter. The
            // expected "nem volt otthon" in small letters therefore comes from the note, and Q2,
            // whose note is empty, is listed without any description.
            f.db.conn().execute(QStringLiteral("INSERT INTO exception_code (exception_code, description) VALUES ('Q1', 'Nem volt otthon'), ('Q2', 'Végleg vissza')"));
            // The later exception is stored first, while the expected text has them by time: 8:00
            // before 12:00.
            f.insert("exception", {{"pickup_id", Value(id)}, {"exception_code", Value("Q2")}, {"exception_date", Value(at(6, 12))},
                                   {"notes", Value("")}},
                     "exception_id");
            f.insert("exception", {{"pickup_id", Value(id)}, {"exception_code", Value("Q1")}, {"exception_date", Value(at(6, 8))},
                                   {"notes", Value("nem volt otthon")}},
                     "exception_id");
            f.set(id, "exception_last", Value(at(6, 12)));
        }
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        // The page has to be made active before the row change, which builds the content for the
        // active page.
        r.active_page = page::csomagtortenet;
        r.row_changed();
        QCOMPARE(r.history(), expected);
        // The page's own cursors are closed again.
        QVERIFY(!f.a.session.used(QStringLiteral("cpackage")));
        QVERIFY(!f.a.session.used(QStringLiteral("cException")));
    }

    // Page 4 shows nothing without an invoice and every line of a consolidated one.
    void the_invoice_page()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // The header is stored first because the shipment and the invoice lines below refer to its
        // id.
        const int invoice = f.insert("invoice_header", {{"invoice_header_id", Value(501)}, {"tracking_number", Value("I1")}},
                                     "invoice_header_id");
        const int invoiced = f.shipment("I1", {{"invoice_header_id", Value(invoice)}, {"invoice_is_consolidated", Value(true)}});
        // This shipment appears on a line of the consolidated invoice but has no header id of its
        // own, and that id is what decides whether the page shows anything.
        const int other = f.shipment("I2");
        // "I9" has no shipment in this test. Its line must be listed all the same, because a
        // consolidated invoice is shown whole and not only for the current waybill.
        for (const char *n : {"I1", "I2", "I9"})
            f.insert("invoice_detail", {{"invoice_header_id", Value(invoice)}, {"tracking_number", Value(n)}, {"name", Value("Fuvardíj")}},
                     "invoice_detail_id");
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        r.active_page = page::szamlatortenet;
        QVERIFY(r.select_pickup(invoiced));
        r.row_changed();
        QCOMPARE(fixture::numbers(r.page_cursor(page::szamlatortenet)), (QStringList{"I1", "I2", "I9"}));
        QVERIFY(r.select_pickup(other));
        r.row_changed();
        // The cursor of the previous row has to be gone. Were it kept, the lines of "I1" would
        // stand under "I2".
        QVERIFY(!r.page_cursor(page::szamlatortenet));
    }

    // Page 5: every event with its partners by outer joins; page 6: the notices, latest first.
    void the_event_and_notice_pages()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.shipment("E1");
        const int package = f.insert("package", {{"pickup_id", Value(id)}, {"number", Value(1)}}, "package_id");
        // The first event has all its partners: a package, a courier and a user.
        f.insert("package_history", {{"pickup_id", Value(id)}, {"package_id", Value(package)}, {"scan_type", Value(3)},
                                     {"scan_date", Value(at(5, 9))}, {"insert_date", Value(at(5, 9))}, {"courier_id", Value(11)},
                                     {"user_id", Value(f.user)}, {"depot_group", Value("BP")}},
                 "id");
        // The second event names an exception and a courier that find no partner, and it has no
        // package or user at all. An inner join to any of these would drop the event from the
        // page.
        f.insert("package_history", {{"pickup_id", Value(id)}, {"scan_type", Value(17)}, {"scan_date", Value(at(5, 12))},
                                     {"insert_date", Value(at(5, 12))}, {"exception_id", Value(999)}, {"courier_id", Value(99)}},
                 "id");
        f.insert("notification_log", {{"pickup_id", Value(id)}, {"notification_type", Value(2)}, {"sms_text", Value("régi")},
                                      {"insert_date", Value(at(5, 8))}},
                 "id");
        f.insert("notification_log", {{"pickup_id", Value(id)}, {"notification_type", Value(1)}, {"email_subject", Value("új")},
                                      {"insert_date", Value(at(5, 11))}},
                 "id");
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        r.active_page = page::esemenyek;
        r.row_changed();
        core::Cursor *events = r.page_cursor(page::esemenyek);
        QVERIFY(events);
        QCOMPARE(events->count(), 2);
        // Translates a position on the page into the cursor's record number, then looks the column
        // up by name.
        auto get = [&](int row, const char *col) { return events->value(events->visible_rows()[size_t(row)], events->column_index(col)); };
        QCOMPARE(get(0, "description").to_text(), QStringLiteral("Depóba érkezett"));
        QCOMPARE(get(0, "number").to_int(), 1);
        QCOMPARE(get(0, "courier_name").to_text(), QStringLiteral("Anna"));
        QCOMPARE(get(0, "user_name").to_text(), QStringLiteral("Kiss Péter"));
        QCOMPARE(get(1, "tracking_number").to_text(), QStringLiteral("E1"));
        QCOMPARE(get(1, "description").to_text(), QStringLiteral("Feladó ügyfél cserélve"));
        // The partner's columns are null when the partner is missing, while the event's own data
        // and the waybill number are still there.
        QVERIFY(get(1, "number").is_null());
        QVERIFY(get(1, "courier_name").is_null());
        QVERIFY(get(1, "exception_code").is_null());
        QVERIFY(get(1, "user_name").is_null());
        // Each column that the event grid declares must exist in the loaded cursor. The field's
        // name is the failure message, so a missing one is identified at once.
        for (const auto &c : nyilvantartas_sql_rules::event_columns())
            QVERIFY2(events->schema().index_of(QString::fromLatin1(c.field)) >= 0, c.field);

        r.active_page = page::ertesitesek;
        r.row_changed();
        core::Cursor *notices = r.page_cursor(page::ertesitesek);
        QVERIFY(notices);
        QCOMPARE(notices->count(), 2);
        // The older notice was stored first, so the new one can be on top only through sorting by
        // time in descending order.
        QCOMPARE(notices->value(notices->visible_rows()[0], notices->column_index("email_subject")).to_text(), QStringLiteral("új"));
        QVERIFY(notices->schema().index_of(QStringLiteral("smtp_log")) >= 0);
    }

    // Page 7 on the loopback map service: a sender that cannot be geocoded
    // keeps the placeholder; the consignee is geocoded all the same.
    void the_map_page()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        f.shipment("M1");
        test::http_fixture server;
        // The general answer for geocoding. The rule after it takes over for requests that contain
        // "Budapest", which is true of the sender's address but not of the consignee's in Győr.
        server.serve("/maps/api/geocode/xml", {200, "text/xml; charset=UTF-8", test::http_fixture::fixture("services/geocode_one.xml")});
        server.serve_when("/maps/api/geocode/xml", QStringLiteral("Budapest"), {200, "text/xml", no_result});
        server.serve("/maps/api/staticmap", {200, "image/png", png()});
        server.serve("/maps/api/distancematrix/xml",
                     {200, "text/xml; charset=UTF-8", test::http_fixture::fixture("services/distance_ok.xml")});
        // The geocoder is one shared object, so pointing it at the loopback server affects
        // whatever uses it afterwards. The last two lines of the test take the addresses back.
        services::geocoding_class &g = services::ogeocode();
        g.set_service_base(server.base_url());
        g.set_image_base(server.base_url());
        g.timeout_ms = 10000;
        // Pictures of an earlier run may still be in the temporary folder. They are removed so
        // that the existence checks below prove that this run wrote them.
        QFile::remove(nyilvantartas_sql_rules::map_file("felado.png"));
        QFile::remove(nyilvantartas_sql_rules::map_file("cimzett.png"));

        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        r.active_page = page::terkep;
        r.row_changed();
        const auto &m = r.map();
        // The tooltip keeps the address as stored, with its "ő", while the text below it has a
        // plain "o" and stays there because no geocoded address replaces it.
        QCOMPARE(m.sender_tooltip, QStringLiteral("1111 Budapest, Fő utca 1."));
        QCOMPARE(m.sender, QStringLiteral("1111 Budapest, Fo utca 1."));
        QCOMPARE(m.sender_coordinates, QString());
        QCOMPARE(m.sender_picture, QString());
        QCOMPARE(m.consignee_tooltip, QStringLiteral("9021 Győr, Híd utca 3."));
        // The served answer is the same for any address it is given for, so the Győr consignee
        // receives a Budapest address. What matters is that the geocoder's text replaces the typed
        // one.
        QCOMPARE(m.consignee, QStringLiteral("Budapest, Fő u. 1, 1011 Magyarország"));
        QCOMPARE(m.consignee_coordinates, QStringLiteral("47.5025730, 19.0389290"));
        QCOMPARE(m.consignee_picture, nyilvantartas_sql_rules::map_file("cimzett.png"));
        QVERIFY(QFile::exists(m.consignee_picture));
        // With no coordinates for the sender there is nothing to measure from, and the distance is
        // shown as zero.
        QCOMPARE(m.straight_distance, QStringLiteral("0 km"));
        QCOMPARE(g.cim, m.sender_tooltip);

        r.lekerdez();
        QVERIFY(!r.map().road_distance.isEmpty());
        QVERIFY(!r.map().time.isEmpty());
        // The last request still asks for Győr, so the road distance is calculated with the
        // consignee's stored address and not with the geocoder's text shown on the page.
        QVERIFY(server.requests().back().value(QStringLiteral("destinations")).contains(QStringLiteral("Győr")));

        // The double click geocodes the corrected text; its map goes to the temporary folder too.
        r.geocode_sender_again(QStringLiteral("  Győr, Híd utca 3. "));
        // The picture is fetched after the coordinates are known, which makes it the last request.
        QCOMPARE(server.requests().back().path(), QStringLiteral("/maps/api/staticmap"));
        QCOMPARE(r.map().sender_coordinates, QStringLiteral("47.5025730, 19.0389290"));
        QCOMPARE(r.map().sender_picture, nyilvantartas_sql_rules::map_file("felado.png"));
        QVERIFY(QFile::exists(r.map().sender_picture));
        // Correcting the sender must not disturb the consignee's address held by the geocoder.
        QCOMPARE(g.cim2, QStringLiteral("9021 Győr, Híd utca 3."));
        g.set_service_base(QString());
        g.set_image_base(QString());
    }

    // "Adatszerkesztés": the row in cPickup with its flags, then the list
    // reloaded with the same shipment current and cPickup closed.
    void editing_reloads_with_the_same_shipment()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // A shipment of the fixture's cash customer with payment type 1, for which the third flag
        // is expected to be true in the call below.
        const int id = f.shipment("ED1", {{"customer_id", Value(f.cash)}, {"payment_type", Value(1)}});
        f.shipment("ED2");
        nyilvantartas_sql_rules r(f.a.ca);
        // Opening by number puts the register in the number view, so the check after editing can
        // tell a reload of the same view from a return to the period list.
        r.open(Value("ED"));
        QVERIFY(r.select_pickup(id));
        QList<QVariantList> calls;
        // Stands in for the waybill form. It records its flags and the row that cPickup holds at
        // that moment; -1 would mean that the cursor was not open when the form started.
        r.open_waybill_form = [&](bool uj, bool tiltas, bool kp) {
            core::Cursor *row = f.a.session.find(QStringLiteral("cPickup"));
            calls << QVariantList{uj, tiltas, kp, row ? int(row->get(QStringLiteral("pickup_id")).to_int()) : -1};
            // What the form saves shows in the reloaded list.
            f.set(id, "note", Value("átírva"));
        };
        r.adatszerkesztes();
        QCOMPARE(calls, (QList<QVariantList>{{false, true, true, id}}));
        QVERIFY(!f.a.session.used(QStringLiteral("cPickup")));
        QCOMPARE(r.current_view(), view::number);
        QCOMPARE(r.current_pickup_id(), id);
        QCOMPARE(r.detail().text("txtMegjegyzes"), QStringLiteral("átírva"));
    }

    // The list may still show a shipment that someone else has removed. Editing has to notice this
    // when it fetches the row, tell the user and reload, without opening the form on nothing.
    void editing_a_shipment_gone_from_the_server()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int id = f.shipment("G1");
        const int kept = f.shipment("G2");
        test::scripted_messages msgs;
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        QVERIFY(r.select_pickup(id));
        // The row is deleted directly in the database after open, so the list still has it as its
        // current row.
        f.db.conn().execute(QStringLiteral("DELETE FROM pickup WHERE pickup_id = ?"), {Value(id)});
        bool opened = false;
        r.open_waybill_form = [&](bool, bool, bool) { opened = true; };
        r.adatszerkesztes();
        QVERIFY(!opened);
        QCOMPARE(texts(msgs), QStringList{"A küldemény már nem található a szerveren, a lista frissül."});
        QVERIFY(!f.a.session.used(QStringLiteral("cPickup")));
        QCOMPARE(fixture::numbers(r.list()), QStringList{"G2"});
        // With the remembered shipment gone, the remaining one becomes current.
        QCOMPARE(r.current_pickup_id(), kept);
    }

    // The period list loads only the columns of its grid and its rules, yet shows
    // the same rows in the same order with the same values as the whole view:
    // every column of every row, read from the list, equals the wide list's.
    void the_narrow_list_equals_the_wide_one()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int other = f.insert("consignee", {{"customer_id", Value(f.cash)}, {"name", Value("Omega Kft.")}, {"city", Value("Eger")}},
                                   "consignee_id");
        // The numbers run downwards from N0300 to N0001 while the ids grow, so sorting by number
        // and sorting by insertion give opposite orders and cannot be confused.
        for (int i = 0; i < 300; ++i) {
            // The days cycle from 3 to 7 March, so 180 of the 300 rows fall within 4 to 6 March.
            // Of these 25 are flagged as deleted below, which leaves 155 for the list.
            const int id = f.shipment(QStringLiteral("N%1").arg(300 - i, 4, 10, QLatin1Char('0')),
                                      {{"pickup_date", Value(at(3 + i % 5, 8 + i % 10, i % 60))},
                                       {"customer_id", Value(i % 3 ? f.bank : f.cash)},
                                       {"consignee_id", Value(i % 4 ? f.consignee : other)},
                                       {"shipment_packs", Value(1 + i % 3)},
                                       {"shipment_weight_measured_count", Value(i % 3)},
                                       {"pickup_courier_id", Value(i % 2 ? 11 : 12)}});
            f.set(id, "shipment_weight", Value(core::Decimal(1000 + i, 3)));
            // The different steps for the flag, the arrival, the shipper, the third party and the
            // note mix filled and null columns in many combinations, so joins and null values are
            // compared as well.
            if (i % 7 == 0)
                f.set(id, "deleted_record", Value(true));
            if (i % 5 == 0)
                f.set(id, "arrival_scan", Value(at(5, 9)));
            if (i % 6 == 0)
                f.set(id, "shipper_id", Value(f.shipper));
            if (i % 9 == 0)
                f.set(id, "third_party_id", Value(f.third));
            if (i % 4 == 0)
                f.set(id, "note", Value(QStringLiteral("Megjegyzés %1").arg(i)));
            if (i % 8 == 0)
                f.set(id, "delivery_replacement_shipment", Value(true));
        }
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        const core::Cursor *c = r.list();
        QVERIFY(c);
        QVERIFY(!f.a.ca.popickups()->narrow_columns().empty());
        // The schema still has all the columns, but fewer than a quarter are loaded with the list.
        // Without this check the comparison would also pass if the list were simply loaded whole.
        QVERIFY(f.a.ca.popickups()->narrow_columns().size() < static_cast<size_t>(c->schema().size()) / 4);

        // The same period as the one set by open, with the end given as the last second of 6 March
        // so that the whole day is included.
        std::vector<db::proc_param> p{db::proc_param(Value("2024-03-04")), db::proc_param(Value("2024-03-06 23:59:59")),
                                      db::proc_param(Value()), db::proc_param(Value(1))};
        const db::proc_result wide = f.db.conn().call_procedure(QStringLiteral("dbo.get_pickups"), p);
        const std::vector<int> rows = c->visible_rows();
        QCOMPARE(rows.size(), wide.rows.rows.size());
        // Guards against a comparison that passes because both results are empty or tiny.
        QVERIFY(rows.size() > 100);
        const core::Schema &s = c->schema();
        for (size_t i = 0; i < rows.size(); ++i)
            for (int col = 0; col < s.size(); ++col) {
                // The column is looked up by name because its position in the procedure's result
                // need not be that of the list's schema.
                const int from = wide.rows.column_index(s.at(col).name);
                QVERIFY(from >= 0);
                // The raw server value is brought to the type of the list's column first, so that
                // the comparison is about the content and not the representation.
                const Value expected = core::conform(wide.rows.rows[i][static_cast<size_t>(from)], s.at(col).type, s.at(col).name);
                // Rows are compared pairwise by position, which checks the order along with the
                // values. Columns outside the narrow set are read here too and must still deliver
                // the server's value.
                if (!(c->value(rows[i], col) == expected))
                    QFAIL(qPrintable(QStringLiteral("row %1, %2: %3 instead of %4")
                                         .arg(i)
                                         .arg(s.at(col).name, c->value(rows[i], col).to_text(), expected.to_text())));
            }
    }

    // A column the list does not load (the consignee's e-mail, the third
    // party's street) is there for the current row, and follows a row change.
    void a_detail_column_follows_the_row_change()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        const int first = f.shipment("D1", {{"pickup_date", Value(at(4, 8))}, {"third_party_id", Value(f.third)}});
        const int other = f.insert("consignee", {{"customer_id", Value(f.cash)}, {"name", Value("Omega Kft.")},
                                                 {"email", Value("omega@example.hu")}},
                                   "consignee_id");
        const int second = f.shipment("D2", {{"pickup_date", Value(at(5, 8))}, {"consignee_id", Value(other)}});
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        const auto &narrow = f.a.ca.popickups()->narrow_columns();
        // These columns must not be among the narrow ones, otherwise the checks below would read
        // values that came with the list and prove nothing about the current row.
        for (const char *detail : {"consignee_email", "third_party_street", "customer_vat_id"})
            QVERIFY(std::none_of(narrow.begin(), narrow.end(), [&](const QString &n) { return n == QLatin1String(detail); }));
        core::Cursor *c = r.list();
        QVERIFY(r.select_pickup(first));
        r.row_changed();
        // Blanks at the end are cut before comparing, so the check does not depend on how the
        // address is padded.
        QCOMPARE(c->get(QStringLiteral("consignee_email")).to_text().trimmed(), QStringLiteral("beta@example.hu"));
        QCOMPARE(c->get(QStringLiteral("third_party_street")).to_text(), QStringLiteral("Piac tér 5."));
        QVERIFY(r.select_pickup(second));
        r.row_changed();
        QCOMPARE(c->get(QStringLiteral("consignee_email")).to_text().trimmed(), QStringLiteral("omega@example.hu"));
        // The second shipment has no third party. Null is required here, because the street of
        // "D1" would otherwise linger in the same cursor after the row change.
        QVERIFY(c->get(QStringLiteral("third_party_street")).is_null());
        QCOMPARE(r.detail().text("txtHarmadikNev"), QString());
        // Going back to the first row checks that its details return after the null ones, so the
        // move works in both directions.
        QVERIFY(r.select_pickup(first));
        r.row_changed();
        QCOMPARE(r.detail().text("txtHarmadikNev"), QStringLiteral("Gamma Zrt."));
    }

    // The pages open cursors of their own in the workstation's session. Closing has to release
    // them along with the list, whichever pages were visited.
    void closing_leaves_no_cursor()
    {
        PAKRO_NEED_DATABASE();
        fixture f;
        // The header id gives the invoice page an invoice to look for; without one that page keeps
        // no cursor.
        f.shipment("C1", {{"invoice_header_id", Value(5)}});
        nyilvantartas_sql_rules r(f.a.ca);
        r.open(Value());
        // The pages are loaded one after the other on the same row, so the cursors of the earlier
        // pages can still be open when close is called.
        for (page p : {page::csomagok, page::szamlatortenet, page::esemenyek, page::ertesitesek}) {
            r.active_page = p;
            r.load_active_page();
        }
        QVERIFY(r.close());
        QVERIFY(f.a.session.aliases().empty());
        QCOMPARE(f.a.ended, 0);
    }
};

// Supplies the program's main function, which runs the slots of the class. The moc output is
// included after it because a class with Q_OBJECT that is declared in a source file needs its
// meta-object code in the same file.
QTEST_MAIN(test_nyilvantartas)
#include "test_nyilvantartas.moc"
