/*
 * Runs the order rules and their form against a real database and checks both sides of each
 * action: the message boxes it raised and the rows it stored. Each test builds a fixture that
 * empties the tables and sets the user globals, fills an order through the rules object, saves or
 * changes it, then reads the tables back on the unwrapped connection. Refusals and races come from
 * a hook on the wrapped connection, which sees the statements the rules send. The database is
 * shared by the whole run, so a fixture may be built just when one was created.
 */
#include "core/data_session.h"
#include "db/error.h"
#include "instant/megrendelesek_q47_form.h"
#include "instant/megrendelesek_q47_rules.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/settings_record.h"
#include "support/interposed_connection.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <thread>
#include <QApplication>
#include <QTest>

using core::Decimal;
using core::Value;
using instant::megrendelesek_q47_rules;
using icon = platform::messages::icon;
using answer = platform::messages::answer;
using focus_to = megrendelesek_q47_rules::focus_to;

namespace {

// Null until initTestCase creates it, and still null when no database is available. The fixtures
// dereference it unchecked, which is why the tests put PAKRO_NEED_DATABASE ahead of them.
std::unique_ptr<test::test_database> shared_database;

// One workstation of the instant line over the shared database, with a
// customer and its contact; a statement hook may refuse what reaches the server.
struct order_fixture {
    // The rules work through this wrapper by way of ca, while scalar() and column() go straight to
    // the shared connection and so never trigger the hook. Declaration order matters: ini takes
    // session and home, and ca takes conn, session and ini, so each must already be constructed.
    test::interposed_connection conn{shared_database->conn()};
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{conn, session, ini};
    int customer = 0;
    int contact = 0;

    // Empties the tables left by the previous test, details before headers and contacts before
    // customers, then adds one customer with one contact. The user code 7 set here is what later
    // shows up as inserted_by, and level 3 is the one at which storno() goes through.
    order_fixture()
    {
        auto &c = shared_database->conn();
        for (const char *table : {"q47_pickup_detail", "q47_pickup", "q47_address", "customer_contact", "customer"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table), {});
        c.execute(QStringLiteral("INSERT INTO customer (name, postal_code, city, street) VALUES (?, ?, ?, ?)"),
                  {Value(QStringLiteral("Fuvaros Kft.")), Value(1117), Value(QStringLiteral("Budapest")),
                   Value(QStringLiteral("Irinyi József utca 4."))});
        // The table was emptied just above and received one row, so the maximum is that row's key.
        customer = static_cast<int>(scalar(QStringLiteral("SELECT MAX(customer_id) FROM customer")).to_int());
        c.execute(QStringLiteral("INSERT INTO customer_contact (customer_id, contact_name) VALUES (?, ?)"),
                  {Value(customer), Value(QStringLiteral("Nagy Péter"))});
        contact = static_cast<int>(scalar(QStringLiteral("SELECT MAX(customer_contact_id) FROM customer_contact")).to_int());
        // Replaced by a no-op so that a call to it cannot end the test process.
        ca.end_program = [] {};
        auto &g = services::globals();
        g.alk_kod = 7;
        g.alk_jog = 3;
    }
    // The globals outlive the fixture, so the two values set by the constructor go back to zero.
    // The clock is not among them: a test that replaces it restores it itself.
    ~order_fixture()
    {
        services::globals().alk_kod = 0;
        services::globals().alk_jog = 0;
    }

    Value scalar(const QString &sql, const std::vector<Value> &params = {})
    {
        return shared_database->conn().query(sql, params).scalar();
    }
    // Turns a null into the text NULL, so a value that was never stored can be told from an empty
    // one in a list comparison. Trimming removes padding around stored texts.
    QStringList column(const QString &sql, const std::vector<Value> &params = {})
    {
        QStringList out;
        for (const auto &row : shared_database->conn().query(sql, params).rows)
            out << (row.front().is_null() ? QStringLiteral("NULL") : row.front().to_text().trimmed());
        return out;
    }

