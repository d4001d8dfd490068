/*
 * Checks the dispatcher's list of one day's orders, first through its rules and then through the
 * window. One database is built for the whole run, and each dispatch_fixture empties the tables
 * and stores five known orders in it, so tests do not depend on each other's rows. The rules read
 * through an interposed connection that can be made to fail, while the fixture's own inserts go
 * directly to the database. The clock and the rights level are global; the fixture sets them and
 * its destructor puts them back. The order form is replaced by a callback whose return value
 * steers the rules.
 */
#include "core/cursor.h"
#include "core/data_session.h"
#include "db/error.h"
#include "instant/diszpecser_form.h"
#include "instant/diszpecser_rules.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/settings_record.h"
#include "support/interposed_connection.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "ui/list_grid/list_grid.h"
#include "ui/list_grid/list_grid_model.h"

#include <QFont>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using core::Value;
using instant::diszpecser_rules;
using answer = platform::messages::answer;

namespace {

// Set in initTestCase() and left null when there is no database. PAKRO_NEED_DATABASE therefore has
// to come before a dispatch_fixture in each test, because the fixture's first member already
// dereferences this pointer.
std::unique_ptr<test::test_database> shared_database;
// The fixture's clock stands on this date, so the orders listed do not depend on when the tests
// run.
const QDate day(2024, 5, 14);

// A day of orders: the kinds the colours tell apart, and one on the day after.
struct dispatch_fixture {
    // The order of these members matters: ini is built from session and home, and ca from conn,
    // session and ini. Members are initialised as declared and destroyed in reverse, so moving ca
    // up would hand it objects that do not exist yet.
    test::interposed_connection conn{shared_database->conn()};
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{conn, session, ini};
    int plain = 0, waybill = 0, courier = 0;
    int order = 0, quote = 0, preorder = 0, cancelled = 0, tomorrow = 0;

