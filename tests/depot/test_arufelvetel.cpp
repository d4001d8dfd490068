/*
 * Checks the list of phoned-in orders and the editor of a single order, against a real test
 * database. A test adds orders through its fixture, sets a period on arufelvetel_rules and calls
 * load(), which groups the orders by pickup day and sender and logs the pickup of groups that have
 * a courier. Actions such as taking back, deleting or saving a note then work on the list's
 * current row. The editor takes an order's id and, optionally, the list, whose current row it
 * updates after a save. Dialogs are replaced by callbacks and scripted answers, and failures by
 * procedures that refuse.
 */
#include "depot/arufelvetel_rules.h"
#include "depot/arufelvetel_szerkesztes_rules.h"
#include "phone_orders_fixture.h"

#include "support/recording_list_output.h"

#include <QFileInfo>
#include <QTest>

using namespace phone_orders_test;
using depot::arufelvetel_rules;
using depot::arufelvetel_szerkesztes_rules;
using answer = platform::messages::answer;

namespace {

// The period of the fixture's orders: the 5th and the 6th.
void set_period(arufelvetel_rules &r, bool only_active = false)
{
    // Both ends belong to the period. Without only_active the groups that already have a courier
    // are listed too.
    r.from_date = QDate(2024, 3, 5);
    r.until_date = QDate(2024, 3, 6);
    r.only_active = only_active;
}

// The shown rows as "day felado kind name".
QStringList rows_of(const arufelvetel_rules &r)
{
    QStringList out;
    // Reads each shown row by its record number, so the list's current row stays where the test
    // left it.
    for (int recno : r.shown_rows()) {
        const core::Cursor &c = *r.list();
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(c.value(recno, c.column_index("pickup_date")).to_text(), c.value(recno, c.column_index("felado")).to_text(),
                        c.value(recno, c.column_index("is_shipper")).to_bool() ? QStringLiteral("S") : QStringLiteral("C"),
                        c.value(recno, c.column_index("name")).to_text());
    }
    return out;
}

// Reads from the current row, so the result depends on the last load() or go_to(). The tests of
// overlong texts hide this name with the editor's enum of the same name.
Value field(const arufelvetel_rules &r, const char *name)
{
    return r.list()->get(QString::fromLatin1(name));
}

// Makes the row with this order id the current one. A row carries the id of its group's first
// order only: 51 is found, but 52, grouped behind it, gives false and leaves the current row
// alone.
bool go_to_order(arufelvetel_rules &r, int id)
{
    for (int recno : r.shown_rows())
        if (r.list()->value(recno, r.list()->column_index("phone_call_id")).to_int() == id)
            return r.list()->go_to(recno);
    return false;
}

} // namespace

// Qt Test runs the private slots in the order declared here and takes a slot ending in _data as
// the table of rows for the test of the same name.
class test_arufelvetel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { start_database(); }

    void groups_by_day_and_sender_data();
    void groups_by_day_and_sender();
    void online_orders_are_counted_and_an_empty_period_says_so();
    void a_courier_group_is_logged_once_under_its_first_order();
    void two_workstations_log_a_group_once();
    void taking_back_clears_the_group_and_its_history();
    void take_back_and_details_keep_a_shipper_apart_from_a_customer();
    void deleting_the_first_order_logs_the_group_under_the_next();
    void the_note_takes_backquotes_and_refuses_a_long_text();
    void the_editor_replaces_the_history_for_a_courier();
    void the_editor_without_changes_stamps_the_save_only();
    void a_failed_history_replacement_changes_nothing();
    void the_editor_refuses_a_text_too_long_at_its_box_data();
    void the_editor_refuses_a_text_too_long_at_its_box();
    void taking_orders_data();
    void taking_orders();
    void a_refused_order_makes_nothing();
    void the_export_writes_the_shown_rows();
};

