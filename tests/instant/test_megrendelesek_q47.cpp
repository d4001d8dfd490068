/*
 * Checks order entry through the rules object and through the window, on one initialised database
 * that the whole program shares. initTestCase builds the order_fixture, init empties the customer
 * and order tables before each test, and the test inserts the rows it needs through the fixture.
 * The usual path is to open, choose the orderer, add stops, price with arazas() and close.
 * Choosers are replaceable callbacks, so most tests answer them without a dialog. Questions are
 * answered from the member messages, so a needed "yes" has to be scripted before the click that
 * asks.
 */
#include "instant/megrendelesek_q47.h"
#include "instant/megrendelesek_q47_form.h"
#include "instant/megrendelesek_q47_rules.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/ogeocode.h"
#include "services/settings_record.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

using core::Decimal;
using core::Value;
using instant::megrendelesek_q47_rules;
using icon = platform::messages::icon;
using answer = platform::messages::answer;

namespace {

// The latitude `km` north of 47.0 on the meridian 19.0, by the map client's distance rule.
double north_km(double km)
{
    // The distance divided by 3963.0 * 1.609344, about 6377.83 km, is the angle in radians, and
    // 180/pi turns it into degrees. For 4.4 km that is about 0.0395, so the latitude is about
    // 47.0395. Along one meridian distances simply add up, which lets the tests place stops by
    // kilometres.
    return 47.0 + km / (3963.0 * 1.609344) * 180.0 / M_PI;
}

// Describes one customer by the properties the order rules react to. The defaults give a plain
// customer at kilometre 0 without discount or charge codes, so a test names just what matters to
// it. A q47_customer_id of 0 is stored as null.
struct customer_row {
    int customer_id;
    QString name;
    int q47_customer_id = 0;
    int payment_type = 1;
    int latency = 1;
    bool volume = false;
    bool charge_codes = false;
    double km = 0;  // place on the meridian
};

// A whole database as --init-db makes it, and the facade over it.
struct order_fixture {
    // Members are built in this order and destroyed in reverse. The settings need the session, and
    // the facade takes the connection, the session and the settings, so it has to come after all
    // three.
    test::test_database db;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{db.conn(), session, ini};
    services::geocoding_class geo;  // no service: a lookup fails at once

    order_fixture()
    {
        // Creates the tables and reference rows, so it has to run before the price update below,
        // which changes one of those rows.
        server::init_db(db.conn());
        services::globals().alk_jog = 2;
        services::globals().alk_kod = 7;
        // Vehicle type 2 of the price examples.
        db.conn().execute(QStringLiteral("UPDATE q47_transportation_type SET area1_price = 900, area2_price = 1100, "
                                         "area3_price = 1400, area4_price = 1700, area5_price = 2300, stop_price = 700, "
                                         "domestic = 90, international = 140, handling = 450 "
                                         "WHERE q47_transportation_type_id = 2"));
    }

    // Writes a customer with a fixed address and phone. The coordinates are rounded to 8 decimals,
    // the same rounding a test has to use when it compares them.
    void customer(const customer_row &r)
    {
        db.conn().execute(QStringLiteral("INSERT INTO customer (customer_id, name, city, postal_code, street, phone, email, q47, "
                                         "q47_customer_id, payment_type, payment_latency_days, volume_discount, "
                                         "charge_code_needed, ltd, lng, active) "
                                         "VALUES (?, ?, 'Budapest', 1117, 'Irinyi utca 4.', '06-1-111', 'a@b.hu', 1, ?, ?, ?, ?, ?, ?, ?, 1)"),
                          {Value(r.customer_id), Value(r.name), r.q47_customer_id ? Value(r.q47_customer_id) : Value(),
                           Value(r.payment_type), Value(r.latency), Value(r.volume), Value(r.charge_codes),
                           Value(Decimal::from_double(north_km(r.km), 8)), Value(Decimal::from_double(19.0, 8))});
    }
    // Returns the new key, which tests compare with the contact the rules take over.
    int contact(int customer_id, const QString &name, const QString &phone = QStringLiteral("06-30-1"))
    {
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO customer_contact (customer_id, contact_name, phone) "
                                                          "VALUES (?, ?, ?) RETURNING customer_contact_id"),
                                           {Value(customer_id), Value(name), Value(phone)})
                                    .scalar()
                                    .to_int());
    }
    int courier(const QString &number, const QString &name)
    {
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO q47_courier (number, name, active) VALUES (?, ?, 1) "
                                                          "RETURNING courier_id"),
                                           {Value(number), Value(name)})
                                    .scalar()
                                    .to_int());
    }
    // An order of the customer with its pickup date and total.
    int order(int customer_id, const QDateTime &pickup_date, int total, const std::vector<Value> &more = {})
    {
        Q_UNUSED(more);
        // Writes the customer, date and total alone. Tests that need a courier, a vehicle type or
        // fees add them with an UPDATE on the returned key.
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO q47_pickup (customer_id, pickup_date, transportation_cost) "
                                                          "VALUES (?, ?, ?) RETURNING q47_pickup_id"),
                                           {Value(customer_id), Value(pickup_date), Value(Decimal::from_int(total))})
                                    .scalar()
                                    .to_int());
    }
    // Stores a stop with price 0 and distance 0, so numbers seen after pricing were computed and
    // not loaded. The position is given explicitly, which lets a test insert stops out of order.
    void stop(int order_id, int position, int type, double km, const QString &name = QStringLiteral("Megálló"))
    {
        db.conn().execute(QStringLiteral("INSERT INTO q47_pickup_detail (q47_pickup_id, position, stop_type_id, customer_id, name, "
                                         "postal_code, address, price, distance, ltd, lng, fixed_row_price) "
                                         "VALUES (?, ?, ?, 0, ?, 1117, 'Fő utca 1', 0, 0, ?, ?, 0)"),
                          {Value(order_id), Value(position), Value(type), Value(name),
                           Value(Decimal::from_double(north_km(km), 8)), Value(Decimal::from_double(19.0, 8))});
    }
    // Takes the time from the database and not from the test program, because the month the
    // turnover is counted for has to be the same on both sides. PostgreSQL yields a date-time
    // value without fractions of a second; the other branch yields text in local time, which is
    // parsed here.
    QDateTime server_now()
    {
        const QString sql = db.conn().kind() == db::backend::postgres
                                ? QStringLiteral("SELECT CAST(server_local_now() AS TIMESTAMP(0))")
                                : QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
        const Value v = db.conn().query(sql).scalar();
        return v.type() == Value::kind::datetime ? v.as_datetime()
                                                 : QDateTime::fromString(v.to_text(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
};

// Keeps warnings and questions in the order they came and leaves out other icons, so a test can
// compare the whole list without listing mere information.
QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        if (b.i == icon::warning || b.i == icon::question)
            out << b.text;
    return out;
}

// Collects one column from the visible rows in their order. It reads by record number and calls no
// go_to(), so a test can look at a column while a particular stop is current.
QStringList column(core::Cursor &t, const char *name)
{
    QStringList out;
    const int i = t.column_index(QString::fromLatin1(name));
    for (int recno : t.visible_rows())
        out << t.value(recno, i).to_text();
    return out;
}

} // namespace