    // A new order of this customer with its contact and the named stops after stop 1.
    void fill(megrendelesek_q47_rules &r, const QStringList &stops)
    {
        // The orderer goes in before first_record(), because stop 1 comes out with the customer's
        // name. The named stops are therefore stops 2, 3 and so on.
        r.open();
        r.orderer_changed(QString::number(customer));
        r.contact_id = contact;
        r.first_record();
        int n = 0;
        for (const QString &name : stops) {
            r.append_stop();
            core::Cursor &t = r.tmpMeg();
            t.set(QStringLiteral("Nev"), Value(name));
            // The counter is raised here and reused by the lines below, so this must stay the
            // first use in the loop. The first named stop gets 1001, "Fő utca 1." and price 500,
            // the second 1002, "Fő utca 2." and 1000.
            t.set(QStringLiteral("Irsz"), Value(1000 + ++n));
            t.set(QStringLiteral("Utca"), Value(QStringLiteral("Fő utca %1.").arg(n)));
            t.set(QStringLiteral("ltd"), Value(Decimal(4750000000 + n, 8)));
            t.set(QStringLiteral("lng"), Value(Decimal(1900000000 + n, 8)));
            t.set(QStringLiteral("Ar"), Value(Decimal::from_int(500 * n)));
        }
        // Leaves stop 1 current; a test that edits another stop has to move there first.
        r.tmpMeg().go_top();
    }
    QStringList stop_names(int key)
    {
        return column(QStringLiteral("SELECT name FROM q47_pickup_detail WHERE q47_pickup_id = ? ORDER BY position"), {Value(key)});
    }
    QStringList texts(const test::scripted_messages &m)
    {
        QStringList out;
        for (const auto &b : m.boxes)
            out << b.text;
        return out;
    }
};

// Another workstation on a connection of its own.
struct workstation {
    // A separate connection gives this workstation its own transactions, so its save can really
    // compete with the fixture's. It also bypasses the fixture's statement hook. As in the
    // fixture, ca comes last because it is built from the members above it.
    std::unique_ptr<db::Connection> conn = shared_database->connect();
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{*conn, session, ini};
};

} // namespace