// "C 1201 5 09:10" is an order of customer 1201 for the 5th at 09:10. In the list the number is
// filled up to seven digits, 0001201, and two orders of one day share a row whatever their hours.
void test_arufelvetel::groups_by_day_and_sender_data()
{
    QTest::addColumn<QStringList>("orders");   // "C|S id day hh:mm", "-" as the day: none
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("one day one row, the next day another")
        << QStringList{"C 1201 5 09:10", "C 1201 5 15:40", "C 1201 6 10:00"}
        << QStringList{"2024.03.05 0001201 C Alfa Kft.", "2024.03.06 0001201 C Alfa Kft."};
    // An order without a pickup day is listed in the period all the same, with ten dashes as its
    // date.
    QTest::newRow("no pickup day") << QStringList{"C 1201 - 00:00"} << QStringList{"---------- 0001201 C Alfa Kft."};
    QTest::newRow("shipper and customer of one number stay apart")
        << QStringList{"C 1201 5 09:10", "S 1201 5 09:20"}
        << QStringList{"2024.03.05 0001201 C Alfa Kft.", "2024.03.05 0001201 S Delta Raktár"};
    // Eight digits are more than the padding's width, and the number must not be cut to seven.
    QTest::newRow("an id beyond seven digits stays whole")
        << QStringList{"C 12345678 5 09:10"} << QStringList{"2024.03.05 12345678 C Hosszú Zrt."};
}

void test_arufelvetel::groups_by_day_and_sender()
{
    PAKRO_NEED_DATABASE();
    QFETCH(QStringList, orders);
    QFETCH(QStringList, rows);
    fixture f;
    f.insert("customer", {{"customer_id", Value(12345678)}, {"name", Value("Hosszú Zrt.")}, {"active", Value(true)}}, "customer_id");
    for (const QString &o : orders) {
        // The parts are kind, id, day and time. A day of "-" becomes a null pickup date, and the
        // time parsed beside it goes unused.
        const QStringList p = o.split(u' ');
        const QTime t = QTime::fromString(p[3], QStringLiteral("hh:mm"));
        const Value day = p[2] == u"-" ? Value() : Value(at(p[2].toInt(), t.hour(), t.minute()));
        // A shipper's order has its customer column emptied, so that the order has exactly one
        // sender.
        if (p[0] == u"S")
            f.order(day, {{"customer_id", Value()}, {"shipper_id", Value(p[1].toInt())}});
        else
            f.order(day, {{"customer_id", Value(p[1].toInt())}});
    }
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    QCOMPARE(rows_of(r), rows);
    // None of these orders has a courier, so loading them must not log a pickup.
    QCOMPARE(f.count("SELECT COUNT(*) FROM package_history"), 0);
}

void test_arufelvetel::online_orders_are_counted_and_an_empty_period_says_so()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    QVERIFY(r.shown_rows().empty());
    // With no current row the status shows 0 as the id.
    QCOMPARE(r.status_text(true), QStringLiteral("ID: 0 (online rekordok száma: 0)"));

    // The three online orders of the 5th fall into one row and the order of the 6th into another.
    // The counter counts orders and not rows, so it says 3 beside two rows.
    const int first = f.order(Value(at(5, 9)), {{"online", Value(true)}});
    f.order(Value(at(5, 10)), {{"online", Value(true)}});
    f.order(Value(at(5, 11)), {{"online", Value(true)}});
    f.order(Value(at(6, 11)));
    QVERIFY(r.load());
    QCOMPARE(r.shown_rows().size(), size_t(2));
    QCOMPARE(r.online_count(), 3);
    QCOMPARE(r.status_text(true), QStringLiteral("ID: %1 (online rekordok száma: 3)").arg(first));
    QVERIFY(field(r, "online").to_bool());
}

// The fixture's group is orders 51 and 52 of one customer and day. Only 52 holds the courier, 7,
// yet the row stands under 51 and shows that courier with his time of assignment.
void test_arufelvetel::a_courier_group_is_logged_once_under_its_first_order()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    QCOMPARE(r.shown_rows().size(), size_t(1));
    QCOMPARE(field(r, "phone_call_id").to_int(), 51);
    QCOMPARE(field(r, "pickup_courier_name").to_text(), QStringLiteral("Vas Ede"));
    QCOMPARE(field(r, "courier_assigned").to_text(), QStringLiteral("2024.03.05 08:12"));
    QCOMPARE(field(r, "pickup_courier_id").to_int(), 7);
    QVERIFY(!field(r, "aktiv").to_bool());
    // The event joins the id of the first order, 51, with the courier found on 52. Its last part,
    // the depot group, is empty here, though 52 has BP.
    QCOMPARE(f.pickup_scans(), QStringList{"51 7 2024.03.05 10:20 u "});
    // Only the first order gets the mark, and that is enough for the whole group to count as
    // logged.
    QCOMPARE(f.count("SELECT COUNT(*) FROM phone_call WHERE pickup_counted = 1"), 1);
    QCOMPARE(f.count("SELECT COUNT(*) FROM phone_call WHERE pickup_counted = 1 AND phone_call_id = 51"), 1);

    // Counted groups are never logged again, and the active filter hides them.
    f.a.ca.close_tables();
    // The clock moves on to 13:00 and a new rules object loads the same period, so nothing
    // remembered in memory can stop a second event. Only the mark in the database can.
    services::globals().clock = [] { return at(5, 13, 0); };
    arufelvetel_rules again(f.a.ca);
    set_period(again, true);
    // The group has a courier and so is no longer active, which leaves the filtered list empty.
    QVERIFY(again.load());
    QVERIFY(again.shown_rows().empty());
    QCOMPARE(again.status_text(true), QStringLiteral("ID: 0 (online rekordok száma: 0)"));
    QCOMPARE(f.pickup_scans().size(), 1);
}

