/*
 * Tests the entry of a consignment, first through the rules object and at the end through the
 * form, against a real database. A test builds an entry_fixture, which needs the database made in
 * initTestCase, chooses a sender, fills the fields and calls save; it then checks the outcome, the
 * message boxes and the stored rows. The waybill form is replaced by a callback that notes the
 * cPickup row it is given. The rules talk to the server through a switchable_connection, so a test
 * can cut the line or let another workstation act in the middle of a save.
 */
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"
#include "waybills/csomag_felvetel.h"
#include "waybills/csomag_felvetel_rules.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

using core::Value;
using waybills::csomag_felvetel_rules;
using field = csomag_felvetel_rules::field;
using icon = platform::messages::icon;

namespace {

// A workstation's server connection that can go away: while `down`, every call
// fails as a lost connection would; `after_commit` runs once after the next
// commit (another workstation acting between two steps of this one).
class switchable_connection : public db::Connection {
public:
    // Keeps a reference, so the wrapped connection must outlive this one.
    explicit switchable_connection(db::Connection &inner) : inner_(inner) {}
    bool down = false;
    std::function<void()> after_commit;

    db::backend kind() const override { return inner_.kind(); }
    db::exec_result execute(const QString &sql, const std::vector<Value> &params) override
    {
        check();
        return inner_.execute(sql, params);
    }
    db::result_set query(const QString &sql, const std::vector<Value> &params) override
    {
        check();
        return inner_.query(sql, params);
    }
    void execute_script(const QString &sql) override
    {
        check();
        inner_.execute_script(sql);
    }
    void query_each(const QString &sql, const std::vector<Value> &params,
                    const std::function<void(std::vector<Value> &&)> &row) override
    {
        check();
        inner_.query_each(sql, params, row);
    }
    // Reports the simulated loss too, so code that asks before calling sees the same state as code
    // that calls and gets the error.
    bool alive() override { return !down && inner_.alive(); }
    QString describe() const override { return inner_.describe(); }

protected:
    void begin_raw() override
    {
        check();
        inner_.begin();
    }
    void commit_raw() override
    {
        check();
        inner_.commit();
        // The callback is taken out before it runs, so a commit made inside it does not start it
        // again. It runs after the inner commit has gone through: setting down in it affects the
        // calls that follow, not this transaction.
        if (auto f = std::exchange(after_commit, {}))
            f();
    }
    void rollback_raw() override
    {
        // Does nothing while down and does not throw, so undoing a transaction after a lost
        // connection raises no second error.
        if (!down)
            inner_.rollback();
    }

private:
    // Called first by the statement calls, begin and commit, so that nothing reaches the inner
    // connection while down. The text matters: a_lost_server_creates_nothing expects it word for
    // word in the first box.
    void check() const
    {
        if (down)
            throw db::error(db::error::kind::connection, QStringLiteral("server closed the connection unexpectedly"));
    }
    db::Connection &inner_;
};

// One workstation: its own connection and facade.
struct workstation {
    // The order of the members is the order of construction: conn wraps *own, ca is built on conn,
    // session and ini, and rules on ca. Moving a member up would hand out a reference to something
    // not yet built.
    std::unique_ptr<db::Connection> own;
    switchable_connection conn;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{conn, session, ini};
    csomag_felvetel_rules rules{ca};

    explicit workstation(std::unique_ptr<db::Connection> c) : own(std::move(c)), conn(*own) {}
};

struct seen_row {
    int calls = 0;
    bool uj = false, visszaru = false, kp = false;
    std::map<QString, Value> v;
};

// One database for the program: the schema is made once, and every test starts
// from emptied tables.
std::unique_ptr<test::test_database> shared_database;

// The schema with the procedures, a courier's postal code and two senders.
struct entry_fixture {
    // Dereferences the shared pointer, so the tests that build this fixture have
    // PAKRO_NEED_DATABASE before it.
    test::test_database &db = *shared_database;
    workstation ws{db.connect()};
    int sender = 0;       // 8200, the courier 5 of group "VP"; pays cash, no returns
    int no_courier = 0;   // 8300, a postal code without courier
    QDateTime clock = core::wall_clock(QDate(2024, 3, 5), QTime(14, 0));  // a Tuesday
    seen_row seen;