    dispatch_fixture()
    {
        // The grids' store goes into the temporary directory, which is new for each fixture, so no
        // grid settings from another test or from the user's own profile can influence the window.
        ui::list_grid::set_store_file(home.filePath(QStringLiteral("grids.ini")));
        auto &c = shared_database->conn();
        // Dependent tables come first: details point at pickups, and pickups at couriers, contacts
        // and customers. In the opposite order a foreign key could refuse the deletion.
        for (const char *table : {"q47_pickup_detail", "q47_pickup", "q47_courier", "customer_contact", "customer"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table), {});
        // The two customers differ in the waybill flag, which is what colours the payment column
        // of the preorder in the colour test.
        plain = add(QStringLiteral("INSERT INTO customer (name, q47_waybill) VALUES ('Sima Kft.', 0)"), "customer_id", "customer");
        waybill = add(QStringLiteral("INSERT INTO customer (name, q47_waybill) VALUES ('Fuvarleveles Kft.', 1)"), "customer_id",
                      "customer");
        c.execute(QStringLiteral("INSERT INTO customer_contact (customer_id, contact_name) VALUES (?, 'Kovács Anna')"), {Value(plain)});
        const int anna = max_of("customer_contact_id", "customer_contact");
        // The courier's number '17' is text and is not his key. The filter tests type the number,
        // while pickup() takes the key.
        courier = add(QStringLiteral("INSERT INTO q47_courier (number, name, mobile) VALUES ('17', 'Futó Feri', '06301234567')"),
                      "courier_id", "q47_courier");
        // type, customer, courier, time, storno, payment type
        order = pickup(1, plain, courier, QTime(9, 15), false, 2, anna);
        // The types in use are 1 for an order, 3 for a quote and 2 for a preorder. A 0 for the
        // courier or the contact means none.
        quote = pickup(3, plain, 0, QTime(10, 0), false, 2, 0);
        preorder = pickup(2, waybill, 0, QTime(11, 30), false, 1, 0);
        cancelled = pickup(1, plain, 0, QTime(12, 45), true, 1, 0);
        // Same type, customer, courier and time as the first order, one day later. Nothing but the
        // date can keep it out of the list.
        tomorrow = pickup(1, plain, courier, QTime(9, 15), false, 2, 0, day.addDays(1));
        // Every stop of the first order handed over; its header has no receiver.
        for (int position : {1, 2})
            c.execute(QStringLiteral("INSERT INTO q47_pickup_detail (q47_pickup_id, position, name, receiver) VALUES (?, ?, ?, 'Átvevő')"),
                      {Value(order), Value(position), Value(QStringLiteral("Állomás %1").arg(position))});
        ca.end_program = [] {};
        // The highest level the tests use. At 2 a deletion is refused, and at 1 the window may not
        // even be opened; tests that need those levels lower it themselves.
        services::globals().alk_jog = 3;
        services::globals().clock = [] { return core::wall_clock(day, QTime(8, 0)); };
    }
    ~dispatch_fixture()
    {
        // These globals outlive the fixture, so a fixed clock or a raised level would otherwise
        // leak into whatever runs next.
        services::globals().alk_jog = 0;
        services::globals().clock = [] { return core::now(); };
    }
    // Finds the key of the row just inserted as the largest one. This holds because a new row gets
    // a higher key than those present and nothing else inserts in between; call it directly after
    // the insert.
    int max_of(const char *key, const char *table)
    {
        return static_cast<int>(shared_database->conn()
                                    .query(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table)), {})
                                    .scalar()
                                    .to_int());
    }
    int add(const QString &sql, const char *key, const char *table)
    {
        shared_database->conn().execute(sql, {});
        return max_of(key, table);
    }
    // Stores one order and gives its key. The statement bypasses the interposed connection, so a
    // before_statement hook neither sees nor stops it. Zero keys are turned into NULL, which is
    // how an order without a courier is recognised as unassigned.
    int pickup(int type, int customer, int courier_id, QTime at, bool storno, int payment, int contact, QDate on = day)
    {
        shared_database->conn().execute(
            QStringLiteral("INSERT INTO q47_pickup (q47_pickup_type_id, customer_id, courier_id, pickup_date, storno, payment_type, "
                           "contact_id, q47_transportation_type_id) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
            {Value(type), Value(customer), courier_id ? Value(courier_id) : Value(), Value(core::wall_clock(on, at)), Value(storno),
             Value(payment), contact ? Value(contact) : Value()});
        return max_of("q47_pickup_id", "q47_pickup");
    }
    // The keys of the visible orders in list order, as text, so they can be compared with keys().
    // Without a cursor the result is an empty list.
    QStringList listed(const diszpecser_rules &r)
    {
        QStringList out;
        if (const core::Cursor *c = r.orders())
            for (int recno : c->visible_rows())
                out << c->value(recno, c->column_index(QStringLiteral("q47_pickup_id"))).to_text();
        return out;
    }
    // Gives the record number in the cursor, which is neither the order's key nor its row in the
    // grid. The list must be open, since the cursor is used without a check; -1 means that the
    // order is not visible.
    int recno_of(const diszpecser_rules &r, int key)
    {
        const core::Cursor *c = r.orders();
        for (int recno : c->visible_rows())
            if (c->value(recno, c->column_index(QStringLiteral("q47_pickup_id"))).to_int() == key)
                return recno;
        return -1;
    }
};

QStringList keys(std::initializer_list<int> list)
{
    QStringList out;
    for (int k : list)
        out << QString::number(k);
    return out;
}

} // namespace