void test_arufelvetel::two_workstations_log_a_group_once()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    // A second workstation with its own connection to the same database.
    workstation b{f.db.connect()};
    arufelvetel_rules ra(f.a.ca), rb(b.ca);
    set_period(ra);
    set_period(rb);
    // Both have read the group as uncounted before either logs it.
    QVERIFY(ra.read_orders());
    QVERIFY(rb.read_orders());
    // The first call logs and marks the group. The second still holds its old, uncounted reading,
    // so the mark has to be checked again in the database at the moment of writing. It then gives
    // up without a message.
    ra.count_pickups();
    rb.count_pickups();
    QCOMPARE(f.pickup_scans().size(), 1);
    QCOMPARE(f.count("SELECT COUNT(*) FROM phone_call WHERE pickup_counted = 1"), 1);
    QVERIFY(f.messages.boxes.empty());
}

// Answering no must leave the logged event in place. Answering yes clears all the orders of the
// group, not only the one whose id the row shows.
void test_arufelvetel::taking_back_clears_the_group_and_its_history()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    f.messages.script(answer::no);
    QVERIFY(!r.take_back_current());
    QCOMPARE(f.pickup_scans().size(), 1);

    f.messages.script(answer::yes);
    QVERIFY(r.take_back_current());
    // The conditions are joined by OR, so a count of 0 means that all four columns are null on
    // every order.
    QCOMPARE(f.count("SELECT COUNT(*) FROM phone_call WHERE courier_id IS NOT NULL OR pickup_counted IS NOT NULL OR depot_group IS NOT NULL "
                     "OR courier_assigned_date IS NOT NULL"),
             0);
    QCOMPARE(f.count("SELECT COUNT(*) FROM package_history"), 0);
    // The row turns active again and changes its colours without a new load().
    QVERIFY(field(r, "aktiv").to_bool());
    QCOMPARE(arufelvetel_rules::row_colours(*r.list(), r.list()->recno()).background, QColor(128, 128, 255));
    QCOMPARE(arufelvetel_rules::row_colours(*r.list(), r.list()->recno()).foreground, QColor(Qt::white));
}

// Customer 1201 and shipper 1201 share a number but are different senders. An action that matched
// on the number alone would reach the orders of both.
void test_arufelvetel::take_back_and_details_keep_a_shipper_apart_from_a_customer()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    // Same day and same number as the group, but sent by the shipper and with courier 9, so it
    // forms a second group with an event of its own.
    const int shipper_order = f.order(Value(at(5, 12)), {{"customer_id", Value()}, {"shipper_id", Value(1201)}, {"courier_id", Value(9)}});
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    QCOMPARE(f.pickup_scans().size(), 2);

    QVERIFY(go_to_order(r, 51));
    const auto details = r.details_of_current();
    QVERIFY(details);
    QStringList ids;
    for (int recno : details->visible_rows())
        ids << details->value(recno, details->column_index("phone_call_id")).to_text();
    // The details hold both orders of the customer's group and leave out the shipper's order of
    // the same day.
    QCOMPARE(ids, (QStringList{"51", "52"}));
    QVERIFY(details->column_index("customer_name") >= 0);

    f.messages.script(answer::yes);
    QVERIFY(r.take_back_current());
    // Taking back the customer's group must spare the shipper's order: its courier stays 9, and
    // its event is the only one left.
    QCOMPARE(f.scalar("SELECT courier_id FROM phone_call WHERE phone_call_id = ?", {Value(shipper_order)}).to_int(), 9);
    QCOMPARE(f.pickup_scans(), QStringList{QStringLiteral("%1 9 2024.03.05 10:20 u ").arg(shipper_order)});
}