    entry_fixture()
    {
        db::Connection &c = db.conn();
        // From dependent to independent tables: postal_code carries a courier_id and customer a
        // postal code, so courier is emptied last. The inserts below run the other way round.
        for (const char *table : {"package_history", "package", "pickup", "customer", "postal_code", "courier"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (5, 'Futár Öt', 1, 'VP')"));
        c.execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES (8200, 'Veszprém', 'VP', 5)"));
        c.execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES (8300, 'Tapolca', NULL, NULL)"));
        // The two senders differ in what the tests look at. The first has payment type 1, returns
        // barred and a postal code with a courier; the second has payment type 2, returns allowed
        // and a code whose courier is NULL.
        sender = add_customer(QStringLiteral("Alfa Kft."), 8200, 1, true);
        no_courier = add_customer(QStringLiteral("Béta Bt."), 8300, 2, false);
        // Reads the member at the time of the call, so a test may set f.clock after building the
        // fixture. The default of 14:00 lies outside the hours treated in the_night_rule.
        services::globals().clock = [this] { return clock; };
        watch(ws);
    }
    // The constructor's lambda holds this fixture's address, so it must be replaced before the
    // fixture is gone.
    ~entry_fixture() { services::globals().clock = [] { return core::now(); }; }

    int add_customer(const QString &name, int postal, int payment_type, bool no_returns)
    {
        // The contact is stored with blanks around it, so a test can see that choosing the sender
        // trims it. The city is the same whatever the postal code is.
        return static_cast<int>(
            db.conn()
                .query(QStringLiteral("INSERT INTO customer (name, postal_code, city, street, phone, fax, email, mobile_phone, "
                                      "contact, visszaru_felveteli_tiltas, payment_type, active) VALUES (?, ?, 'Veszprém', "
                                      "'Fő utca 1.', '88/111', '88/222', 'a@b.hu', '30/333', '  Kiss Anna ', ?, ?, 1) "
                                      "RETURNING customer_id"),
                       {Value(name), Value(postal), Value(no_returns ? 1 : 0), Value(payment_type)})
                .scalar()
                .to_int());
    }
    // The waybill form's callback records the current cPickup row; it saves nothing.
    void watch(workstation &w)
    {
        w.rules.choose_customer = [this] { return sender; };
        // The flags and the call are noted before the cursor is checked. A failing QVERIFY leaves
        // just this callback, so save carries on and the test goes on to its own checks.
        w.rules.open_waybill_form = [this, &w](bool uj, bool visszaru, bool kp) {
            ++seen.calls;
            seen.uj = uj;
            seen.visszaru = visszaru;
            seen.kp = kp;
            core::Cursor *c = w.session.find(QStringLiteral("cPickup"));
            QVERIFY(c && !c->eof());
            for (const char *col : {"pickup_id", "customer_id", "contact", "tracking_number", "shipment_packs", "pickup_courier_id",
                                    "depot_group", "shipment_type_id", "service_id", "pickup_date", "delivery_date"})
                seen.v[QString::fromLatin1(col)] = c->get(QString::fromLatin1(col));
        };
    }
    // A sender chosen and the consignment typed.
    void fill(workstation &w, const QString &number, int packs = 1, const QString &contact = QStringLiteral(" Kiss Anna "))
    {
        // The sender comes first because choosing one puts the customer's own contact into the
        // entry, which would overwrite a typed one. A failing QVERIFY returns from fill, not from
        // the test that called it.
        QVERIFY(w.rules.choose_sender());
        w.rules.contact = contact;
        w.rules.packs = packs;
        w.rules.tracking_number = number;
    }
    // Counts through the database's own connection, so it still works when the workstation's line
    // is down, and it sees what was committed rather than what the workstation believes.
    int shipments() { return static_cast<int>(db.conn().query(QStringLiteral("SELECT count(*) FROM pickup")).scalar().to_int()); }
    db::result_set row(const QString &number)
    {
        // Tests read these columns by position: 0 customer_id, 1 contact, 2 shipment_packs, 3
        // shipment_type_id, 4 service_id, 5 pickup_courier_id. A new column belongs at the end.
        return db.conn().query(QStringLiteral("SELECT customer_id, contact, shipment_packs, shipment_type_id, service_id, "
                                              "pickup_courier_id FROM pickup WHERE tracking_number = ?"),
                               {Value(number)});
    }
};

QDateTime when(int day, int h, int m, int s = 0)
{
    return core::wall_clock(QDate(2024, 3, day), QTime(h, m, s));
}

QDateTime midnight(int day)
{
    return core::wall_clock(QDate(2024, 3, day), QTime(0, 0));
}

} // namespace

class test_csomag_felvetel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Leaves shared_database null without failing, so the tests that need no database, such as
        // normalisation, still run.
        if (test::test_database::unavailable())
            return;
        server::register_procedures();
        shared_database = std::make_unique<test::test_database>();
        server::init_db(shared_database->conn());
    }
    // Closes the database while the application object still exists, not during the destruction of
    // statics after main.
    void cleanupTestCase() { shared_database.reset(); }