class test_megrendelesek_q47 : public QObject {
    Q_OBJECT

    test::scripted_messages messages;
    // One database for the whole program (--init-db is slow on PostgreSQL);
    // every test starts from its reference rows alone.
    std::unique_ptr<order_fixture> fixture;

private Q_SLOTS:
    // Leaves the fixture null when no database can be used; init checks for that before it touches
    // the pointer.
    void initTestCase()
    {
        if (!test::test_database::unavailable())
            fixture = std::make_unique<order_fixture>();
    }
    // Destroys the database and everything built on it at the end of the run, while the test
    // object still exists.
    void cleanupTestCase() { fixture.reset(); }
    void init()
    {
        // Has to stand before the first use of fixture, which is null when there is no database.
        PAKRO_NEED_DATABASE();
        messages.clear();
        // Rows that refer to others go first: stops before orders, and contacts and charge codes
        // before customers. Reference tables such as q47_transportation_type and q47_pickup_type
        // are not in the list, so their rows live through the whole run.
        for (const char *table : {"q47_pickup_detail", "q47_pickup", "q47_address", "q47_courier", "customer_charge_code",
                                  "customer_contact", "customer"})
            fixture->db.conn().execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // The level is global and one test lowers it to 1, so it is set again before each test.
        services::globals().alk_jog = 2;
    }

    // The refusal comes before anything is set up: one message, the return value 0, and no
    // kontaktnev left in the globals.
    void below_level_two_there_is_no_form()
    {
        order_fixture &f = *fixture;
        services::globals().alk_jog = 1;
        QCOMPARE(instant::megrendelesek_q47(f.ca), 0);
        QCOMPARE(texts(messages), QStringList{QStringLiteral("Ehhez nincs jogosultságod!")});
        QVERIFY(!services::globals().kontaktnev_exists);
    }