// The group's event and mark belong to order 51 and go with it. The group lives on with 52, so it
// is counted afresh under that id, now with 52's own depot group, BP.
void test_arufelvetel::deleting_the_first_order_logs_the_group_under_the_next()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    const int later = f.order(Value(at(6, 9)));
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    QCOMPARE(r.current_id(), 51);
    f.messages.script(answer::yes);
    QVERIFY(r.delete_current());
    QCOMPARE(f.messages.boxes.front().text, QStringLiteral("Valóban törölni akarod Alfa Kft. hívását?"));
    QCOMPARE(f.count("SELECT COUNT(*) FROM phone_call WHERE phone_call_id = 51"), 0);
    QCOMPARE(f.pickup_scans(), QStringList{"52 7 2024.03.05 10:20 u BP"});
    // The next row (the 6th's order) is selected after the reload.
    QCOMPARE(r.current_id(), later);
    // The group keeps its row through order 52, beside the row of the 6th.
    QCOMPARE(rows_of(r).size(), 2);
}

// An apostrophe is stored as a backquote, and the list's row shows the text as stored. The note
// belongs to the row's own order, 51, and is not copied to the others of the group.
void test_arufelvetel::the_note_takes_backquotes_and_refuses_a_long_text()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    QVERIFY(r.save_note(QStringLiteral("Kati's hívása")));
    QCOMPARE(f.scalar("SELECT note FROM phone_call WHERE phone_call_id = 51").to_text(), QStringLiteral("Kati`s hívása"));
    QVERIFY(f.scalar("SELECT note FROM phone_call WHERE phone_call_id = 52").is_null());
    QCOMPARE(r.current_note(), QStringLiteral("Kati`s hívása"));

    // One character over the limit of 250. The text is refused whole rather than cut, and the
    // earlier note stays.
    QVERIFY(!r.save_note(QString(251, u'x')));
    QCOMPARE(f.messages.boxes.size(), size_t(1));
    QVERIFY(f.messages.boxes.front().text.contains(QStringLiteral("250")));
    QCOMPARE(f.scalar("SELECT note FROM phone_call WHERE phone_call_id = 51").to_text(), QStringLiteral("Kati`s hívása"));
}

void test_arufelvetel::the_editor_replaces_the_history_for_a_courier()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    // An older event of another type on order 52, there to show that the save replaces the order's
    // whole history and not just its pickup event.
    f.a.ca.execute_sql_command(QStringLiteral("INSERT INTO package_history (scan_type, phone_call_id) VALUES (5, 52)"));
    // Order 52 has no row of its own, so the row of its group is made current for the editor to
    // update.
    QVERIFY(go_to_order(r, 51));

    services::globals().clock = [] { return at(5, 14, 30); };
    {
        arufelvetel_szerkesztes_rules e(f.a.ca, 52, r.list());
        QVERIFY(e.open());
        QVERIFY(e.order_found);
        QCOMPARE(e.name, QStringLiteral("Alfa Kft."));
        QCOMPARE(e.selected_courier, std::optional<int>(7));
        QCOMPARE(e.courier_assigned_text, QStringLiteral("2024.03.05 08:12"));
        QCOMPARE(e.couriers.size(), size_t(2));   // the inactive one is not offered
        // The courier is the same as before, but picking him still counts as a choice. The history
        // is written anew with the time of the save, 14:30, while the assignment keeps its 08:12.
        e.pick_courier(7);
        QVERIFY(e.save());
        QVERIFY(e.result());
        e.close();
    }
    QCOMPARE(f.scalar("SELECT courier_assigned_date FROM phone_call WHERE phone_call_id = 52").as_datetime(), at(5, 8, 12));
    QCOMPARE(f.count("SELECT COUNT(*) FROM phone_call WHERE phone_call_id = 52 AND pickup_counted = 1"), 1);
    QCOMPARE(f.count("SELECT COUNT(*) FROM package_history WHERE phone_call_id = 52"), 1);
    // The group now has two events: the one from loading under 51, and the editor's under 52, the
    // order it was opened for.
    QCOMPARE(f.pickup_scans(), (QStringList{"51 7 2024.03.05 10:20 u ", "52 7 2024.03.05 14:30 u BP"}));

    // Another courier stamps a new assignment and shows in the list row.
    {
        arufelvetel_szerkesztes_rules e(f.a.ca, 51, r.list());
        QVERIFY(e.open());
        // The row shows courier 7, but the editor looks at the order itself, and 51 has no courier
        // of its own.
        QVERIFY(!e.selected_courier);
        e.pick_courier(9);
        QVERIFY(e.save());
        e.close();
    }
    QCOMPARE(f.scalar("SELECT courier_assigned_date FROM phone_call WHERE phone_call_id = 51").as_datetime(), at(5, 14, 30));
    QCOMPARE(f.scalar("SELECT depot_group FROM phone_call WHERE phone_call_id = 51").to_text().trimmed(), QStringLiteral("GY"));
    // The row shows the new courier, time and depot group without a reload, because the editor was
    // given the list.
    QCOMPARE(field(r, "pickup_courier_name").to_text(), QStringLiteral("Bor Béla"));
    QCOMPARE(field(r, "courier_assigned").to_text(), QStringLiteral("2024.03.05 14:30"));
    QCOMPARE(field(r, "depot_group").to_text(), QStringLiteral("GY"));
    // The event logged for 51 at loading is gone and the new one stands in its place.
    QCOMPARE(f.count("SELECT COUNT(*) FROM package_history WHERE phone_call_id = 51"), 1);
}