    void normalisation_data()
    {
        // Outer blanks are dropped, then the number ends at an inner blank or an underscore. "  AB
        // 123" becomes "AB", not "AB123", and "AB123_2" loses its package suffix. "_12" has
        // nothing in front of the underscore and becomes empty, which save then refuses.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("number");
        QTest::newRow("leading and inner blank") << "  AB 123" << "AB";
        QTest::newRow("package identifier") << "AB123_2" << "AB123";
        QTest::newRow("plain") << "AB123 " << "AB123";
        QTest::newRow("nothing before the underscore") << "_12" << "";
        QTest::newRow("blanks only") << "   " << "";
    }
    void normalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, number);
        QCOMPARE(csomag_felvetel_rules::normalised(typed), number);
    }

    // Stored and looked up as its normalised form; one that normalises to
    // nothing is refused and nothing is written.
    void a_number_is_stored_as_normalised_data()
    {
        // An empty stored value stands for a refusal and selects the other branch of the test.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("leading and inner blank") << "  AB 123" << "AB";
        QTest::newRow("package identifier") << "AB123_2" << "AB123";
        QTest::newRow("emptied") << "_12" << "";
    }
    void a_number_is_stored_as_normalised()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        entry_fixture f;
        test::scripted_messages msgs;
        f.fill(f.ws, typed);
        const auto o = f.ws.rules.save();
        if (stored.isEmpty()) {
            QVERIFY(!o.done);
            QCOMPARE(o.focus, field::tracking_number);
            QCOMPARE(msgs.boxes.back().text, QStringLiteral("A fuvarlevélszám nem lehet üres!"));
            QCOMPARE(f.shipments(), 0);
            // After the refusal the field still holds "_12" as it was typed, not its empty
            // normalised form, so the user can correct it.
            QCOMPARE(f.ws.rules.tracking_number, typed);
            QVERIFY(f.ws.rules.customer_chosen());
        } else {
            QVERIFY(o.done);
            QCOMPARE(f.row(stored).rows.size(), size_t(1));
            QCOMPARE(f.seen.v["tracking_number"].to_text(), stored);
        }
    }

    void bad_input_leaves_everything_in_place_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<int>("packs");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        // The rows break one rule apiece and are valid otherwise, so the box and the focus can be
        // traced to that rule. The focus travels as an int and is compared as one.
        QTest::newRow("no sender") << false << "Kiss Anna" << 1 << "AB1" << "Válassz ügyfelet először!" << int(field::magnifier);
        QTest::newRow("empty contact") << true << "   " << 1 << "AB1" << "A kapcsolattartó neve nem lehet üres!" << int(field::contact);
        QTest::newRow("no packages") << true << "Kiss Anna" << 0 << "AB1" << "A csomagszám nem lehet 0!" << int(field::packs);
        QTest::newRow("no number") << true << "Kiss Anna" << 2 << " " << "A fuvarlevélszám nem lehet üres!" << int(field::tracking_number);
        // What the server would refuse in its own words is told at the box.
        QTest::newRow("a contact of 51 characters") << true << QString(51, u'k') << 1 << "AB1"
                                                    << "A(z) Kapcsolattartó mező legfeljebb 50 karakter lehet (most 51)!" << int(field::contact);
        // The length is taken after the suffix is cut: 21 letters and "_2" are 23 typed
        // characters, but the message says 21.
        QTest::newRow("a scanned parcel of a 21-character number") << true << "Kiss Anna" << 1 << QString(21, u'N') + "_2"
                                                                   << "A(z) Fuvarlevélszám mező legfeljebb 20 karakter lehet (most 21)!"
                                                                   << int(field::tracking_number);
    }
    void bad_input_leaves_everything_in_place()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, chosen);
        QFETCH(QString, contact);
        QFETCH(int, packs);
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(int, focus);
        entry_fixture f;
        test::scripted_messages msgs;
        if (chosen)
            QVERIFY(f.ws.rules.choose_sender());
        // Set after choose_sender, which fills in the customer's contact; the other way round the
        // blank or overlong contact of the data row would be lost.
        f.ws.rules.contact = contact;
        f.ws.rules.packs = packs;
        f.ws.rules.tracking_number = number;
        // Empties the list so that the count below covers the boxes of save alone.
        msgs.clear();
        const auto o = f.ws.rules.save();
        QVERIFY(!o.done);
        QCOMPARE(int(o.focus), focus);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, message);
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(f.shipments(), 0);
        // A refused entry keeps the typed values as they are, untrimmed contact included, and
        // keeps the sender if there was one.
        QCOMPARE(f.ws.rules.contact, contact);
        QCOMPARE(f.ws.rules.packs, packs);
        QCOMPARE(f.ws.rules.tracking_number, number);
        QCOMPARE(f.ws.rules.customer_chosen(), chosen);
    }

    void choosing_the_sender()
    {
        PAKRO_NEED_DATABASE();
        entry_fixture f;
        test::scripted_messages msgs;
        // -1 is the chooser left without a choice: choose_sender reports false and no sender is
        // set, which save would later answer with the magnifier as its focus.
        f.ws.rules.choose_customer = [] { return -1; };
        QVERIFY(!f.ws.rules.choose_sender());
        QVERIFY(!f.ws.rules.customer_chosen());

        f.ws.rules.choose_customer = [&] { return f.sender; };
        QVERIFY(f.ws.rules.choose_sender());
        const auto &s = f.ws.rules.sender();
        QCOMPARE(s.name, QStringLiteral("Alfa Kft."));
        // Composed of two columns, postal code 8200 and the city; the street goes into the second
        // line.
        QCOMPARE(s.address1, QStringLiteral("8200 Veszprém"));
        QCOMPARE(s.address2, QStringLiteral("Fő utca 1."));
        QCOMPARE(QStringList({s.phone, s.fax, s.email, s.mobile}), QStringList({"88/111", "88/222", "a@b.hu", "30/333"}));
        // Stored as "  Kiss Anna " by add_customer, so the blanks were dropped on the way in.
        QCOMPARE(f.ws.rules.contact, QStringLiteral("Kiss Anna"));
        QVERIFY(f.ws.rules.customer_chosen());
        QCOMPARE(f.ws.rules.customer_id(), f.sender);
        // Follows from the 1 in visszaru_felveteli_tiltas, and the cash payer below from payment
        // type 1. The second sender has 0 and 2, and both answers turn round.
        QVERIFY(f.ws.rules.returns_barred());
        QVERIFY(f.ws.rules.cash_payer());
        // the chooser's default list puts the sender first from now on
        QCOMPARE(f.db.conn()
                     .query(QStringLiteral("SELECT last_activity_date FROM customer WHERE customer_id = ?"), {Value(f.sender)})
                     .scalar()
                     .as_datetime(),
                 f.clock);
        // The customer cursor used for reading the sender must not stay open in the session after
        // the choice.
        QVERIFY(!f.ws.session.used(QStringLiteral("cCustomer")));

        // a sender created on the spot is taken the same way
        f.ws.rules.create_customer = [&] { return f.no_courier; };
        QVERIFY(f.ws.rules.create_sender());
        QCOMPARE(f.ws.rules.customer_id(), f.no_courier);
        QVERIFY(!f.ws.rules.returns_barred());
        QVERIFY(!f.ws.rules.cash_payer());
        f.ws.rules.clear();
        QVERIFY(!f.ws.rules.customer_chosen());
        QCOMPARE(f.ws.rules.sender().name, QString());
        // An empty entry starts at one package, not zero, since save refuses a zero.
        QCOMPARE(f.ws.rules.packs, 1);
        QVERIFY(msgs.boxes.empty());
    }

    // insert_pickup's row with the presets in the cursor; what the waybill form
    // does not save stays off the server.
    void a_new_number_makes_a_shipment()
    {
        PAKRO_NEED_DATABASE();
        entry_fixture f;
        test::scripted_messages msgs;
        f.fill(f.ws, QStringLiteral(" XY777 "), 3);
        const auto o = f.ws.rules.save();
        QVERIFY(o.done);
        // After success the focus points at the choice of the next sender, in keeping with the
        // entry being cleared.
        QCOMPARE(o.focus, field::magnifier);
        QVERIFY(msgs.passing_texts.contains(QStringLiteral("Mentés...")));
        QCOMPARE(f.seen.calls, 1);
        // True because save created the row. The two flags after it come from the sender, who has
        // returns barred and pays cash.
        QVERIFY(f.seen.uj);
        QVERIFY(f.seen.visszaru);
        QVERIFY(f.seen.kp);
        // row_id still names the new shipment after save has cleared the entry fields; the package
        // count at the end relies on that too.
        QCOMPARE(f.seen.v["pickup_id"].to_int(), f.ws.rules.row_id());
        QCOMPARE(f.seen.v["customer_id"].to_int(), f.sender);
        QCOMPARE(f.seen.v["contact"].to_text(), QStringLiteral("Kiss Anna"));
        QCOMPARE(f.seen.v["tracking_number"].to_text().trimmed(), QStringLiteral("XY777"));
        QCOMPARE(f.seen.v["shipment_packs"].to_int(), 3);
        // Courier 5 and group VP are not typed anywhere; they come from the postal_code row of the
        // sender's 8200.
        QCOMPARE(f.seen.v["pickup_courier_id"].to_int(), 5);
        QCOMPARE(f.seen.v["depot_group"].to_text().trimmed(), QStringLiteral("VP"));
        QCOMPARE(f.seen.v["shipment_type_id"].to_int(), 2);
        QCOMPARE(f.seen.v["service_id"].to_int(), 3);
        QVERIFY(!f.ws.session.used(QStringLiteral("cPickup")));
        // the entry is cleared for the next consignment
        QVERIFY(!f.ws.rules.customer_chosen());
        QCOMPARE(f.ws.rules.tracking_number, QString());
        QCOMPARE(f.ws.rules.contact, QString());
        QCOMPARE(f.ws.rules.packs, 1);
        // the row as insert_pickup made it: the presets waited for the form's save
        const db::result_set r = f.row(QStringLiteral("XY777"));
        QCOMPARE(r.rows.size(), size_t(1));
        QCOMPARE(r.rows[0][0].to_int(), f.sender);
        QCOMPARE(r.rows[0][1].to_text(), QStringLiteral("Kiss Anna"));
        QCOMPARE(r.rows[0][2].to_int(), 3);
        QVERIFY(r.rows[0][3].is_null());
        QVERIFY(r.rows[0][5].is_null());
        // The package rows are already there, one for each of the three packs, even though the
        // form saved nothing.
        QCOMPARE(f.db.conn().query(QStringLiteral("SELECT count(*) FROM package WHERE pickup_id = ?"), {Value(f.ws.rules.row_id())})
                     .scalar()
                     .to_int(),
                 3);
    }

    void the_night_rule_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("pickup");  // invalid: as the server made it (none)
        QTest::addColumn<QDateTime>("delivery");
        // Early on Tuesday the consignment counts for the day before: pickup on Monday the 4th and
        // delivery on Tuesday the 5th.
        QTest::newRow("Tuesday 02:10") << when(5, 2, 10) << midnight(4) << midnight(5);
        QTest::newRow("Tuesday 03:00") << when(5, 3, 0) << midnight(4) << midnight(5);
        // The limit goes by the minute: 03:00:59 still belongs to the night, 03:01 does not.
        QTest::newRow("Tuesday 03:00:59") << when(5, 3, 0, 59) << midnight(4) << midnight(5);
        // Outside the night the pickup date stays empty and the delivery is the following day,
        // here the 6th.
        QTest::newRow("Tuesday 03:01") << when(5, 3, 1) << QDateTime() << midnight(6);
        // Monday is the exception: at 01:00 no pickup is moved back to Sunday, and the delivery is
        // Tuesday the 5th as in the daytime.
        QTest::newRow("Monday 01:00") << when(4, 1, 0) << QDateTime() << midnight(5);
        // Saturday's early hours still count for Friday, so the delivery falls on Saturday the 9th
        // itself.
        QTest::newRow("Saturday 01:00") << when(9, 1, 0) << midnight(8) << midnight(9);
        // The daytime rule steps over the weekend: from Friday the 8th to Monday the 11th.
        QTest::newRow("Friday 23:59") << when(8, 23, 59) << QDateTime() << midnight(11);
    }
    void the_night_rule()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, pickup);
        QFETCH(QDateTime, delivery);
        entry_fixture f;
        // Set before save, which asks the global clock; the fixture's lambda hands over this new
        // value.
        f.clock = now;
        test::scripted_messages msgs;
        f.fill(f.ws, QStringLiteral("N1"));
        QVERIFY(f.ws.rules.save().done);
        QCOMPARE(f.seen.calls, 1);
        // An invalid date in the data row stands for a null in the cursor, so it is compared with
        // an empty Value and not with an invalid date.
        QCOMPARE(f.seen.v["pickup_date"], pickup.isValid() ? Value(pickup) : Value());
        QCOMPARE(f.seen.v["delivery_date"], Value(delivery));
    }

    void a_number_with_data_is_refused()
    {
        PAKRO_NEED_DATABASE();
        entry_fixture f;
        test::scripted_messages msgs;
        f.db.conn().execute(QStringLiteral("INSERT INTO pickup (tracking_number, customer_id, shipment_packs, deleted_record) "
                                           "VALUES ('AB1', ?, 2, 0)"),
                            {Value(f.no_courier)});
        // Typed as a parcel of AB1, so the match with the stored row also depends on the suffix
        // being cut before the lookup.
        f.fill(f.ws, QStringLiteral("AB1_1"), 5);
        msgs.clear();
        const auto o = f.ws.rules.save();
        QVERIFY(!o.done);
        QCOMPARE(o.focus, field::tracking_number);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A fuvarlevélszám már rögzítve lett!"));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("0"));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(f.seen.calls, 0);
        QCOMPARE(f.shipments(), 1);
        // The stored row keeps its own customer; the refused save has written neither the sender
        // nor the 5 packs into it.
        QCOMPARE(f.row(QStringLiteral("AB1")).rows[0][0].to_int(), f.no_courier);
        // Unlike bad input, which stays as typed, a number that has passed the input checks is in
        // the field in its normalised form: AB1_1 has become AB1.
        QCOMPARE(f.ws.rules.tracking_number, QStringLiteral("AB1"));
        QCOMPARE(f.ws.rules.packs, 5);
        QVERIFY(f.ws.rules.customer_chosen());
    }

    void a_row_of_depot_scans_is_taken_over()
    {
        PAKRO_NEED_DATABASE();
        entry_fixture f;
        test::scripted_messages msgs;
        // This row has no customer, whereas the refused one in the preceding test had one. It
        // brings its own count of 4 and its own dates, which differ from what the entry and the
        // clock would give.
        f.db.conn().execute(QStringLiteral("INSERT INTO pickup (tracking_number, shipment_packs, pickup_date, delivery_date, "
                                           "deleted_record) VALUES ('SCAN9', 4, ?, ?, 0)"),
                            {Value(when(1, 0, 0)), Value(when(4, 0, 0))});
        f.fill(f.ws, QStringLiteral("SCAN9"), 1, QStringLiteral("  Nagy Béla  "));
        const auto o = f.ws.rules.save();
        QVERIFY(o.done);
        QCOMPARE(f.seen.calls, 1);
        QCOMPARE(f.seen.v["customer_id"].to_int(), f.sender);
        QCOMPARE(f.seen.v["contact"].to_text(), QStringLiteral("Nagy Béla"));
        QCOMPARE(f.seen.v["pickup_courier_id"].to_int(), 5);
        QCOMPARE(f.seen.v["depot_group"].to_text().trimmed(), QStringLiteral("VP"));
        QCOMPARE(f.seen.v["shipment_type_id"].to_int(), 2);
        QCOMPARE(f.seen.v["service_id"].to_int(), 3);
        // The scanned row wins where it has values: 4 packs, not the 1 typed, and its dates of the
        // 1st and the 4th. The sender, contact, courier and presets are filled in from the entry.
        QCOMPARE(f.seen.v["shipment_packs"].to_int(), 4);
        QCOMPARE(f.seen.v["pickup_date"], Value(when(1, 0, 0)));
        QCOMPARE(f.seen.v["delivery_date"], Value(when(4, 0, 0)));
        QCOMPARE(f.shipments(), 1);
        QVERIFY(!f.ws.session.used(QStringLiteral("cPickup")));
        QVERIFY(!f.ws.rules.customer_chosen());
        // left without saving: still a row of depot scans, to be taken over again
        QVERIFY(f.row(QStringLiteral("SCAN9")).rows[0][0].is_null());
    }

    void a_sender_without_courier_still_gets_the_form_data()
    {
        QTest::addColumn<int>("postal");
        // Two ways of having no courier: 8300 has a postal_code row with NULL in it, while 9999
        // has no row. Neither may stop the save.
        QTest::newRow("code without courier") << 8300;
        QTest::newRow("code without a row") << 9999;
    }
    void a_sender_without_courier_still_gets_the_form()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, postal);
        entry_fixture f;
        test::scripted_messages msgs;
        const int id = f.add_customer(QStringLiteral("Gamma Zrt."), postal, 2, false);
        // Replaced before fill, because fill calls choose_sender, which asks this callback.
        f.ws.rules.choose_customer = [id] { return id; };
        f.fill(f.ws, QStringLiteral("G1"));
        QVERIFY(f.ws.rules.save().done);
        QCOMPARE(f.seen.calls, 1);
        // Null and not 0, so the form can tell that no courier is set.
        QVERIFY(f.seen.v["pickup_courier_id"].is_null());
        QVERIFY(f.seen.v["depot_group"].is_null());
        QCOMPARE(f.seen.v["shipment_type_id"].to_int(), 2);
        QVERIFY(!f.seen.kp);
    }

    // The server lost before the lookup, or between the lookup and the question
    // whether the row holds data: two boxes, nothing created, the values kept.
    void a_lost_server_creates_nothing_data()
    {
        QTest::addColumn<bool>("depot_row");
        QTest::addColumn<QString>("second");
        QTest::newRow("before the lookup") << false << "A küldemény nem jött létre: a fuvarlevélszám nem ellenőrizhető.";
        // The row exists but can no longer be asked whether it holds data. Save then answers as
        // for a number already recorded, which keeps it from taking over a row it knows nothing
        // about.
        QTest::newRow("after the lookup") << true << "A fuvarlevélszám már rögzítve lett!";
    }
    void a_lost_server_creates_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, depot_row);
        QFETCH(QString, second);
        entry_fixture f;
        test::scripted_messages msgs;
        if (depot_row)
            f.db.conn().execute(QStringLiteral("INSERT INTO pickup (tracking_number, deleted_record) VALUES ('L1', 0)"));
        f.fill(f.ws, QStringLiteral("L1"), 2);
        msgs.clear();
        // Armed after fill, since choosing the sender also writes to the server and the cut is
        // meant to fall inside save. The first commit in save belongs to the lookup, so the line
        // goes down between that step and the next.
        if (depot_row)
            f.ws.conn.after_commit = [&] { f.ws.conn.down = true; };
        else
            f.ws.conn.down = true;
        const auto o = f.ws.rules.save();
        QVERIFY(!o.done);
        QCOMPARE(msgs.boxes.size(), size_t(2));
        // The first box carries the connection's own words, without icon or title; the second says
        // what this means for the consignment.
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("server closed the connection unexpectedly"));
        QCOMPARE(msgs.boxes[0].i, icon::none);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(msgs.boxes[1].text, second);
        QCOMPARE(f.seen.calls, 0);
        // With the depot row the count stays at the one row inserted above; without it the table
        // stays empty.
        QCOMPARE(f.shipments(), depot_row ? 1 : 0);
        QCOMPARE(f.ws.rules.tracking_number, QStringLiteral("L1"));
        QCOMPARE(f.ws.rules.packs, 2);
        QVERIFY(f.ws.rules.customer_chosen());
    }

    // The same with the server really gone: its end of the connection is closed.
    void an_ended_server_connection_creates_nothing()
    {
        PAKRO_NEED_DATABASE();
        if (test::test_database::current_backend() != db::backend::postgres)
            QSKIP("only a database server has a connection to end");
        entry_fixture f;
        test::scripted_messages msgs;
        f.fill(f.ws, QStringLiteral("L2"), 2);
        // Asked over the workstation's connection, so the id is that of its own server process.
        // The termination is sent over the other connection, which survives to count the shipments
        // afterwards.
        const Value pid = f.ws.conn.query(QStringLiteral("SELECT pg_backend_pid()"), {}).scalar();
        f.db.conn().query(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        msgs.clear();
        QVERIFY(!f.ws.rules.save().done);
        // Just the second text is compared, as the first comes from the database driver and not
        // from this program.
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QCOMPARE(msgs.boxes[1].text, QStringLiteral("A küldemény nem jött létre: a fuvarlevélszám nem ellenőrizhető."));
        QCOMPARE(f.shipments(), 0);
        QCOMPARE(f.ws.rules.tracking_number, QStringLiteral("L2"));
        QCOMPARE(f.ws.rules.packs, 2);
    }

    void a_number_the_server_refuses_is_kept_whole()
    {
        PAKRO_NEED_DATABASE();
        entry_fixture f;
        test::scripted_messages msgs;
        // One character over the limit of 20 and without a suffix, so the normalised form is as
        // long as the typed one.
        const QString long_number = QStringLiteral("ABCDEFGHIJKLMNOPQRSTU");  // 21 characters
        f.fill(f.ws, long_number);
        msgs.clear();
        QVERIFY(!f.ws.rules.save().done);
        QVERIFY(msgs.boxes.front().text.contains(QStringLiteral("legfeljebb 20 karakter")));
        QCOMPARE(f.shipments(), 0);
        // The number is neither cut to 20 characters nor cleared, so the user sees what was
        // refused.
        QCOMPARE(f.ws.rules.tracking_number, long_number);
        QVERIFY(f.ws.rules.customer_chosen());
    }

    // Both entries find the number new; the second one's insert is refused.
    void two_workstations_save_the_same_number()
    {
        PAKRO_NEED_DATABASE();
        entry_fixture f;
        workstation other{f.db.connect()};
        // The second workstation reports into the same seen record and gets the same sender.
        f.watch(other);
        test::scripted_messages msgs;
        f.fill(f.ws, QStringLiteral("RACE1"), 2);
        f.fill(other, QStringLiteral("RACE1"), 4);
        msgs.clear();
        bool other_done = false;
        // Runs the whole save of the other workstation right after this one's lookup has
        // committed. By then this one has found the number free, so its insert meets a row that
        // was not there before.
        f.ws.conn.after_commit = [&] { other_done = other.rules.save().done; };
        const auto o = f.ws.rules.save();
        QVERIFY(other_done);
        QVERIFY(!o.done);
        QCOMPARE(f.shipments(), 1);
        // 4 packs show that the stored row is the other workstation's; this one had typed 2.
        QCOMPARE(f.row(QStringLiteral("RACE1")).rows[0][2].to_int(), 4);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.contains(QStringLiteral("már rögzítve lett, nem hozható létre még egyszer")));
        // No row was made here, and -1 says so, while the typed values stay for another try.
        QCOMPARE(f.ws.rules.row_id(), -1);
        QCOMPARE(f.ws.rules.tracking_number, QStringLiteral("RACE1"));
        QCOMPARE(f.ws.rules.packs, 2);
        QVERIFY(f.ws.rules.customer_chosen());
    }

    void a_depot_user_cannot_open_the_entry_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allowed");
        // The border lies between 1 and 2: level 1 is turned away with a box and level 2 gets in
        // without one.
        QTest::newRow("depot") << 1 << false;
        QTest::newRow("office") << 2 << true;
    }
    void a_depot_user_cannot_open_the_entry()
    {
        QFETCH(int, level);
        QFETCH(bool, allowed);
        test::scripted_messages msgs;
        services::globals().alk_jog = level;
        // Asked without building a form or touching the database: the check reads the global level
        // and shows its own box on refusal.
        QCOMPARE(waybills::csomag_felvetel::access_allowed(), allowed);
        QCOMPARE(msgs.boxes.size(), size_t(allowed ? 0 : 1));
        if (!allowed) {
            QCOMPARE(msgs.boxes[0].text, QStringLiteral("Ehhez nincs jogosultsága!"));
            QCOMPARE(msgs.boxes[0].i, icon::warning);
            QCOMPARE(msgs.boxes[0].title, QString());
        }
        // The level is a program global, so it is set to 0 again and does not carry over into
        // later tests.
        services::globals().alk_jog = 0;
    }

    void the_form_records_a_consignment()
    {
        PAKRO_NEED_DATABASE();
        entry_fixture f;
        test::scripted_messages msgs;
        // The form has a rules object of its own, reached through rules(), so the callbacks that
        // the fixture set on f.ws.rules do not apply here. That is why the chooser and the waybill
        // form are supplied again below.
        waybills::csomag_felvetel form(f.ws.ca);
        form.chooser = [&] { return f.sender; };
        form.rules().open_waybill_form = [&](bool, bool, bool) {
            ++f.seen.calls;
            core::Cursor *c = f.ws.session.find(QStringLiteral("cPickup"));
            QVERIFY(c && !c->eof());
            for (const char *col : {"customer_id", "shipment_packs", "shipment_type_id", "service_id"})
                f.seen.v[QString::fromLatin1(col)] = c->get(QString::fromLatin1(col));
        };
        form.show();
        // Focus and key events are checked from here on, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Csomag felvétel (SQL)"));
        QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

        form.cmdUgyfelValasztas->click();
        QVERIFY(form.isVisible());
        QCOMPARE(form.txtNev->text(), QStringLiteral("Alfa Kft."));
        QCOMPARE(form.txtKapcsolattarto->text(), QStringLiteral("Kiss Anna"));
        // shown again after the chooser, with the contact to confirm (the
        // offscreen platform does not activate a window shown again by itself)
        QApplication::setActiveWindow(&form);
        QCOMPARE(QApplication::focusWidget(), form.txtKapcsolattarto);

        QTest::keyClick(form.txtKapcsolattarto, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.spnDarab);
        // The box already holds 1; with the text selected the typed 3 replaces it instead of being
        // added to it.
        form.spnDarab->selectAll();
        QTest::keyClicks(form.spnDarab, "3");
        QTest::keyClick(form.spnDarab, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.txtFuvarlevelszam);
        // The blank ends the number, so the shipment is looked for as QT further down.
        QTest::keyClicks(form.txtFuvarlevelszam, "QT 42");
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form.cmdMentes);
        // Return has led from contact to packs to number to the save button, and on the button it
        // starts the save.
        QTest::keyClick(form.cmdMentes, Qt::Key_Return);

        QCOMPARE(f.seen.calls, 1);
        QCOMPARE(f.seen.v["customer_id"].to_int(), f.sender);
        QCOMPARE(f.seen.v["shipment_packs"].to_int(), 3);
        QCOMPARE(f.seen.v["shipment_type_id"].to_int(), 2);
        QCOMPARE(f.seen.v["service_id"].to_int(), 3);
        QCOMPARE(f.row(QStringLiteral("QT")).rows.size(), size_t(1));
        // cleared for the next one
        QCOMPARE(form.txtNev->text(), QString());
        QCOMPARE(form.txtKapcsolattarto->text(), QString());
        QCOMPARE(form.txtFuvarlevelszam->text(), QString());
        QCOMPARE(form.spnDarab->value(), 1);
        // Back at the start of the round, so the next consignment can be entered without the
        // mouse.
        QCOMPARE(QApplication::focusWidget(), form.cmdUgyfelValasztas);

        // A scanned parcel of a number longer than the column reaches the box
        // whole (cut to the column it would have made another number) and is
        // refused at it.
        form.cmdUgyfelValasztas->click();
        QApplication::setActiveWindow(&form);
        QTest::keyClick(form.txtKapcsolattarto, Qt::Key_Return);
        QTest::keyClick(form.spnDarab, Qt::Key_Return);
        // 26 characters are typed; without the suffix the number has 24, which is what the message
        // reports.
        const QString scanned = QString(24, u'Q') + QStringLiteral("_1");
        QTest::keyClicks(form.txtFuvarlevelszam, scanned);
        QCOMPARE(form.txtFuvarlevelszam->text(), scanned);
        QTest::keyClick(form.txtFuvarlevelszam, Qt::Key_Return);
        msgs.clear();
        QTest::keyClick(form.cmdMentes, Qt::Key_Return);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A(z) Fuvarlevélszám mező legfeljebb 20 karakter lehet (most 24)!"));
        QCOMPARE(QApplication::focusWidget(), form.txtFuvarlevelszam);
        // Still the call of the first consignment: the refused one did not get as far as the
        // waybill form.
        QCOMPARE(f.seen.calls, 1);
        // Looks for the first 20 letters, the number a silent cut to the column's length would
        // have stored.
        QVERIFY(f.row(QString(20, u'Q')).rows.empty());

        // Esc closes, and every cursor of the facade with it
        f.ws.ca.open_customer();
        // The customer cursor was opened just above so that closing the form has something to
        // release.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(!f.ws.session.used(QStringLiteral("cCustomer")));
    }
};

// The form test needs an application object for its widgets, which this macro's main supplies. The
// moc file is included after it because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(test_csomag_felvetel)
#include "test_csomag_felvetel.moc"