// Each test slot builds its own order_fixture, so the tests do not depend on one another's rows or
// order. A slot ending in _data supplies the table of rows for the slot with the same name.
class test_megrendelesek_q47_save : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a database it returns early and leaves shared_database null instead of failing the
    // run.
    void initTestCase()
    {
        if (test::test_database::unavailable())
            return;
        server::register_procedures();
        shared_database = std::make_unique<test::test_database>();
        server::init_db(shared_database->conn());
    }
    // Releases the database while the application object still exists, rather than during static
    // destruction after main().
    void cleanupTestCase() { shared_database.reset(); }

    // The fault number is the rank of the check: 0 is the one that must speak first and 3 the
    // last. A new check needs its place in this order and a matching step in checks_in_order().
    void checks_in_order_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        QTest::newRow("charge code missing") << 0 << QStringLiteral("Van olyan sor, ahol nem lett költségkód megadva!")
                                             << int(focus_to::charge_code_column);
        QTest::newRow("no contact") << 1 << QStringLiteral("Kontakt személyt meg kell adni!") << int(focus_to::contact);
        QTest::newRow("unknown orderer") << 2 << QStringLiteral("Ismeretlen ügyfélkód!") << int(focus_to::orderer);
        QTest::newRow("courier, not priced") << 3 << QStringLiteral("Az árazás még nem történt meg!") << int(focus_to::arazas);
    }
    void checks_in_order()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, fault);
        QFETCH(QString, message);
        QFETCH(int, focus);
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules r(f.ca);
        f.fill(r, {QStringLiteral("Cél")});
        // Each case also breaks every later check: the earlier one must speak first.
        if (fault <= 0)
            r.charge_code_needed = true;
        // With fault 1 the charge code stays in order, while contact, orderer and courier are all
        // wrong; still, just the contact message may appear.
        if (fault <= 1)
            r.contact_id = -1;
        // The fixture holds a single customer, so a key 1000 higher belongs to nobody.
        if (fault <= 2)
            r.new_customer_id = f.customer + 1000;
        if (fault <= 3)
            r.header.courier_code = QStringLiteral("12");
        // Drops whatever was shown while the order was being filled, so the list below holds the
        // messages of the save alone.
        m.clear();
        QVERIFY(!r.rogzites());
        QCOMPARE(f.texts(m), QStringList{message});
        QCOMPARE(int(r.focus_request), focus);
        // A failed check must stop the save before a header row is written.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM q47_pickup")).to_int(), 0);
    }

    // Counterpart of the "courier, not priced" row: the same unpriced order goes through when no
    // courier code is set. After the save the new key must appear in pickup_id, in vissza and, as
    // text, in the order number.
    void unpriced_order_without_courier_saves()
    {
        PAKRO_NEED_DATABASE();
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules r(f.ca);
        f.fill(r, {QStringLiteral("Cél")});
        QVERIFY(r.rogzites());
        QCOMPARE(f.texts(m).last(), QStringLiteral("A rögzítés OK."));
        QVERIFY(r.pickup_id > 0);
        QCOMPARE(r.vissza, r.pickup_id);
        QCOMPARE(r.header.fuvarszam, QString::number(r.pickup_id));
        QVERIFY(r.buttons.storno);
        QCOMPARE(f.scalar(QStringLiteral("SELECT transportation_cost FROM q47_pickup")).to_decimal(), Decimal());
    }

    // A second save updates the header in place but writes the stops as new rows with new keys.
    // What the hand-over recorded on a stop must therefore be carried over to the new row at the
    // same position, and the address book must not gain duplicates.
    void second_save_replaces_stops_and_keeps_the_handover()
    {
        PAKRO_NEED_DATABASE();
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules r(f.ca);
        // Two spellings of one address-book entry.
        f.fill(r, {QStringLiteral("Kis  Pál 'Kft"), QStringLiteral("Posta")});
        // Index 0 is the customer's own stop, so index 2 is "Posta". It is rewritten to the
        // address of stop 2, differing just in the apostrophe character and in the number of
        // spaces.
        r.tmpMeg().go_to(r.tmpMeg().visible_rows().at(2));
        r.tmpMeg().set(QStringLiteral("Nev"), Value(QStringLiteral("Kis Pál `Kft")));
        r.tmpMeg().set(QStringLiteral("Irsz"), Value(1001));
        r.tmpMeg().set(QStringLiteral("Utca"), Value(QStringLiteral("Fő  utca 1.")));
        r.header.pay_at_delivery = Decimal::from_int(12000);
        QVERIFY(r.rogzites());
        const int key = r.pickup_id;
        QCOMPARE(f.scalar(QStringLiteral("SELECT inserted_by FROM q47_pickup WHERE q47_pickup_id = ?"), {Value(key)}).to_int(), 7);
        QVERIFY(f.scalar(QStringLiteral("SELECT modified_by FROM q47_pickup WHERE q47_pickup_id = ?"), {Value(key)}).is_null());
        QCOMPARE(f.scalar(QStringLiteral("SELECT pay_at_delivery_amount FROM q47_pickup")).to_decimal(), Decimal::from_int(12000));
        QCOMPARE(f.column(QStringLiteral("SELECT position FROM q47_pickup_detail ORDER BY position")),
                 (QStringList{"1", "2", "3"}));
        // The stop rows keep the double space as typed but have the apostrophe turned into a
        // backtick. In the address book the spaces are collapsed as well, so both spellings fall
        // into one entry beside the customer's.
        QCOMPARE(f.stop_names(key), (QStringList{"Fuvaros Kft.", "Kis  Pál `Kft", "Kis Pál `Kft"}));
        QCOMPARE(f.column(QStringLiteral("SELECT nev FROM q47_address ORDER BY nev")),
                 (QStringList{"Fuvaros Kft.", "Kis Pál `Kft"}));
        const QStringList first_keys = f.column(QStringLiteral("SELECT q47_pickup_detail_id FROM q47_pickup_detail ORDER BY position"));

        // The hand-over form records stop 2 meanwhile.
        shared_database->conn().execute(
            QStringLiteral("UPDATE q47_pickup_detail SET receiver = ?, extra_cost = ?, extra_cost_amount = ?, extra_cost_total = ? "
                           "WHERE q47_pickup_id = ? AND position = 2"),
            {Value(QStringLiteral("Portás")), Value(250), Value(4), Value(1000), Value(key)});

        // A different user for the second save separates the two columns: inserted_by must stay 7
        // and modified_by become 8. The hand-over update went past r, which is not reopened, so
        // the save has to take those values from the table.
        services::globals().alk_kod = 8;
        QVERIFY(r.rogzites());
        QCOMPARE(r.pickup_id, key);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM q47_pickup")).to_int(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT inserted_by FROM q47_pickup")).to_int(), 7);
        QCOMPARE(f.scalar(QStringLiteral("SELECT modified_by FROM q47_pickup")).to_int(), 8);
        const QStringList second_keys = f.column(QStringLiteral("SELECT q47_pickup_detail_id FROM q47_pickup_detail ORDER BY position"));
        QCOMPARE(second_keys.size(), 3);
        // Not one old key may survive, which proves that the stops were replaced and not updated.
        for (const QString &k : second_keys)
            QVERIFY(!first_keys.contains(k));
        QCOMPARE(f.column(QStringLiteral("SELECT receiver FROM q47_pickup_detail ORDER BY position")),
                 (QStringList{"NULL", "Portás", "NULL"}));
        QCOMPARE(f.column(QStringLiteral("SELECT extra_cost_total FROM q47_pickup_detail ORDER BY position")),
                 (QStringList{"NULL", "1000", "NULL"}));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM q47_address")).to_int(), 2);
    }

    // A save is all or nothing: when one stop is refused, the header note, the stop rows and the
    // address book must read as before. The rules object must also keep the key it had, or stay
    // without one if the order was new.
    void refused_stop_leaves_everything_as_before()
    {
        PAKRO_NEED_DATABASE();
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules r(f.ca);
        f.fill(r, {QStringLiteral("Egy"), QStringLiteral("Kettő")});
        QVERIFY(r.rogzites());
        const int key = r.pickup_id;
        const QStringList stops_before = f.column(QStringLiteral("SELECT q47_pickup_detail_id FROM q47_pickup_detail ORDER BY position"));
        const QStringList book_before = f.column(QStringLiteral("SELECT nev FROM q47_address ORDER BY nev"));

        // A new name on stop 2, and the server refuses the third stop's row.
        r.tmpMeg().go_to(r.tmpMeg().visible_rows().at(1));
        r.tmpMeg().set(QStringLiteral("Nev"), Value(QStringLiteral("Új név")));
        r.header.note = QStringLiteral("változott");
        // The order has three stops, the customer's plus two, so the refusal hits the last insert,
        // when two new stop rows are already written and have to be undone. Statements with any
        // other beginning pass through.
        int inserts = 0;
        f.conn.before_statement = [&](const QString &sql) {
            if (sql.startsWith(QStringLiteral("INSERT INTO q47_pickup_detail")) && ++inserts == 3)
                throw db::error(db::error::kind::refused, QStringLiteral("refused"));
        };
        m.clear();
        QVERIFY(!r.rogzites());
        f.conn.before_statement = nullptr;
        const QStringList shown = f.texts(m);
        // Guards the indexing below: QVERIFY leaves the test when fewer than two messages were
        // shown.
        QVERIFY(shown.size() >= 2);
        QCOMPARE(shown.at(shown.size() - 2), QStringLiteral("A 3. sort nem sikerült tárolni!"));
        QCOMPARE(shown.last(), QStringLiteral("A rögzítés sikertelen volt!"));
        QCOMPARE(f.column(QStringLiteral("SELECT q47_pickup_detail_id FROM q47_pickup_detail ORDER BY position")), stops_before);
        QCOMPARE(f.column(QStringLiteral("SELECT nev FROM q47_address ORDER BY nev")), book_before);
        // The note is still empty, so the header change was rolled back together with the stops.
        QCOMPARE(f.column(QStringLiteral("SELECT note FROM q47_pickup")), QStringList{QString()});
        QCOMPARE(r.pickup_id, key);

        // A new order refused the same way leaves no header and the form detached.
        megrendelesek_q47_rules n(f.ca);
        f.fill(n, {QStringLiteral("Három"), QStringLiteral("Négy")});
        // The counter ended at 3 in the first half; without the reset the hook would never hit the
        // third insert again.
        inserts = 0;
        f.conn.before_statement = [&](const QString &sql) {
            if (sql.startsWith(QStringLiteral("INSERT INTO q47_pickup_detail")) && ++inserts == 3)
                throw db::error(db::error::kind::refused, QStringLiteral("refused"));
        };
        QVERIFY(!n.rogzites());
        f.conn.before_statement = nullptr;
        // The header number must not stay in the form after the rollback, or the next save would
        // look for a row that does not exist. The single header counted below is the first
        // order's.
        QCOMPARE(n.pickup_id, 0);
        QCOMPARE(n.vissza, 0);
        QCOMPARE(n.header.fuvarszam, QString());
        QVERIFY(!n.buttons.storno);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM q47_pickup")).to_int(), 1);
        // Saving again stores the order whole.
        QVERIFY(n.rogzites());
        QCOMPARE(f.stop_names(n.pickup_id), (QStringList{"Fuvaros Kft.", "Három", "Négy"}));
    }

    // Two saves of one order overlap, and the result must be the complete stop list of one of
    // them, never a mixture. Whether the second save succeeds is left open; the first must.
    void two_workstations_leave_one_saves_stops()
    {
        PAKRO_NEED_DATABASE();
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules a(f.ca);
        f.fill(a, {QStringLiteral("A1"), QStringLiteral("A2")});
        QVERIFY(a.rogzites(true));
        const int key = a.pickup_id;

        workstation other;
        megrendelesek_q47_rules b(other.ca);
        // Loaded after the first save, so both workstations start from the same three stops. This
        // one renames the last and adds another, giving four, while the other just renames the
        // last.
        b.open(key);
        b.tmpMeg().go_bottom();
        b.tmpMeg().set(QStringLiteral("Nev"), Value(QStringLiteral("B2")));
        b.append_stop();
        b.tmpMeg().set(QStringLiteral("Nev"), Value(QStringLiteral("B3")));

        // The other save starts while this one is between its first and second stop.
        std::thread racer;
        bool other_saved = false;
        int inserts = 0;
        // Only the fixture's connection is counted, so the other workstation's inserts do not
        // disturb the number. The test for exactly 2 starts the thread once, and the pause gives
        // its save time to reach the server while this one is still unfinished.
        f.conn.before_statement = [&](const QString &sql) {
            if (sql.startsWith(QStringLiteral("INSERT INTO q47_pickup_detail")) && ++inserts == 2) {
                racer = std::thread([&] { other_saved = b.rogzites(true); });
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        };
        a.tmpMeg().go_bottom();
        a.tmpMeg().set(QStringLiteral("Nev"), Value(QStringLiteral("A2 új")));
        const bool this_saved = a.rogzites(true);
        f.conn.before_statement = nullptr;
        // The join must come before other_saved is read, since the thread writes it. It also
        // relies on the hook having started the thread, which three stops ensure: joining a thread
        // that never started throws.
        racer.join();
        QVERIFY(this_saved);
        const QStringList stored = f.stop_names(key);
        // If the second save went through, it came last and its four stops stand. If it was
        // refused, the first save's three stops remain.
        if (other_saved)
            QCOMPARE(stored, (QStringList{"Fuvaros Kft.", "A1", "B2", "B3"}));
        else
            QCOMPARE(stored, (QStringList{"Fuvaros Kft.", "A1", "A2 új"}));
    }

    // Takes the same rules through the real widgets: saving by either button, focus after a failed
    // check, and the forget button, which asks first and then closes the form with vissza at -2.
    void form_saves_and_forgets()
    {
        PAKRO_NEED_DATABASE();
        order_fixture f;
        test::scripted_messages m;
        instant::megrendelesek_q47_form form(f.ca);
        // The form has to be shown, or the isVisible() check at the end would pass without the
        // form having closed.
        form.show();
        form.txtMegrendelo->setText(QString::number(f.customer));
        form.rules().contact_id = f.contact;
        form.rules().first_record();
        form.txtMegjegyzes->setFocus();
        QTest::mouseClick(form.cmdRogzites, Qt::LeftButton);
        QCOMPARE(f.texts(m).last(), QStringLiteral("A rögzítés OK."));
        const int key = form.rules().pickup_id;
        QVERIFY(key > 0);
        QCOMPARE(form.txtFuvarszam->text(), QString::number(key));
        QVERIFY(form.cmdStorno->isEnabled());
        QCOMPARE(f.stop_names(key), QStringList{"Fuvaros Kft."});

        // A failed check puts the focus where it names.
        form.rules().contact_id = -1;
        QTest::mouseClick(form.cmdRogzitesAlso, Qt::LeftButton);
        QCOMPARE(f.texts(m).last(), QStringLiteral("Kontakt személyt meg kell adni!"));
        // focusWidget() is asked of the form rather than hasFocus() of the field, because it
        // answers even when the window is not the active one.
        QCOMPARE(form.focusWidget(), static_cast<QWidget *>(form.txtKontakt));

        // The answer must be queued before the click, since the question is raised inside it.
        m.script(answer::yes);
        QTest::mouseClick(form.cmdElfelejt, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.rules().vissza, -2);
    }

    // A name of 60 characters costs a warning but not the save: the stop row keeps it in full, and
    // the address book holds just the customer's entry.
    void long_name_stays_out_of_the_book()
    {
        PAKRO_NEED_DATABASE();
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules r(f.ca);
        const QString long_name = QString(60, u'x');
        f.fill(r, {long_name});
        QVERIFY(r.rogzites());
        QCOMPARE(f.texts(m).size(), 2);  // the one warning, then OK
        QCOMPARE(m.boxes.front().i, icon::warning);
        QCOMPARE(f.stop_names(r.pickup_id).last(), long_name);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM q47_address")).to_int(), 1);
    }

    // closes is the return value expected from storno() and stored the cancel flag expected in the
    // table. The first two rows script a Yes, so their refusal cannot come from the answer.
    void storno_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("type");  // q47_pickup_type_id
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("stored");
        QTest::newRow("level 2 does nothing") << 2 << 1 << true << false << 0;
        QTest::newRow("a quote is refused") << 3 << 3 << true << false << 0;
        QTest::newRow("No keeps it") << 3 << 1 << false << false << 0;
        QTest::newRow("Yes cancels") << 3 << 1 << true << true << 1;
    }
    void storno()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(int, type);
        QFETCH(bool, yes);
        QFETCH(bool, closes);
        QFETCH(int, stored);
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules r(f.ca);
        f.fill(r, {QStringLiteral("Cél")});
        // The header holds an index into pickup_types, not the type's id, so the id from the test
        // row has to be looked up.
        for (size_t i = 0; i < r.pickup_types.size(); ++i)
            if (r.pickup_types[i].id == type)
                r.header.pickup_type_index = static_cast<int>(i);
        QVERIFY(r.rogzites());
        const int key = r.pickup_id;
        // Lowered after the save, so the level acts on the cancel alone.
        services::globals().alk_jog = level;
        m.clear();
        m.script(yes ? answer::yes : answer::no);
        QCOMPARE(r.storno(), closes);
        // Cancelling sets vissza to -2, as forgetting the form does; in the other rows it keeps
        // the key from the save.
        QCOMPARE(r.vissza, closes ? -2 : key);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COALESCE(storno, 0) FROM q47_pickup")).to_int(), stored);
        // Cancelling marks the header and deletes nothing: the customer's stop and the named one
        // are both still there.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM q47_pickup_detail")).to_int(), 2);
        if (type == 3)
            QCOMPARE(f.texts(m), QStringList{QStringLiteral("Árajánlatot nem stornózunk!")});
        if (level < 3)
            QVERIFY(m.boxes.empty());
    }

    // Copying stores a new order at once, without the usual confirmation. The copy takes over
    // stops, prices and cost, but gets type 2 and a pickup time one day ahead, while the original
    // keeps type 1.
    void copy_is_a_preorder_for_tomorrow()
    {
        PAKRO_NEED_DATABASE();
        order_fixture f;
        test::scripted_messages m;
        // A fixed clock makes the date comparison exact: a copy made on 14 May at 9:30 must be
        // stored for 15 May at 9:30.
        const QDateTime now = core::wall_clock(QDate(2024, 5, 14), QTime(9, 30));
        services::globals().clock = [now] { return now; };
        megrendelesek_q47_rules r(f.ca);
        f.fill(r, {QStringLiteral("Egy"), QStringLiteral("Kettő")});
        r.header.total = Decimal::from_int(4321);
        QVERIFY(r.rogzites());
        const int original = r.pickup_id;

        megrendelesek_q47_rules c(f.ca);
        c.open();
        QStringList asked;
        // Stands in for the input dialog: it records the texts it was given and answers with the
        // number of the order to copy.
        c.input_value = [&](const QString &caption, const QString &button, const QString &label, const QString &start) {
            asked << caption << button << label << start;
            return QString::number(original);
        };
        m.clear();
        c.bemasolas();
        QCOMPARE(asked, (QStringList{"Adja meg a fuvarszámot", "    Rendben   ", "Fuvarszám: ", ""}));
        QVERIFY(m.boxes.empty());  // no "A rögzítés OK."
        QVERIFY(c.pickup_id > 0 && c.pickup_id != original);
        QCOMPARE(c.focus_request, focus_to::requested);
        const Value copy(c.pickup_id);
        QCOMPARE(f.scalar(QStringLiteral("SELECT q47_pickup_type_id FROM q47_pickup WHERE q47_pickup_id = ?"), {copy}).to_int(), 2);
        QCOMPARE(f.scalar(QStringLiteral("SELECT pickup_date FROM q47_pickup WHERE q47_pickup_id = ?"), {copy}).as_datetime(),
                 now.addDays(1));
        QCOMPARE(f.scalar(QStringLiteral("SELECT transportation_cost FROM q47_pickup WHERE q47_pickup_id = ?"), {copy}).to_decimal(),
                 Decimal::from_int(4321));
        QCOMPARE(f.stop_names(c.pickup_id), f.stop_names(original));
        QCOMPARE(f.column(QStringLiteral("SELECT price FROM q47_pickup_detail WHERE q47_pickup_id = ? ORDER BY position"), {copy}),
                 f.column(QStringLiteral("SELECT price FROM q47_pickup_detail WHERE q47_pickup_id = ? ORDER BY position"),
                          {Value(original)}));
        QCOMPARE(f.scalar(QStringLiteral("SELECT q47_pickup_type_id FROM q47_pickup WHERE q47_pickup_id = ?"), {Value(original)}).to_int(),
                 1);

        // An unknown number does nothing else.
        c.input_value = [](const QString &, const QString &, const QString &, const QString &) { return QStringLiteral("999999"); };
        m.clear();
        c.bemasolas();
        QCOMPARE(f.texts(m), QStringList{QStringLiteral("Ismeretlen fuvarszám!")});
        // The fixture does not restore the clock, so the test has to, or later tests would run at
        // the fixed time.
        services::globals().clock = [] { return core::now(); };
    }

    void insert_and_delete_stops()
    {
        PAKRO_NEED_DATABASE();
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules r(f.ca);
        f.fill(r, {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")});
        core::Cursor &t = r.tmpMeg();
        // Reads each row by its record number without moving the cursor, so the checks on the
        // current row after a call to it still see where the operation left it.
        auto names = [&t] {
            QStringList out;
            for (int recno : t.visible_rows())
                out << t.value(recno, t.column_index(QStringLiteral("poz"))).to_text() + u':' +
                           t.value(recno, t.column_index(QStringLiteral("Nev"))).to_text();
            return out;
        };
        t.go_top();
        QVERIFY(!r.beszuras());  // nothing before stop 1
        QVERIFY(!r.delete_record());
        // From stop 1 this lands on stop 3, "C". The insert goes in front of it and becomes
        // current as position 3 with Allomas 2, while C, D and E move on to 4, 5 and 6.
        t.skip(2);  // stop 3
        QVERIFY(r.beszuras());
        QCOMPARE(t.get(QStringLiteral("poz")).to_int(), 3);
        QCOMPARE(t.get(QStringLiteral("Allomas")).to_int(), 2);
        QCOMPARE(names(), (QStringList{"1:Fuvaros Kft.", "2:B", "3:", "4:C", "5:D", "6:E"}));
        t.go_bottom();
        QVERIFY(r.delete_record());
        // When the last stop is deleted, the cursor falls back to the new last one.
        QCOMPARE(t.get(QStringLiteral("Nev")).to_text(), QStringLiteral("D"));
        t.go_top();
        t.skip(3);  // 4:C
        QVERIFY(r.delete_record());
        QCOMPARE(names(), (QStringList{"1:Fuvaros Kft.", "2:B", "3:", "4:D"}));
        // When a middle stop is deleted, the next one becomes current and moves up: D goes from
        // position 5 to 4.
        QCOMPARE(t.get(QStringLiteral("Nev")).to_text(), QStringLiteral("D"));
    }

    // The reply must be two numbers separated by a comma, with the latitude in range: 147.1 is
    // refused because latitudes end at 90. An empty reply is refused too.
    void map_coordinates_data()
    {
        QTest::addColumn<QString>("back");
        QTest::addColumn<bool>("taken");
        QTest::newRow("decimal pair") << "47.4979,19.0402" << true;
        QTest::newRow("no comma") << "47.4979" << false;
        QTest::newRow("latitude out of range") << "147.1,19.0" << false;
        QTest::newRow("not a number") << "abc,19.0" << false;
        QTest::newRow("empty") << "" << false;
    }
    void map_coordinates()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, back);
        QFETCH(bool, taken);
        order_fixture f;
        test::scripted_messages m;
        megrendelesek_q47_rules r(f.ca);
        f.fill(r, {QStringLiteral("Cél")});
        core::Cursor &t = r.tmpMeg();
        t.go_bottom();
        // Set beforehand so that its clearing can be seen: accepted coordinates reset the mark, a
        // refused reply leaves it on.
        t.set(QStringLiteral("modositva"), Value(true));
        QString asked;
        r.terkep_hook = [&](const QString &address) {
            asked = address;
            return back;
        };
        r.terkep();
        QCOMPARE(asked, QStringLiteral("1001 Fő utca 1."));
        // fill() gave the stop a different latitude, so equality with the reply shows whether it
        // was taken. Comparing that result with the flag covers the accepted and the refused rows
        // in one check.
        QCOMPARE(t.get(QStringLiteral("ltd")).to_decimal() == Decimal::parse(QStringLiteral("47.4979"))->rounded(8), taken);
        QCOMPARE(t.get(QStringLiteral("modositva")).to_bool(), !taken);
        // The order must still save after a refused reply.
        QVERIFY(r.rogzites());
    }
};

// The .moc include after it is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(test_megrendelesek_q47_save)
#include "test_megrendelesek_q47_save.moc"