void test_arufelvetel::the_editor_without_changes_stamps_the_save_only()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    const int id = f.order(Value(), {{"courier_id", Value(8)}});
    // Without a list the editor still works and has no row to update.
    arufelvetel_szerkesztes_rules e(f.a.ca, id, nullptr);
    QVERIFY(e.open());
    QVERIFY(!e.has_pickup_date);
    QVERIFY(!e.selected_courier);   // an inactive courier is not among the list
    // A lone colon counts as no time typed, so the save below stores null for it.
    QCOMPARE(arufelvetel_szerkesztes_rules::time_text(QStringLiteral(":")), QString());
    e.pickup_from = QStringLiteral(":");
    QVERIFY(e.save());
    e.close();
    const auto row = f.db.conn().query(QStringLiteral("SELECT assigned, assigned_by, assigned_date, pickup_from, pickup_until, pickup_date, "
                                                      "courier_id FROM phone_call WHERE phone_call_id = ?"),
                                       {Value(id)});
    // Even with nothing changed, the save marks the order as assigned and records who did it and
    // when.
    QCOMPARE(row.rows.front()[0].to_int(), 1);
    QCOMPARE(row.rows.front()[1].to_int(), f.user);
    QCOMPARE(row.rows.front()[2].as_datetime(), now_at);
    QVERIFY(row.rows.front()[3].is_null());
    QVERIFY(row.rows.front()[4].is_null());
    QVERIFY(row.rows.front()[5].is_null());
    QVERIFY(row.rows.front()[6].is_null());   // the courier no longer active is cleared
    // No courier was picked, so no event is written.
    QCOMPARE(f.count("SELECT COUNT(*) FROM package_history"), 0);

    // Times are stored as typed, whatever the hour.
    arufelvetel_szerkesztes_rules t(f.a.ca, id, nullptr);
    QVERIFY(t.open());
    // The text has the five characters allowed, and neither the hour 25 nor the minute 61 is
    // questioned.
    t.pickup_from = QStringLiteral("25:61");
    t.set_pickup_date(QDate(2024, 3, 8));
    QVERIFY(t.save());
    t.close();
    QCOMPARE(f.scalar("SELECT pickup_from FROM phone_call WHERE phone_call_id = ?", {Value(id)}).to_text(), QStringLiteral("25:61"));
    QCOMPARE(f.scalar("SELECT pickup_date FROM phone_call WHERE phone_call_id = ?", {Value(id)}).as_datetime(), at(8));
}

// What the server would refuse ("value too long") is told at its box and
// nothing of the order is written; mended, it is stored.
void test_arufelvetel::the_editor_refuses_a_text_too_long_at_its_box_data()
{
    // The box is passed as an int, a type Qt Test can hold in a table without registering the
    // enum.
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("message");
    using field = arufelvetel_szerkesztes_rules::field;
    // Each text is one character over its limit: 51 for 50, 251 for 250 and 6 for 5. The message
    // names the box, the limit and the actual length.
    QTest::newRow("a contact of 51") << int(field::contact) << "A(z) Kapcsolattartó mező legfeljebb 50 karakter lehet (most 51)!";
    QTest::newRow("a note of 251") << int(field::note) << "A(z) Megjegyzés mező legfeljebb 250 karakter lehet (most 251)!";
    QTest::newRow("a time of 6") << int(field::until) << "A(z) Meddig mező legfeljebb 5 karakter lehet (most 6)!";
}