    // An empty number and 0 both mean that nobody was chosen. A number without a customer gets its
    // own message, and this is the case in which the caller has to put the focus back on the
    // orderer.
    void the_contact_needs_a_known_orderer_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("focus_orderer");
        QTest::newRow("no orderer") << "" << "Először válaszd ki az ügyfelet!" << false;
        QTest::newRow("0") << "0" << "Először válaszd ki az ügyfelet!" << false;
        QTest::newRow("a number that names no customer") << "4242" << "Ismeretlen ügyfélkód!" << true;
    }
    void the_contact_needs_a_known_orderer()
    {
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(bool, focus_orderer);
        order_fixture &f = *fixture;
        megrendelesek_q47_rules r(f.ca);
        r.open();
        int asked = 0;
        // Counts its calls and then returns -1 through the comma operator. The count has to stay
        // 0, since the contact chooser may not open without a known orderer.
        r.choose_contact = [&](int) { return ++asked, -1; };
        r.orderer_changed(number);
        QCOMPARE(r.contact_f5(), focus_orderer);
        QCOMPARE(texts(messages), QStringList{message});
        QCOMPARE(asked, 0);
        r.close();
    }

    // Follows a new order from an empty form to its first stop. The first customer has exactly one
    // contact, which is taken over without asking; the second has two, so none can be picked for
    // it.
    void choosing_the_orderer_starts_the_route()
    {
        order_fixture &f = *fixture;
        f.customer({501, QStringLiteral("Alfa Kft."), 0, 1, 1, false, false, 4.4});
        f.customer({502, QStringLiteral("Béta Bt.")});
        const int only = f.contact(501, QStringLiteral("Kiss Anna"), QStringLiteral("06-30-555"));
        f.contact(502, QStringLiteral("Egy"));
        f.contact(502, QStringLiteral("Kettő"));
        megrendelesek_q47_rules r(f.ca);
        r.open();
        QVERIFY(services::globals().kontaktnev_exists);
        QCOMPARE(services::globals().kontaktnev, QString());
        QVERIFY(!r.buttons.rogzites && !r.buttons.arazas);

        r.orderer_changed(QStringLiteral("0"));
        r.orderer_enter();
        QCOMPARE(r.tmpMeg().count(), 0);  // Enter with 0 creates no stop

        // Stands in for the customer chooser and returns the chosen id, so orderer_f5() runs its
        // whole path without a window.
        r.choose_q47_customer = [] { return 501; };
        r.orderer_f5();
        QCOMPARE(r.new_customer_id, 501);
        QCOMPARE(r.header.orderer_line, QStringLiteral("Alfa Kft., 1117 Budapest, Irinyi utca 4."));
        QCOMPARE(column(r.tmpMeg(), "poz"), QStringList{QStringLiteral("1")});
        QCOMPARE(column(r.tmpMeg(), "Allomas"), QStringList{QStringLiteral("1")});
        QCOMPARE(column(r.tmpMeg(), "Partner"), QStringList{QStringLiteral("501")});
        QCOMPARE(column(r.tmpMeg(), "Nev"), QStringList{QStringLiteral("Alfa Kft.")});
        // The first stop's street cell joins the city and the street, while the postal code has a
        // cell of its own.
        QCOMPARE(column(r.tmpMeg(), "Utca"), QStringList{QStringLiteral("Budapest, Irinyi utca 4.")});
        QCOMPARE(column(r.tmpMeg(), "Irsz"), QStringList{QStringLiteral("1117")});
        QCOMPARE(r.tmpMeg().value(r.tmpMeg().visible_rows()[0], r.tmpMeg().column_index(QStringLiteral("ltd"))).to_decimal(),
                 Decimal::from_double(north_km(4.4), 8));
        // The customer's only contact is filled in with name and phone, and the name is also
        // published in the global kontaktnev, which exists just while the rules are open.
        QCOMPARE(r.contact_id, only);
        QCOMPARE(r.header.contact, QStringLiteral("Kiss Anna"));
        QCOMPARE(services::globals().kontaktnev, QStringLiteral("Kiss Anna"));
        QCOMPARE(r.header.phone, QStringLiteral("06-30-555"));
        // With an orderer and a first stop the order can be priced and stored. There is nothing to
        // cancel yet, so "storno" stays off until a stored order is loaded.
        QVERIFY(r.buttons.rogzites && r.buttons.arazas && r.buttons.ez_legyen && !r.buttons.storno);

        // A second orderer with two contacts: stop 1 and the contact stay.
        r.choose_q47_customer = [] { return 502; };
        r.orderer_f5();
        QCOMPARE(r.new_customer_id, 502);
        // Stop 1 already exists, so the change of orderer does not overwrite it; a route typed so
        // far would be lost otherwise.
        QCOMPARE(column(r.tmpMeg(), "Nev"), QStringList{QStringLiteral("Alfa Kft.")});
        QCOMPARE(r.contact_id, only);
        r.close();
        QVERIFY(!services::globals().kontaktnev_exists);
        QVERIFY(!f.session.find(QStringLiteral("cq47_stop_type")));
        QVERIFY(!f.session.find(QStringLiteral("ccustomers")));
    }

    void a_number_takes_the_customer_id_match_first_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("resolved");
        QTest::newRow("customer_id beats another's partner code") << "700" << 700;
        QTest::newRow("partner code") << "9001" << 701;
        QTest::newRow("unknown") << "8888" << 0;
    }
    void a_number_takes_the_customer_id_match_first()
    {
        QFETCH(QString, typed);
        QFETCH(int, resolved);
        order_fixture &f = *fixture;
        f.customer({700, QStringLiteral("Első")});
        f.customer({701, QStringLiteral("Második"), 700});
        f.db.conn().execute(QStringLiteral("UPDATE customer SET q47_customer_id = 9001 WHERE customer_id = 701"));
        megrendelesek_q47_rules r(f.ca);
        r.open();
        r.orderer_changed(typed);
        // Typing 9001 finds customer 701 through its partner code, and 8888 finds nobody. An
        // unknown number resolves to 0 and leaves the orderer line empty.
        QCOMPARE(r.new_customer_id, resolved);
        QCOMPARE(r.header.orderer_line.isEmpty(), resolved == 0);
        r.close();
    }

    // Loads an order in which several fields hold values that need interpreting: an unknown
    // payment type, a notification address of blanks, and stops stored in reverse order.
    void loading_shows_the_stored_order()
    {
        order_fixture &f = *fixture;
        f.customer({501, QStringLiteral("Alfa Kft."), 0, 2, 3, true});
        const int contact = f.contact(501, QStringLiteral("Kiss Anna"));
        const int courier = f.courier(QStringLiteral("F12"), QStringLiteral("Futó Ferenc"));
        const int key = f.order(501, QDateTime(QDate(2024, 3, 4), QTime(10, 30)), 11074);
        f.db.conn().execute(QStringLiteral("UPDATE q47_pickup SET courier_id = ?, contact_id = ?, payment_type = 9, "
                                           "q47_transportation_type_id = 3, q47_pickup_type_id = 2, pay_at_delivery_amount = 60000, "
                                           "notification_email = '  ', notification_email_expense_incuring = 'x@y.hu', "
                                           "other_fee = 55, document_handling = 1 WHERE q47_pickup_id = ?"),
                            {Value(courier), Value(contact), Value(key)});
        // Position 2 is inserted before position 1, so the order of the names checked below can
        // come only from sorting by position.
        f.stop(key, 2, 2, 4.4, QStringLiteral("Második"));
        f.stop(key, 1, 1, 0, QStringLiteral("Első"));

        megrendelesek_q47_rules r(f.ca);
        r.open(key);
        QCOMPARE(r.pickup_id, key);
        QCOMPARE(r.vissza, key);
        QCOMPARE(r.header.fuvarszam, QString::number(key));
        QCOMPARE(r.header.courier_code, QStringLiteral("F12"));
        QCOMPARE(r.header.courier_name, QStringLiteral("Futó Ferenc"));
        QCOMPARE(r.courier_id, courier);
        // Payment type 9 is not in the list. The expected index is the last entry and not -1, so
        // the box does not appear empty.
        QCOMPARE(r.header.payment_index, static_cast<int>(r.payment_types.size()) - 1);  // 9 matches none
        QCOMPARE(r.vehicle_types[static_cast<size_t>(r.header.vehicle_index)].id, 3);
        QCOMPARE(r.pickup_types[static_cast<size_t>(r.header.pickup_type_index)].text, QStringLiteral("Előrendelés"));
        QCOMPARE(r.header.pay_at_delivery, Decimal::from_int(60000));
        QCOMPARE(r.header.contact, QStringLiteral("Kiss Anna"));
        QCOMPARE(services::globals().kontaktnev, QStringLiteral("Kiss Anna"));
        // An address made of blanks counts as no address, so the confirmation is off, while the
        // filled address of the cost bearer ticks its own box.
        QVERIFY(!r.header.email_confirm);
        QVERIFY(r.header.email_cost_bearer_check);
        QCOMPARE(r.header.total, Decimal::from_int(11074));
        // These terms come from the customer's row, not from the order: the order has payment type
        // 9 and the customer 2.
        QCOMPARE(r.customer_payment_type, 2);
        QCOMPARE(r.customer_payment_latency_days, 3);
        QVERIFY(r.customer_volume_discount);
        QCOMPARE(column(r.tmpMeg(), "Nev"), (QStringList{QStringLiteral("Első"), QStringLiteral("Második")}));
        QVERIFY(r.buttons.storno && r.buttons.rogzites && r.buttons.arazas);
        r.close();

        // A split keeps the data but not the header row.
        megrendelesek_q47_rules split(f.ca);
        // Opened after the first rules are closed, since both work in the same session. The order
        // number is 0, so a later save would not go to the loaded row, while vissza still names
        // the order it came from and both stops are kept.
        split.open(key, true);
        QCOMPARE(split.pickup_id, 0);
        QCOMPARE(split.vissza, key);
        QCOMPARE(split.header.fuvarszam, QStringLiteral("0"));
        QCOMPARE(split.tmpMeg().count(), 2);
        split.close();
    }

    // An unknown key is shown as it was given, without stops or orderer, and the other fields keep
    // the defaults of a new order. No message is expected and the rules can still be closed.
    void loading_a_key_that_names_no_order()
    {
        order_fixture &f = *fixture;
        megrendelesek_q47_rules r(f.ca);
        r.open(777);
        QCOMPARE(r.header.fuvarszam, QStringLiteral("777"));
        QCOMPARE(r.tmpMeg().count(), 0);
        QCOMPARE(r.header.orderer_line, QString());
        QCOMPARE(r.header.vehicle_index, 1);  // the new order's second entry
        r.close();
    }

    // The turnover is read afresh at every pricing: an order saved meanwhile on
    // another workstation counts at once; other months do not.
    void the_discount_reads_this_months_turnover()
    {
        order_fixture &f = *fixture;
        f.customer({501, QStringLiteral("Alfa Kft."), 0, 2, 2, true});
        const QDateTime now = f.server_now();
        const QDate first = QDate(now.date().year(), now.date().month(), 1);
        // The first midnight of the month is the earliest moment that counts. The minute before it
        // and the first midnight of next month lie just outside, and their 900000 each would give
        // a higher discount if a limit were wrong.
        f.order(501, QDateTime(first, QTime(0, 0)), 100000);
        f.order(501, QDateTime(first.addDays(-1), QTime(23, 59)), 900000);   // last month
        f.order(501, QDateTime(first.addMonths(1), QTime(0, 0)), 900000);    // next month
        f.order(502, now, 900000);                                          // someone else's

        megrendelesek_q47_rules a(f.ca);
        a.open();
        a.orderer_changed(QStringLiteral("501"));
        // Creates stop 1 from the orderer, as the window does after the number is entered. At a
        // single stop no way is covered, so the fee set next is the whole price.
        a.first_record();
        a.header.other_fee = Decimal::from_int(10000);
        a.geocoder = &f.geo;
        a.arazas();
        QCOMPARE(a.header.discount_label, QStringLiteral("4%"));
        QCOMPARE(a.kedvezmeny, 4);

        // workstation B saves an order of 150 000
        f.db.connect()->execute(
            QStringLiteral("INSERT INTO q47_pickup (customer_id, pickup_date, transportation_cost) VALUES (501, ?, 150000)"),
            {Value(now)});
        // Priced a second time without reloading anything. The turnover is now 100000 + 150000 =
        // 250000, and the rate rises from 4% to 8%, which a value remembered from the first
        // pricing would not show.
        a.arazas();
        QCOMPARE(a.header.discount_label, QStringLiteral("8%"));
        // 10000 less 8% is 9200, and 9200 * 1.27 is 11684.
        QCOMPARE(a.header.total, Decimal::from_int(11684));
        a.close();
    }

    // Prices a stored order of four stops. The cash-on-delivery amount, the document handling and
    // the other fee come from the loaded row and have to take part without being entered again.
    void pricing_through_the_rules_ticks_the_bridge_and_keeps_cash_on_delivery()
    {
        order_fixture &f = *fixture;
        f.customer({501, QStringLiteral("Alfa Kft.")});
        const int key = f.order(501, QDateTime(QDate(2024, 3, 4), QTime(10, 30)), 0);
        f.db.conn().execute(QStringLiteral("UPDATE q47_pickup SET q47_transportation_type_id = 2, pay_at_delivery_amount = 60000, "
                                           "document_handling = 1, other_fee = 55 WHERE q47_pickup_id = ?"),
                            {Value(key)});
        f.stop(key, 1, 1, 0);
        f.stop(key, 2, 2, 4.4);
        f.stop(key, 3, 9, 12.0);
        f.stop(key, 4, 4, 42.2);
        // Gives the route two postal codes, 1117 and 1065, on different banks of the Danube. The
        // bridge flag is not set in the stored row, so the pricing itself has to tick it.
        f.db.conn().execute(QStringLiteral("UPDATE q47_pickup_detail SET postal_code = 1065 WHERE position = 2"));
        megrendelesek_q47_rules r(f.ca);
        r.open(key);
        // The geocoder has no service behind it, so the distances below can come only from the
        // coordinates stored with the stops. It has to be set before arazas() runs.
        r.geocoder = &f.geo;
        r.arazas();
        // Each distance is measured from the stop before and rounded to whole kilometres: 4.4
        // gives 4, 12.0 - 4.4 = 7.6 gives 8, and 42.2 - 12.0 = 30.2 gives 30. The first stop has
        // none.
        QCOMPARE(column(r.tmpMeg(), "Tavolsag"), (QStringList{"0", "4", "8", "30"}));
        QCOMPARE(r.header.net, Decimal::from_int(8720));
        // 8720 * 1.27 is 11074.4, shown without the fraction.
        QCOMPARE(r.header.total, Decimal::from_int(11074));
        QVERIFY(r.header.bridge);
        r.close();
    }

    // Fills the cells of stop 2 from the address book, the partner, the charge code and the
    // customer chooser in turn. Each step works on the current row, so the one that is current
    // matters throughout.
    void the_stop_cells_fill_from_their_choosers()
    {
        order_fixture &f = *fixture;
        f.customer({501, QStringLiteral("Alfa Kft."), 0, 1, 1, false, true});
        f.customer({600, QStringLiteral("Partner Zrt.")});
        const int code = static_cast<int>(f.db.conn()
                                              .query(QStringLiteral("INSERT INTO customer_charge_code (customer_id, charge_code) "
                                                                    "VALUES (501, 'K-77') RETURNING customer_charge_code_id"))
                                              .scalar()
                                              .to_int());
        const int address = static_cast<int>(f.db.conn()
                                                 .query(QStringLiteral("INSERT INTO q47_address (nev, irsz, cim, ltd, lng) "
                                                                       "VALUES ('Raktár', 1065, 'Király utca 8', 47.5, 19.06) "
                                                                       "RETURNING q47_address_id"))
                                                 .scalar()
                                                 .to_int());
        megrendelesek_q47_rules r(f.ca);
        r.open();
        r.orderer_changed(QStringLiteral("501"));
        QVERIFY(r.charge_code_needed);
        r.first_record();
        r.append_stop();
        core::Cursor &t = r.tmpMeg();
        QCOMPARE(column(t, "poz"), (QStringList{"1", "2"}));
        QCOMPARE(column(t, "Allomas"), (QStringList{"1", "2"}));

        // The callback is handed the orderer, so a chooser can offer that customer's addresses,
        // and it returns the key of the chosen address.
        r.choose_address = [&](const Value &orderer) {
            Q_ASSERT(orderer.to_text() == u"501");
            return Value(address);
        };
        r.stop_address_book();
        QCOMPARE(column(t, "Nev").last(), QStringLiteral("Raktár"));
        QCOMPARE(column(t, "Utca").last(), QStringLiteral("Király utca 8"));
        // An address from the book belongs to no customer of its own, so the orderer becomes the
        // partner and detail_id keeps the key of the address.
        QCOMPARE(column(t, "Partner").last(), QStringLiteral("501"));
        QCOMPARE(column(t, "detail_id").last(), QString::number(address));
        const Value used = f.db.conn().query(QStringLiteral("SELECT hasznalva FROM q47_address WHERE q47_address_id = ?"),
                                             {Value(address)}).scalar();
        // Choosing an address also records the use in the table: hasznalva was not given at the
        // insert and has to be filled now.
        QVERIFY(!used.is_null());

        int asked_for = 0;
        // Notes the customer it was asked for and then returns the code through the comma
        // operator.
        r.choose_charge_code = [&](int customer) { return asked_for = customer, code; };
        // Makes stop 2 current explicitly, because partner_changed() and charge_code_f5() take no
        // row and act on the current one.
        r.tmpMeg().go_to(t.visible_rows()[1]);
        r.partner_changed(Value(600));  // the stop's partner is another customer
        QCOMPARE(column(t, "Nev").last(), QStringLiteral("Partner Zrt."));
        r.charge_code_f5();
        // The partner of the stop is 600 by now, yet the codes asked for are those of the orderer,
        // 501, who is the one marked as needing them.
        QCOMPARE(asked_for, 501);
        QCOMPARE(column(t, "KoltsegkodNeve").last(), QStringLiteral("K-77"));
        QCOMPARE(column(t, "Koltsegkod").last(), QString::number(code));

        r.choose_instant_customer = [] { return 501; };
        r.stop_customer();
        QCOMPARE(column(t, "Partner").last(), QStringLiteral("501"));
        QCOMPARE(column(t, "Nev").last(), QStringLiteral("Alfa Kft."));
        r.close();
    }

    // Lists keys on both sides of the rule. Letters, including the Hungarian ones with double
    // accents, the digit 1 and Backspace change the address; blank, 0, full stop, comma and slash
    // do not.
    void typing_in_the_street_marks_the_stop_data()
    {
        QTest::addColumn<QString>("typed");  // "BS" for Backspace
        QTest::addColumn<bool>("marks");
        QTest::newRow("a letter") << "a" << true;
        QTest::newRow("digit 1") << "1" << true;
        QTest::newRow("o with double acute") << "ő" << true;
        QTest::newRow("U with double acute") << "Ű" << true;
        QTest::newRow("Backspace") << "BS" << true;
        QTest::newRow("blank") << " " << false;
        QTest::newRow("digit 0") << "0" << false;
        QTest::newRow("full stop") << "." << false;
        QTest::newRow("comma") << "," << false;
        QTest::newRow("slash") << "/" << false;
    }
    void typing_in_the_street_marks_the_stop()
    {
        QFETCH(QString, typed);
        QFETCH(bool, marks);
        order_fixture &f = *fixture;
        megrendelesek_q47_rules r(f.ca);
        r.open();
        r.append_stop();
        r.tmpMeg().set(QStringLiteral("Partner"), Value(55));
        // Backspace has no character to convert and is passed as 127; other keys go through
        // key_code(). The partner 55 set above must turn to 0 when the stop is marked, since a
        // changed street no longer is that customer's address.
        r.utca_key(typed == u"BS" ? 127 : megrendelesek_q47_rules::key_code(typed.at(0)));
        QCOMPARE(r.tmpMeg().get(QStringLiteral("modositva")).to_bool(), marks);
        QCOMPARE(r.tmpMeg().get(QStringLiteral("Partner")).to_int(), marks ? 0 : 55);
        r.close();
    }

    // Puts older captions into the reference table and runs init_db() again, as happens when an
    // existing database is brought up to date.
    void the_order_types_carry_their_captions_also_in_older_databases()
    {
        order_fixture &f = *fixture;
        auto captions = [&] {
            QStringList out;
            for (const auto &row : f.db.conn().query(QStringLiteral("SELECT description FROM q47_pickup_type ORDER BY q47_pickup_type_id")).rows)
                out << row[0].to_text();
            return out;
        };
        QCOMPARE(captions(), (QStringList{"Rendelés", "Előrendelés", "Árajánlat"}));
        f.db.conn().execute(QStringLiteral("UPDATE q47_pickup_type SET description = 'Megrendelés' WHERE q47_pickup_type_id = 1"));
        f.db.conn().execute(QStringLiteral("UPDATE q47_pickup_type SET description = 'Előjegyzés' WHERE q47_pickup_type_id = 2"));
        // The same old caption as in row 1, but under id 3. Row 1 is renamed and this one is kept,
        // so the replacement has to look at the id together with the text and not at the text
        // alone.
        f.db.conn().execute(QStringLiteral("UPDATE q47_pickup_type SET description = 'Megrendelés' WHERE q47_pickup_type_id = 3"));
        server::init_db(f.db.conn());
        // a caption the firm typed stays
        QCOMPARE(captions(), (QStringList{"Rendelés", "Előrendelés", "Megrendelés"}));
    }

    // The form offscreen: an orderer chosen with F5, a stop typed, pricing, closing.
    void the_form_enters_and_prices_an_order()
    {
        order_fixture &f = *fixture;
        f.customer({501, QStringLiteral("Alfa Kft."), 0, 1, 1, false, true, 0});
        f.contact(501, QStringLiteral("Kiss Anna"));
        // The second customer lies 4.4 km from the first and has another postal code, which later
        // gives stop 2 a distance of 4 and ticks the bridge.
        f.db.conn().execute(QStringLiteral("INSERT INTO customer (customer_id, name, city, postal_code, street, q47, ltd, lng, active) "
                                           "VALUES (600, 'Cél Kft.', 'Budapest', 1065, 'Király utca 8', 1, ?, 19.0, 1)"),
                            {Value(Decimal::from_double(north_km(4.4), 8))});
        instant::megrendelesek_q47_form form(f.ca);
        // Both replacements are made before the window is used: pricing then makes no real
        // look-up, and F5 answers 501 without opening a chooser.
        form.rules().geocoder = &f.geo;
        form.rules().choose_q47_customer = [] { return 501; };
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Megrendelések"));
        QVERIFY(!form.cmdArazas->isEnabled());
        QVERIFY(!form.cmdRogzites->isEnabled());
        QVERIFY(form.cmdBezaras->isEnabled() && form.cmdSorTorlese->isEnabled());
        QCOMPARE(form.cboJarmu->currentIndex(), 1);
        QCOMPARE(form.cboTipus->currentText(), QStringLiteral("Rendelés"));
        QCOMPARE(form.cboFizetes->currentIndex(), -1);
        QCOMPARE(form.txtMegrendelo->toolTip(), QStringLiteral("F5-öt nyomva lehet keresni"));

        // These fields are filled before the orderer is chosen. The look-up fills other fields of
        // the window, and what was typed here has to come through it unchanged.
        form.txtSms->setText(QStringLiteral("06301234567"));
        form.chkSos->setChecked(true);
        form.chkSos->setChecked(false);
        form.txtMegjegyzes->setPlainText(QStringLiteral("Hátsó bejárat"));
        QTest::keyClick(form.txtMegrendelo, Qt::Key_F5);
        QCOMPARE(form.txtMegrendelo->text(), QStringLiteral("501"));
        // what was typed before survives the look-up
        QCOMPARE(form.txtSms->text(), QStringLiteral("06301234567"));
        QCOMPARE(form.txtMegjegyzes->toPlainText(), QStringLiteral("Hátsó bejárat"));
        QCOMPARE(form.txtKontakt->text(), QStringLiteral("Kiss Anna"));
        QCOMPARE(form.cboFizetes->currentText(), QStringLiteral("Készpénz"));
        QVERIFY(form.cmdArazas->isEnabled());
        QCOMPARE(form.grdMegallok->model()->rowCount(), 1);
        // Column 7 is the charge code. It is red because this orderer needs one and the stop has
        // none yet.
        QCOMPARE(form.grdMegallok->model()->data(form.grdMegallok->model()->index(0, 7), Qt::BackgroundRole).value<QColor>(),
                 QColor(255, 0, 0));

        // Down on the last row appends stop 2; its partner is typed.
        form.focus_cell(0, QStringLiteral("Partner"));
        QTest::keyClick(form.grdMegallok, Qt::Key_Down);
        QCOMPARE(form.grdMegallok->model()->rowCount(), 2);
        QCOMPARE(form.grdMegallok->model()->data(form.grdMegallok->model()->index(1, 0)).toString(), QStringLiteral("2"));
        QCOMPARE(form.grdMegallok->currentIndex().column(), 2);
        // Setting the cell through the model is what an editor does when it is closed, so the
        // partner's name and address are filled in as after typing.
        QVERIFY(form.grdMegallok->model()->setData(form.grdMegallok->model()->index(1, 2), QStringLiteral("600")));
        QCOMPARE(form.grdMegallok->model()->data(form.grdMegallok->model()->index(1, 3)).toString(), QStringLiteral("Cél Kft."));

        // A letter typed in "Utca" marks the stop changed and clears its partner.
        form.focus_cell(1, QStringLiteral("Utca"));
        // A blank does not change the street, so partner 600 stays; the letter K typed next clears
        // it.
        QTest::keyClick(form.grdMegallok, Qt::Key_Space);
        QCOMPARE(form.rules().tmpMeg().get(QStringLiteral("Partner")).to_int(), 600);
        form.focus_cell(1, QStringLiteral("Utca"));
        QTest::keyClick(form.grdMegallok, Qt::Key_K);
        QVERIFY(form.rules().tmpMeg().get(QStringLiteral("modositva")).to_bool());
        QCOMPARE(form.rules().tmpMeg().get(QStringLiteral("Partner")).to_int(), 0);
        // Takes back the mark left by the K. The partner stays 0, while the distance expected
        // below is still the 4.4 km of customer 600.
        form.rules().tmpMeg().set(QStringLiteral("modositva"), Value(false));

        // "Költségkód" takes no typed character
        form.focus_cell(1, QStringLiteral("KoltsegkodNeve"));
        QTest::keyClicks(form.grdMegallok, "xy");
        QCOMPARE(form.grdMegallok->model()->data(form.grdMegallok->model()->index(1, 7)).toString(), QString());

        form.txtUtanvet->setText(QStringLiteral("60000"));
        form.chkOkmany->setChecked(true);
        form.txtEgyebDij->setText(QStringLiteral("55"));
        QTest::mouseClick(form.cmdArazas, Qt::LeftButton);
        QCOMPARE(form.grdMegallok->model()->data(form.grdMegallok->model()->index(1, 11)).toString(), QStringLiteral("4"));
        QCOMPARE(form.grdMegallok->model()->data(form.grdMegallok->model()->index(1, 8)).toString(), QStringLiteral("1100.00"));
        // 1100 + 420 + 300 + 55
        QCOMPARE(form.txtKedvezmenyNelkuli->text(), QStringLiteral("1875"));
        // 1875 * 1.27 is 2381.25, shown as 2381. The customer has no volume discount, so the net
        // amount goes in undiminished and the discount label stays empty.
        QCOMPARE(form.txtVegosszeg->text(), QStringLiteral("2381"));
        QVERIFY(form.chkHid->isChecked());
        QCOMPARE(form.lblKedvezmeny->text(), QString());

        // Esc asks; No keeps the form, Yes closes it and removes kontaktnev.
        messages.clear();
        // No answer is scripted for this question, so it does not come back as "yes" and the
        // window stays. Together with the click below that makes two identical questions in the
        // list.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        // The question is asked and answered inside the click, so the answer has to be waiting
        // before it.
        messages.script(answer::yes);
        QTest::mouseClick(form.cmdBezaras, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(texts(messages), (QStringList{QStringLiteral("Biztos be akarod zárni az ablakot?"),
                                               QStringLiteral("Biztos be akarod zárni az ablakot?")}));
        QVERIFY(!services::globals().kontaktnev_exists);
        // Nothing was saved, so the caller gets 0 and not an order number.
        QCOMPARE(form.rules().vissza, 0);
    }

    // Compares the window with a stored order field by field: the texts, the boxes derived from
    // the address and the bridge column, and the buttons that a stored order allows.
    void the_form_shows_a_loaded_order()
    {
        order_fixture &f = *fixture;
        f.customer({501, QStringLiteral("Alfa Kft.")});
        const int courier = f.courier(QStringLiteral("F12"), QStringLiteral("Futó Ferenc"));
        const int key = f.order(501, QDateTime(QDate(2024, 3, 4), QTime(10, 30)), 11074);
        f.db.conn().execute(QStringLiteral("UPDATE q47_pickup SET courier_id = ?, payment_type = 9, pay_at_delivery_amount = 60000, "
                                           "notification_email = 'a@b.hu', bridge = 1 WHERE q47_pickup_id = ?"),
                            {Value(courier), Value(key)});
        f.stop(key, 1, 1, 0);
        f.stop(key, 2, 2, 4.4);
        instant::megrendelesek_q47_form form(f.ca, key);
        form.show();
        QCOMPARE(form.txtFuvarszam->text(), QString::number(key));
        QCOMPARE(form.txtFutarKod->text(), QStringLiteral("F12"));
        QCOMPARE(form.txtFutarNev->text(), QStringLiteral("Futó Ferenc"));
        QCOMPARE(form.txtUtanvet->text(), QStringLiteral("60000"));
        QCOMPARE(form.txtVegosszeg->text(), QStringLiteral("11074"));
        QCOMPARE(form.txtKertKiszallas->text(), QStringLiteral("2024.03.04 10:30"));
        QVERIFY(form.chkVisszaigazolas->isChecked());
        QVERIFY(form.chkHid->isChecked());
        // Payment type 9 is unknown, so the box stands on its last entry, as in the rules.
        QCOMPARE(form.cboFizetes->currentIndex(), form.cboFizetes->count() - 1);
        QCOMPARE(form.grdMegallok->model()->rowCount(), 2);
        // Column 2 is the partner, the cell in which entry of a stop begins.
        QCOMPARE(form.grdMegallok->currentIndex().column(), 2);
        QVERIFY(form.cmdStorno->isEnabled() && form.cmdRogzites->isEnabled() && form.cmdArazas->isEnabled());
        QVERIFY(!form.cmdReklamacio->isEnabled() && !form.cmdNyomtatas->isEnabled());
        QCOMPARE(form.rules().vissza, key);
        // an emptied courier code leaves none
        form.txtFutarKod->setText(QString());
        // Clearing the code has to reach the rules at once: -1 means no courier, and the name
        // beside it goes too. A courier left behind would be stored with the order.
        QCOMPARE(form.rules().courier_id, -1);
        QCOMPARE(form.txtFutarNev->text(), QString());
        messages.script(answer::yes);
        QTest::mouseClick(form.cmdBezaras, Qt::LeftButton);
    }

    // The stop types show by their names (the grid's lookup is made before the
    // form opens their cursor), and the stops, not the note, take the height.
    void the_stop_grid_shows_its_types_and_takes_the_height()
    {
        order_fixture &f = *fixture;
        f.customer({501, QStringLiteral("Alfa Kft.")});
        const int key = f.order(501, QDateTime(QDate(2024, 3, 4), QTime(10, 30)), 11074);
        f.stop(key, 1, 1, 0);
        f.stop(key, 2, 2, 4.4);
        f.stop(key, 3, 9, 4.4);
        instant::megrendelesek_q47_form form(f.ca, key);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAbstractItemModel *model = form.grdMegallok->model();
        // The model holds the id of the type and the delegate turns it into the name, so the text
        // has to be asked from the delegate's displayText() and not from the model.
        auto *types = qobject_cast<QStyledItemDelegate *>(form.grdMegallok->itemDelegateForColumn(1));
        QVERIFY(types);
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown << types->displayText(model->index(row, 1).data(), QLocale());
        QCOMPARE(shown, (QStringList{QStringLiteral("Kiindulási pont"), QStringLiteral("Kerületi megálló"), QStringLiteral("Visszaút")}));

        const int row_height = form.grdMegallok->verticalHeader()->defaultSectionSize();
        // At least eight stops have to fit without scrolling in the size the window opens with.
        QVERIFY2(form.grdMegallok->viewport()->height() >= 8 * row_height,
                 qPrintable(QStringLiteral("%1 px for rows of %2").arg(form.grdMegallok->viewport()->height()).arg(row_height)));
        // The note may be as high as four lines of text plus its frame and 8 pixels of margin. The
        // same limit is checked after the resize, so the note cannot take the new height.
        QVERIFY(form.txtMegjegyzes->height() <= 4 * form.txtMegjegyzes->fontMetrics().lineSpacing() + 2 * form.txtMegjegyzes->frameWidth() + 8);
        form.resize(form.width(), form.height() + 200);
        // Of the 200 pixels added, 190 are expected to go to the stops. The layout follows the
        // resize through the event loop, hence the repeated check.
        QTRY_VERIFY(form.grdMegallok->viewport()->height() >= 8 * row_height + 190);
        QVERIFY(form.txtMegjegyzes->height() <= 4 * form.txtMegjegyzes->fontMetrics().lineSpacing() + 2 * form.txtMegjegyzes->frameWidth() + 8);
        // the requested time shows whole
        QVERIFY(form.txtKertKiszallas->width() > form.txtKertKiszallas->fontMetrics().horizontalAdvance(QStringLiteral("2024.03.04 10:30")));
        messages.script(answer::yes);
        QTest::mouseClick(form.cmdBezaras, Qt::LeftButton);
    }

    // The real chooser opens over the running form; leaving it keeps the form open.
    void a_chooser_leaves_the_form_open()
    {
        order_fixture &f = *fixture;
        instant::megrendelesek_q47_form form(f.ca);
        bool chooser_seen = false, exec_returned = false, still_running = false;
        // Runs once exec() has started its loop. The inner timer has to be set before F5, because
        // the key press does not return until the chooser is closed; the timer fires inside the
        // chooser's loop and presses Escape there.
        QTimer::singleShot(0, &form, [&] {
            QTimer::singleShot(0, &form, [&] {
                QWidget *chooser = QApplication::activeModalWidget();
                chooser_seen = chooser && chooser != &form;
                if (chooser)
                    QTest::keyClick(chooser, Qt::Key_Escape);
            });
            QTest::keyClick(form.txtMegrendelo, Qt::Key_F5);
        });
        // By now the chooser is gone. The state is noted first and only then is the form closed,
        // because afterwards it would no longer tell whether the chooser had taken the form down
        // with it.
        QTimer::singleShot(100, &form, [&] {
            still_running = !exec_returned && form.isVisible();
            messages.script(answer::yes);
            QTest::mouseClick(form.cmdBezaras, Qt::LeftButton);
        });
        form.exec();
        exec_returned = true;
        // Had exec() returned too early, the 100 ms timer would still be waiting. This gives it
        // time to run and to record that the form was no longer open.
        QTest::qWait(200);
        QVERIFY(chooser_seen);
        QVERIFY(still_running);
    }

    // The digits are typed without separators: 202402291000 means 2024.02.29 10:00. 2024 is a leap
    // year, so the 29th is a real day and the 30th has the right shape but does not exist.
    void the_requested_time_cannot_be_left_invalid_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("30 February") << "202402301000" << true;
        QTest::newRow("a real time") << "202402291000" << false;
    }
    void the_requested_time_cannot_be_left_invalid()
    {
        QFETCH(QString, typed);
        QFETCH(bool, kept);
        order_fixture &f = *fixture;
        instant::megrendelesek_q47_form form(f.ca);
        form.show();
        // A focus widget exists only in an active window, so the window has to be active before
        // the focus is moved and examined.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.txtKertKiszallas->setFocus();
        form.txtKertKiszallas->selectAll();
        QTest::keyClick(form.txtKertKiszallas, Qt::Key_Delete);
        QTest::keyClicks(form.txtKertKiszallas, typed.toLatin1().constData());
        // Tries to leave the box. The short wait lets a focus that is sent back arrive before it
        // is checked.
        form.txtSms->setFocus();
        QTest::qWait(20);
        QCOMPARE(QApplication::focusWidget() == form.txtKertKiszallas, kept);
        QVERIFY(megrendelesek_q47_rules::parse_date_time(QStringLiteral("2024.02.30 10:00")) == std::nullopt);
        messages.script(answer::yes);
        QTest::mouseClick(form.cmdBezaras, Qt::LeftButton);
    }
};

// The windows need a QApplication, which this main() creates. The .moc file is included because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(test_megrendelesek_q47)
#include "test_megrendelesek_q47.moc"