class test_diszpecser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Returning early leaves the pointer null and is no failure; each test then checks for the
        // database itself.
        if (test::test_database::unavailable())
            return;
        server::register_procedures();
        shared_database = std::make_unique<test::test_database>();
        server::init_db(shared_database->conn());
    }
    // Released here and not at static destruction, so the database is closed while the application
    // object still exists.
    void cleanupTestCase() { shared_database.reset(); }

    void colours_and_strike_through()
    {
        PAKRO_NEED_DATABASE();
        dispatch_fixture f;
        test::scripted_messages m;
        diszpecser_rules r(f.ca);
        r.open();
        // The cancelled order is listed like the others, and the one of the next day is not. The
        // order of the keys is that of the pickup times, from 9:15 to 12:45.
        QCOMPARE(f.listed(r), keys({f.order, f.quote, f.preorder, f.cancelled}));
        const core::Cursor &c = *r.orders();
        auto look = [&](int key, int column) { return r.cell_style(c, f.recno_of(r, key), column); };
        const QColor yellow(255, 255, 0), red(255, 0, 0), cyan(0, 255, 255), white(255, 255, 255);
        // A quote is yellow across all ten columns, so its type overrides the rules that colour
        // single columns of the other orders.
        for (int column = 0; column < 10; ++column)
            QCOMPARE(look(f.quote, column).background, yellow);
        QCOMPARE(look(f.order, 0).background, red);  // every stop handed over, the header not
        QCOMPARE(look(f.order, 1).background, white);
        QCOMPARE(look(f.order, 2).background, QColor(0, 196, 49));
        QCOMPARE(look(f.preorder, 1).background, cyan);
        QCOMPARE(look(f.preorder, 3).background, cyan);
        // The preorder has payment type 1, the same as the cancelled order below, but its customer
        // is flagged for waybills. The waybill colour therefore has to win over the cash colour in
        // this column.
        QCOMPARE(look(f.preorder, 4).background, QColor(188, 122, 122));  // waybill customer
        QCOMPARE(look(f.preorder, 5).background, QColor(188, 122, 122));
        QCOMPARE(look(f.cancelled, 4).background, QColor(128, 128, 192));  // cash
        // Payment type 2 and no waybill flag: neither colour applies and the cell stays white.
        QCOMPARE(look(f.order, 4).background, white);
        QVERIFY(look(f.cancelled, 7).strike_out);
        QVERIFY(!look(f.order, 7).strike_out);
        // The stops of the first row are shown.
        QCOMPARE(r.stops()->count(), 2);
    }

    // The stops of the current order come in position order, and on SQLite
    // that order is the index's: nothing is sorted after the search.
    void the_stops_come_in_the_order_of_an_index()
    {
        PAKRO_NEED_DATABASE();
        dispatch_fixture f;
        test::scripted_messages m;
        auto &c = shared_database->conn();
        // The fixture already stored positions 1 and 2, so adding 4 before 3 makes the insertion
        // order 1, 2, 4, 3. A list without an ORDER BY would probably show that, and the
        // comparison below would catch it.
        for (int position : {4, 3})
            c.execute(QStringLiteral("INSERT INTO q47_pickup_detail (q47_pickup_id, position, name) VALUES (?, ?, ?)"),
                      {Value(f.order), Value(position), Value(QStringLiteral("Állomás %1").arg(position))});
        diszpecser_rules r(f.ca);
        r.open();
        QCOMPARE(r.current_order(), f.order);
        const core::Cursor &s = *r.stops();
        QStringList positions;
        for (int recno : s.visible_rows())
            positions << s.value(recno, s.column_index(QStringLiteral("position"))).to_text();
        QCOMPARE(positions, QStringList({"1", "2", "3", "4"}));
        if (c.kind() == db::backend::sqlite) {
            // The statement and its parameters are taken from the adapter after open(), so the
            // plan is that of the query the rules really run for the current order.
            const adapters::table_adapter &a = *f.ca.holder(QStringLiteral("q47_pickup_detail"));
            QString plan;
            // The last column of a plan row is its description. SQLite names a temporary B-tree
            // there when it has to sort, which is why that text must be missing while an index is
            // named.
            for (const auto &row : c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + a.statement(), a.statement_params()).rows)
                plan += row.back().to_text() + u'\n';
            QVERIFY2(plan.contains(QStringLiteral("USING INDEX")) && !plan.contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan));
        }
        r.close();
    }

    void filters_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("courier");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<bool>("tomorrow_number");
        QTest::addColumn<QStringList>("expected");  // names of the fixture's orders
        // The two conditions exclude each other: an order that has courier 17 is not unassigned,
        // so nothing is left.
        QTest::newRow("unassigned with a courier") << 1 << "17" << "" << "" << false << QStringList{};
        QTest::newRow("unassigned") << 1 << "" << "" << "" << false << QStringList{"quote", "preorder", "cancelled"};
        QTest::newRow("quotes") << 2 << "" << "" << "" << false << QStringList{"quote"};
        QTest::newRow("courier") << 0 << "17" << "" << "" << false << QStringList{"order"};
        // A number that belongs to no courier is ignored. Treating it as a condition would give an
        // empty list instead of all four orders.
        QTest::newRow("unknown courier filters nothing") << 0 << "99" << "" << "" << false
                                                         << QStringList{"order", "quote", "preorder", "cancelled"};
        QTest::newRow("a minute") << 0 << "" << "11:30" << "" << false << QStringList{"preorder"};
        // The time box holds a bare colon when nothing has been typed into its mask, so this text
        // counts as no time at all.
        QTest::newRow("bare mask") << 0 << "" << ":" << "" << false << QStringList{"order", "quote", "preorder", "cancelled"};
        // The blanks around the text are dropped, and "Anna" is found inside "Kovács Anna", so
        // this filter is not limited to the beginning of the name.
        QTest::newRow("contact") << 0 << "" << "" << " Anna " << false << QStringList{"order"};
        // The order number does not lift the limit to the day: tomorrow's order exists, yet the
        // list stays empty.
        QTest::newRow("number of another day") << 0 << "" << "" << "" << true << QStringList{};
    }
    void filters()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, option);
        QFETCH(QString, courier);
        QFETCH(QString, time);
        QFETCH(QString, contact);
        QFETCH(bool, tomorrow_number);
        QFETCH(QStringList, expected);
        dispatch_fixture f;
        test::scripted_messages m;
        diszpecser_rules r(f.ca);
        r.open();
        r.option = static_cast<diszpecser_rules::selection>(option);
        // Setting the option and the texts does not search by itself; reload() below applies them
        // together. The courier goes through courier_changed(), because the typed number first has
        // to be matched to a courier.
        if (!courier.isEmpty())
            r.courier_changed(courier);
        r.time_text = time;
        r.contact_text = contact;
        if (tomorrow_number)
            r.order_number = f.tomorrow;
        QVERIFY(r.reload());
        // Keys exist only after the fixture's inserts, so the data rows use names and this map
        // turns them into keys.
        const QMap<QString, int> named = {
            {"order", f.order}, {"quote", f.quote}, {"preorder", f.preorder}, {"cancelled", f.cancelled}};
        QStringList want;
        for (const QString &n : expected)
            want << QString::number(named[n]);
        QCOMPARE(f.listed(r), want);
        // The stops follow the first listed order; none for an empty list.
        QCOMPARE(r.stops() ? r.stops()->count() : 0, !want.isEmpty() && want.first() == QString::number(f.order) ? 2 : 0);
    }

    void delete_order()
    {
        PAKRO_NEED_DATABASE();
        dispatch_fixture f;
        test::scripted_messages m;
        diszpecser_rules r(f.ca);
        r.open();
        services::globals().alk_jog = 2;
        // At level 2 the call is turned down with a message, although no reply was scripted, and
        // the order stays for the steps that follow.
        QVERIFY(!r.delete_current());
        QCOMPARE(m.boxes.back().text, QStringLiteral("Ehhez nincs jogosultságod!"));
        services::globals().alk_jog = 3;

        // A refused deletion keeps the order, its stops and its place in the list.
        f.conn.before_statement = [](const QString &sql) {
            // The blank after the table name matters: it keeps the hook away from statements on
            // q47_pickup_detail. Work on the stops may thus get through before the order itself is
            // refused, and the 2 stops counted below show that none of it lasted.
            if (sql.startsWith(QStringLiteral("DELETE FROM q47_pickup ")))
                throw db::error(db::error::kind::refused, QStringLiteral("refused"));
        };
        m.script(answer::yes);
        QVERIFY(!r.delete_current());
        // The hook has to go before the next attempt, which must succeed.
        f.conn.before_statement = nullptr;
        QCOMPARE(f.listed(r).first(), QString::number(f.order));
        QCOMPARE(r.current_order(), f.order);
        QCOMPARE(shared_database->conn().query(QStringLiteral("SELECT COUNT(*) FROM q47_pickup_detail"), {}).scalar().to_int(), 2);

        m.script(answer::yes);
        QVERIFY(r.delete_current());
        QCOMPARE(f.listed(r), keys({f.quote, f.preorder, f.cancelled}));
        // The row after the deleted one becomes current, so dispatching can go on from the same
        // place in the list.
        QCOMPARE(r.current_order(), f.quote);
        // The whole table may be counted, since the first order was the only one with stops.
        QCOMPARE(shared_database->conn().query(QStringLiteral("SELECT COUNT(*) FROM q47_pickup_detail"), {}).scalar().to_int(), 0);
        QCOMPARE(shared_database->conn()
                     .query(QStringLiteral("SELECT COUNT(*) FROM q47_pickup WHERE q47_pickup_id = ?"), {Value(f.order)})
                     .scalar()
                     .to_int(),
                 0);
        // The last row's neighbour is the row before it.
        r.go_to_order(f.cancelled);
        m.script(answer::yes);
        QVERIFY(r.delete_current());
        // With the last row gone there is no next one, so the selection falls back from the
        // cancelled order to the preorder.
        QCOMPARE(r.current_order(), f.preorder);
        // No answer, no deletion.
        QVERIFY(!r.delete_current());
        QCOMPARE(f.listed(r), keys({f.quote, f.preorder}));
    }

    void new_order_loop()
    {
        PAKRO_NEED_DATABASE();
        dispatch_fixture f;
        test::scripted_messages m;
        diszpecser_rules r(f.ca);
        r.open();
        // A result of -2 asks for another empty form, and a key ends the loop and becomes the
        // current order. Two times -2 and then a key therefore make three calls.
        std::vector<int> results = {-2, -2, f.preorder};
        int calls = 0;
        r.order_form = [&](std::optional<int> key, bool split) {
            Q_ASSERT(!key && !split);
            return results[static_cast<size_t>(calls++)];
        };
        r.new_order();
        QCOMPARE(calls, 3);
        QCOMPARE(r.current_order(), f.preorder);
        // A result of 0 means that the form was closed without saving: the loop ends after one
        // call and the current order stays the preorder.
        results = {0};
        calls = 0;
        r.new_order();
        QCOMPARE(calls, 1);

        // A split that was saved makes the new order current.
        r.order_form = [&](std::optional<int> key, bool split) { return key == f.preorder && split ? f.cancelled : 0; };
        // The callback gives the new key only for a split of the preorder. The check below
        // therefore also proves that the earlier 0 left the current order alone and that its key
        // was passed on.
        r.split_current();
        QCOMPARE(r.current_order(), f.cancelled);
    }

    // "Elfelejt" after a save gives -2, and the next empty form is closed unsaved:
    // the order stored on the way is listed all the same.
    void new_order_loop_lists_an_order_stored_before_elfelejt()
    {
        PAKRO_NEED_DATABASE();
        dispatch_fixture f;
        test::scripted_messages m;
        diszpecser_rules r(f.ca);
        r.open();
        const QStringList before = f.listed(r);
        int entered = 0, calls = 0;
        r.order_form = [&](std::optional<int>, bool) {
            if (calls++ == 0) {
                entered = f.pickup(1, f.plain, 0, QTime(13, 0), false, 2, 0);
                // The return value -2 cannot carry a key, so the form reports the stored order
                // through this field. Without it the 0 from the second call would look as if
                // nothing had been saved.
                r.stored_by_order_form = entered;
                return -2;
            }
            return 0;
        };
        r.new_order();
        QCOMPARE(calls, 2);
        QVERIFY(f.listed(r).contains(QString::number(entered)));
        QCOMPARE(r.current_order(), entered);

        // nothing stored: the list stays the snapshot it was
        const QStringList now = f.listed(r);
        r.order_form = [&](std::optional<int>, bool) {
            // Stored without being reported, as if by another workstation. The list must not pick
            // it up, which also shows that the report from the first run is no longer in effect.
            f.pickup(1, f.plain, 0, QTime(14, 0), false, 2, 0);
            return 0;
        };
        r.new_order();
        QCOMPARE(f.listed(r), now);
        // One more than at the start: the order at 13:00 is in the list and the one at 14:00 is
        // not.
        QCOMPARE(now.size(), before.size() + 1);
    }

    void form_main_path()
    {
        PAKRO_NEED_DATABASE();
        dispatch_fixture f;
        test::scripted_messages m;
        instant::diszpecser_form form(f.ca);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Diszpécser"));
        QCOMPARE(form.g->model()->rowCount(), 4);
        QCOMPARE(form.g->model()->headerData(9, Qt::Horizontal).toString(), QStringLiteral("Futár telefonszáma"));
        // The cursor's record number has to be translated into a grid row, because the model is
        // addressed by row.
        const int cancelled_row = form.g->model()->row_of(f.recno_of(form.rules(), f.cancelled));
        QVERIFY(form.g->model()->data(form.g->model()->index(cancelled_row, 0), Qt::FontRole).value<QFont>().strikeOut());
        QCOMPARE(form.g->model()->data(form.g->model()->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(form.d->model()->rowCount(), 2);

        // Enter opens the current order in the order form.
        std::optional<int> opened;
        form.rules().order_form = [&](std::optional<int> key, bool) {
            opened = key;
            return key.value_or(0);
        };
        // The keys below are handled by the grid, so it gets the focus before Enter, Down and F3
        // are sent.
        form.g->view()->setFocus();
        QTest::keyClick(form.g->view(), Qt::Key_Return);
        // An optional that is still empty would mean that Enter never reached the order form; a
        // wrong key would mean that another row was opened.
        QCOMPARE(opened, std::optional<int>(f.order));
        QCOMPARE(form.rules().current_order(), f.order);

        // Moving down shows the next order's stops (none).
        QTest::keyClick(form.g->view(), Qt::Key_Down);
        QCOMPARE(form.rules().current_order(), f.quote);
        QCOMPARE(form.d->model()->rowCount(), 0);

        // F3 with Yes deletes it and the next row becomes current.
        m.script(answer::yes);
        // The quote is current after the step down, so it is the order deleted here, and the
        // preorder below it takes its place.
        QTest::keyClick(form.g->view(), Qt::Key_F3);
        QCOMPARE(form.g->model()->rowCount(), 3);
        QCOMPARE(form.rules().current_order(), f.preorder);

        // "Árajánlatok" after the quote went: an empty list.
        form.optArajanlatok->setChecked(true);
        // The option takes effect with the refresh button. The list is then empty because the only
        // quote was just deleted, and the stops of the previous order must vanish with it.
        QTest::mouseClick(form.cmdFrissites, Qt::LeftButton);
        QCOMPARE(form.g->model()->rowCount(), 0);
        QCOMPARE(form.d->model()->rowCount(), 0);

        // The search boxes take no more than the columns they are matched against.
        form.txtKontakt->setFocus();
        QTest::keyClicks(form.txtKontakt, QString(60, u'A'));
        QCOMPARE(form.txtKontakt->text(), QString(50, u'A'));
        form.txtFutarkod->setFocus();
        QTest::keyClicks(form.txtFutarkod, QString(60, u'9'));
        QCOMPARE(form.txtFutarkod->text(), QString(50, u'9'));
        form.reject();
    }

    void below_level_two_no_window()
    {
        PAKRO_NEED_DATABASE();
        dispatch_fixture f;
        test::scripted_messages m;
        // Lowers the level that the fixture has set to 3; the fixture's destructor resets it.
        // may_open() is asked without a rules object, so the refusal and its message come before
        // any list is opened.
        services::globals().alk_jog = 1;
        QVERIFY(!diszpecser_rules::may_open());
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes.front().text, QStringLiteral("Ehhez nincs jogosultságod!"));
    }
};

QTEST_MAIN(test_diszpecser)
#include "test_diszpecser.moc"