void test_arufelvetel::the_editor_refuses_a_text_too_long_at_its_box()
{
    PAKRO_NEED_DATABASE();
    QFETCH(int, at);
    QFETCH(QString, message);
    using field = arufelvetel_szerkesztes_rules::field;
    fixture f;
    const int id = f.order(Value());
    arufelvetel_szerkesztes_rules e(f.a.ca, id, nullptr);
    QVERIFY(e.open());
    // Points into the editor itself, so the same lines first spoil the box under test and later
    // mend it.
    QString *typed = at == int(field::contact) ? &e.contact : at == int(field::note) ? &e.note : &e.pickup_until;
    const QString good = at == int(field::until) ? QStringLiteral("12:00") : QStringLiteral("rendben");
    *typed = at == int(field::contact) ? QString(51, u'k') : at == int(field::note) ? QString(251, u'm') : QStringLiteral("12:000");
    f.messages.clear();
    QVERIFY(!e.save());
    // refused_at() tells which box stopped the save. It goes back to none once a save succeeds.
    QCOMPARE(int(e.refused_at()), at);
    QCOMPARE(f.messages.boxes.size(), size_t(1));
    QCOMPARE(f.messages.boxes[0].text, message);
    // The date is stamped by any successful save, so a null here shows that nothing was written.
    QVERIFY(f.scalar("SELECT assigned_date FROM phone_call WHERE phone_call_id = ?", {Value(id)}).is_null());
    *typed = good;
    QVERIFY(e.save());
    QCOMPARE(int(e.refused_at()), int(field::none));
    e.close();
    QVERIFY(!f.scalar("SELECT assigned_date FROM phone_call WHERE phone_call_id = ?", {Value(id)}).is_null());
}

// The save changes the order, removes its old events and writes a new one. When that last step is
// refused, all of it must be undone, and the list must not show the new courier either.
void test_arufelvetel::a_failed_history_replacement_changes_nothing()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    // An event that the replacement would remove. It must still be there afterwards.
    f.a.ca.execute_sql_command(QStringLiteral("INSERT INTO package_history (scan_type, phone_call_id) VALUES (5, 51)"));
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.read_orders());   // no bookkeeping: the group stays uncounted
    // read_orders() alone leaves the list without its selection, and the editor needs a current
    // row.
    r.select_after_load();
    // The refusal hits the procedure that logs the pickup, so the editor's own checks pass and the
    // save fails on the server.
    const replaced_procedure failing(QStringLiteral("count_phone_call_pickup"), refusing);
    arufelvetel_szerkesztes_rules e(f.a.ca, 51, r.list());
    QVERIFY(e.open());
    e.pick_courier(9);
    e.note = QStringLiteral("új");
    QVERIFY(!e.save());
    QVERIFY(!e.result());
    QCOMPARE(f.messages.boxes.back().title, QStringLiteral("HIBA"));
    // The box joins the editor's own sentence and the server's reason, each on a line of its own.
    QCOMPARE(f.messages.boxes.back().text, QStringLiteral("Nem sikerült a hívás adatainak mentése!\nA szerver visszautasította."));
    const auto row = f.db.conn().query(QStringLiteral("SELECT courier_id, pickup_counted, note, assigned FROM phone_call WHERE phone_call_id = 51"));
    QVERIFY(row.rows.front()[0].is_null());
    QVERIFY(!row.rows.front()[1].to_bool());
    QVERIFY(row.rows.front()[2].is_null());
    QVERIFY(row.rows.front()[3].is_null() || !row.rows.front()[3].to_bool());
    QCOMPARE(f.count("SELECT COUNT(*) FROM package_history WHERE phone_call_id = 51 AND scan_type = 5"), 1);
    QCOMPARE(f.count("SELECT COUNT(*) FROM package_history WHERE scan_type = 1"), 0);
    // Still the courier read with the list. Had the row been changed before the save was sure, it
    // would now show courier 9.
    QCOMPARE(field(r, "pickup_courier_name").to_text(), QStringLiteral("Vas Ede"));
    QCOMPARE(field(r, "depot_group").to_text(), QString());
    e.close();
}

void test_arufelvetel::taking_orders_data()
{
    QTest::addColumn<QString>("button");
    // For a customer the number is the id chosen. For the temporary senders only its sign matters,
    // because the callbacks supply the id of the row themselves.
    QTest::addColumn<int>("chosen");          // the chooser's answer, -1 cancels
    QTest::addColumn<bool>("house_has_rows"); // the house customer has shipper rows
    QTest::addColumn<QString>("sender");      // the one sender column written, empty: no order
    QTest::addColumn<QString>("name");
    QTest::newRow("customer") << "Ügyfél hív" << 1201 << true << "customer_id" << "Alfa Kft.";
    QTest::newRow("customer cancelled") << "Ügyfél hív" << -1 << true << "" << "";
    QTest::newRow("known temporary sender") << "Ideiglenes ügyfél hív" << 0 << true << "shipper_id" << "Ház Feladó";
    QTest::newRow("known temporary sender cancelled") << "Ideiglenes ügyfél hív" << -1 << true << "" << "";
    // With no rows to choose from, the known-sender button goes on to the entry of a new address.
    QTest::newRow("no temporary senders yet: the address entry") << "Ideiglenes ügyfél hív" << 0 << false << "shipper_id" << "Új Feladó";
    QTest::newRow("new temporary sender") << "Új ideiglenes ügyfél hív" << 0 << true << "shipper_id" << "Új Feladó";
    QTest::newRow("new temporary sender cancelled") << "Új ideiglenes ügyfél hív" << -1 << true << "" << "";
}

void test_arufelvetel::taking_orders()
{
    PAKRO_NEED_DATABASE();
    QFETCH(QString, button);
    QFETCH(int, chosen);
    QFETCH(bool, house_has_rows);
    QFETCH(QString, sender);
    QFETCH(QString, name);
    fixture f;
    // Temporary senders are stored as shipper rows owned by the house customer, so this id has to
    // reach both shipper dialogs.
    const int house = services::globals().house_customer_id;
    f.insert("customer", {{"customer_id", Value(house)}, {"name", Value("Pakró Kft.")}, {"active", Value(true)}}, "customer_id");
    int house_row = 0;
    if (house_has_rows)
        house_row = f.insert("shipper", {{"customer_id", Value(house)}, {"name", Value("Ház Feladó")}, {"city", Value("Győr")}}, "shipper_id");

    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    QStringList opened;
    std::vector<int> edited;
    // The callbacks stand in for the dialogs. They note what was opened and for which owner, then
    // give the answer of the table's row.
    r.choose_customer = [&] {
        opened << "ugyfel_v";
        return chosen;
    };
    // No value means there was nothing to choose from and leads on to the address entry. -1 means
    // the user cancelled, which ends the call without an order.
    r.choose_shipper = [&](int owner) -> std::optional<int> {
        opened << QStringLiteral("cim_v %1").arg(owner);
        if (!house_has_rows)
            return std::nullopt;
        return chosen < 0 ? -1 : house_row;
    };
    r.new_shipper = [&](int owner) {
        opened << QStringLiteral("cim_f %1").arg(owner);
        return chosen < 0 ? -1
                          : f.insert("shipper", {{"customer_id", Value(owner)}, {"name", Value("Új Feladó")}, {"postal_code", Value(9021)}},
                                     "shipper_id");
    };
    // Answers as an editor closed without saving. The order has been made before the editor opens
    // and must remain.
    r.edit_order = [&](int id) {
        edited.push_back(id);
        return false;
    };

    const int id = button == u"Ügyfél hív"              ? r.customer_calls()
                   : button == u"Ideiglenes ügyfél hív" ? r.known_temporary_sender_calls()
                                                        : r.new_temporary_sender_calls();
    // A cancelled choice returns -1, writes nothing and never opens the editor.
    if (sender.isEmpty()) {
        QCOMPARE(id, -1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM phone_call"), 0);
        QVERIFY(edited.empty());
        QVERIFY(r.shown_rows().empty());
        return;
    }
    // The chooser is tried first and the address entry second, both for the house customer.
    if (button == u"Ideiglenes ügyfél hív" && !house_has_rows)
        QCOMPARE(opened, (QStringList{QStringLiteral("cim_v %1").arg(house), QStringLiteral("cim_f %1").arg(house)}));
    QVERIFY(id > 0);
    QCOMPARE(edited, std::vector<int>{id});
    const auto row = f.db.conn().query(QStringLiteral("SELECT customer_id, shipper_id, inserted_by FROM phone_call WHERE phone_call_id = ?"),
                                       {Value(id)});
    QCOMPARE(row.rows.size(), size_t(1));
    QCOMPARE(row.rows.front()[2].to_int(), f.user);
    // Exactly one of the two sender columns is filled: the customer's for the first button, the
    // shipper's for the other two.
    const bool customer = sender == u"customer_id";
    QCOMPARE(row.rows.front()[0].is_null(), !customer);
    QCOMPARE(row.rows.front()[1].is_null(), customer);
    // An order taken from a customer also stamps the customer's last activity with the present
    // time.
    if (customer)
        QCOMPARE(f.scalar("SELECT last_activity_date FROM customer WHERE customer_id = 1201").as_datetime(), now_at);

    // The list has been read again and stands on the new order, which falls on the current day,
    // has no courier and is therefore active.
    QCOMPARE(r.current_id(), id);
    QCOMPARE(field(r, "name").to_text(), name);
    QCOMPARE(field(r, "pickup_date").to_text(), QStringLiteral("2024.03.05"));
    QCOMPARE(field(r, "is_customer").to_bool(), customer);
    QCOMPARE(field(r, "is_shipper").to_bool(), !customer);
    QVERIFY(field(r, "aktiv").to_bool());
    QVERIFY(f.messages.boxes.empty());
}

void test_arufelvetel::a_refused_order_makes_nothing()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    arufelvetel_rules r(f.a.ca);
    set_period(r);
    QVERIFY(r.load());
    bool edited = false;
    r.choose_customer = [] { return 1201; };
    // The assignment is also the return value, so one expression both notes that the editor was
    // opened and reports a save.
    r.edit_order = [&](int) { return edited = true; };
    const replaced_procedure failing(QStringLiteral("insert_phone_call"), refusing);
    // The refusal ends as a cancelled choice does, with -1 and no editor, but the server's reason
    // is shown in a box.
    QCOMPARE(r.customer_calls(), -1);
    QCOMPARE(f.messages.boxes.size(), size_t(1));
    QCOMPARE(f.messages.boxes.front().title, QStringLiteral("HIBA"));
    QCOMPARE(f.messages.boxes.front().text, QStringLiteral("A szerver visszautasította."));
    QVERIFY(!edited);
    QVERIFY(r.shown_rows().empty());
    QCOMPARE(f.count("SELECT COUNT(*) FROM phone_call"), 0);
}

void test_arufelvetel::the_export_writes_the_shown_rows()
{
    PAKRO_NEED_DATABASE();
    fixture f;
    f.courier_group();
    f.order(Value(at(6, 9)));
    arufelvetel_rules r(f.a.ca);
    // With only active rows the courier's group is hidden and the order of the 6th is left, so the
    // export gets one row.
    set_period(r, true);
    QVERIFY(r.load());
    QCOMPARE(r.shown_rows().size(), size_t(1));
    QTemporaryDir dir;
    QString proposed;
    // An empty name means the user cancelled. The proposed name is kept to show that it ends in
    // .xlsx and that no such file was made.
    r.choose_export_file = [&](const QString &p) {
        proposed = p;
        return QString();
    };
    QVERIFY(!r.export_rows(r.shown_rows()));
    QVERIFY(proposed.endsWith(QStringLiteral(".xlsx")));
    QVERIFY(!QFileInfo::exists(proposed));

    const QString path = dir.filePath(QStringLiteral("hivasok.xlsx"));
    r.choose_export_file = [&](const QString &) { return path; };
    // Takes the place of the system shell and records what would be opened, so the test starts no
    // other program. The finished file must be opened exactly once.
    test::recording_shell shell;
    QVERIFY(r.export_rows(r.shown_rows()));
    QCOMPARE(shell.opened, QStringList{path});
    QVERIFY(QFileInfo(path).size() > 0);

    // The folders in this path do not exist, so the file cannot be written. The export has to
    // return false and say so in a box.
    r.choose_export_file = [&](const QString &) { return dir.filePath(QStringLiteral("nincs/ilyen/mappa.xlsx")); };
    QVERIFY(!r.export_rows(r.shown_rows()));
    QCOMPARE(f.messages.boxes.back().text, QStringLiteral("Az exportálás nem sikerült!"));
}

QTEST_MAIN(test_arufelvetel)
#include "test_arufelvetel.moc"
