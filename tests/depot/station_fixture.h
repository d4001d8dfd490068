/*
 * Sets up a depot scan station against a test database with known couriers, postal codes and
 * addresses, and a clock the test can move. station_fixture writes its rows through the shared
 * connection, while the station's rules work through a second one, wrapped so that chosen
 * statements fail. make_shared_database has to run before the first fixture. services::globals()
 * is shared by the whole process: the constructor fills it and the destructor resets it, so keep
 * one fixture alive at a time.
 */
#pragma once

#include "depot/arrival_rules.h"
#include "depot/scan_rules.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/interposed_connection.h"
#include "support/test_database.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

namespace depot_test {

using core::Value;

// A workstation's server connection that refuses the statements a test names:
// a statement whose text begins with one of `refuse` fails as the server would refuse it.
class refusing_connection : public test::interposed_connection {
public:
    // The hook reads the list at each statement, so a test can first let the setup through and
    // then add a refusal.
    explicit refusing_connection(db::Connection &inner) : interposed_connection(inner)
    {
        before_statement = [this](const QString &sql) {
            // The match is on the beginning of the text and ignores case. "INSERT INTO
            // notification_log" stops inserts into that table and leaves its SELECTs alone; an
            // empty entry would stop every statement.
            for (const QString &r : refuse)
                if (sql.startsWith(r, Qt::CaseInsensitive))
                    throw db::error(db::error::kind::general, QStringLiteral("A szerver elutasította: ") + r);
        };
    }
    QStringList refuse;
};

// The label printer's and the notice queue's calls, recorded with the parcel they were made for.
struct recording_hooks : depot::arrival_hooks {
    // Kept in call order. Labels carry the parcel's identifier, mails and messages the pickup_id,
    // as in "mail 17".
    QStringList calls;
    void routing_label(depot::arrival_rules &a) override { calls << QStringLiteral("label ") + a.current_identifier(); }
    void sendmail(depot::arrival_rules &a) override { calls << QStringLiteral("mail %1").arg(a.pickup_id); }
    void sendsms(depot::arrival_rules &a) override { calls << QStringLiteral("sms %1").arg(a.pickup_id); }
};

// One workstation: its own connection, facade and scan station.
struct workstation {
    // own holds the real connection and conn wraps it, so own must be declared first. The facade
    // and the rules above it see just the wrapper, while the fixture's own queries go through
    // db.conn() and are not refused.
    std::unique_ptr<db::Connection> own;
    refusing_connection conn;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{conn, session, ini};
    depot::scan_rules station{ca};
    recording_hooks hooks;
    // Takes the address of hooks, which is therefore declared before it and outlives it.
    depot::arrival_rules arrival{station, &hooks};

    // By the time conn is built, the parameter has been moved from; *own reads the member, which
    // was initialised first.
    explicit workstation(std::unique_ptr<db::Connection> c) : own(std::move(c)), conn(*own) {}

    // The scan box's text and Enter.
    depot::arrival_rules::focus_target scan(const QString &typed)
    {
        arrival.scan_text = typed;
        return arrival.enter();
    }
};

// Separate from the pointer of the same name in phone_orders_test; null until make_shared_database
// has run.
inline std::unique_ptr<test::test_database> &shared_database()
{
    static std::unique_ptr<test::test_database> db;
    return db;
}

// Without a test database this returns early and the pointer stays null, so a test must make that
// check before it builds a station_fixture.
inline void make_shared_database()
{
    if (test::test_database::unavailable())
        return;
    server::register_procedures();
    shared_database() = std::make_unique<test::test_database>();
    server::init_db(shared_database()->conn());
}

// The year is fixed at 2024: when(3, 6, 7, 30) is 2024-03-06 07:30.
inline QDateTime when(int month, int day, int h, int m, int s = 0)
{
    return core::wall_clock(QDate(2024, month, day), QTime(h, m, s));
}

// Couriers 12 and 15 of depot 3, 30 of depot 5, 20 inactive; postal code 6720
// is courier 12's, 6000 courier 30's, 1111 has none; a customer in 6000, a
// consignee in 6720 and one in 1111, a shipper in 6000. The clock stands on
// Tuesday 2024-03-05 10:00, so the delivery date is Wednesday 2024-03-06.
struct station_fixture {
    test::test_database &db = *shared_database();
    workstation ws{db.connect()};
    // The global clock reads this member at each call, so a test moves time by assigning to it.
    QDateTime clock = when(3, 5, 10, 0);
    int customer = 0, consignee = 0, consignee_without_courier = 0, shipper = 0;

    station_fixture()
    {
        db::Connection &c = db.conn();
        // Rows that point to others go first: consignee and shipper carry a customer_id and
        // postal_code a courier_id, so customer and courier are emptied after them.
        for (const char *table : {"package_history", "package", "pickup", "consignee", "shipper", "customer", "postal_code", "courier",
                                  "notification_log"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES "
                                 "(12, 'Szabó Béla', 1, '3'), (15, 'Antal Ödön', 1, '3'), (30, 'Kovács Éva', 1, '5'), "
                                 "(20, 'Régi Futár', 0, '3')"));
        c.execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES "
                                 "(6720, 'Szeged', '3', 12), (6000, 'Kecskemét', '5', 30), (1111, 'Budapest', NULL, NULL)"));
        // The customer comes before the consignees and the shipper because its generated id goes
        // into their rows.
        customer = new_row(QStringLiteral("INSERT INTO customer (name, postal_code, city, active) VALUES ('Alfa Kft.', 6000, "
                                          "'Kecskemét', 1) RETURNING customer_id"));
        consignee = new_row(QStringLiteral("INSERT INTO consignee (customer_id, name, postal_code, city) VALUES (%1, 'Címzett Cecília', "
                                           "6720, 'Szeged') RETURNING consignee_id")
                                .arg(customer));
        consignee_without_courier = new_row(QStringLiteral("INSERT INTO consignee (customer_id, name, postal_code, city) VALUES "
                                                           "(%1, 'Pesti Pál', 1111, 'Budapest') RETURNING consignee_id")
                                                .arg(customer));
        shipper = new_row(QStringLiteral("INSERT INTO shipper (customer_id, name, postal_code, city) VALUES (%1, 'Feladó Ferenc', "
                                         "6000, 'Kecskemét') RETURNING shipper_id")
                              .arg(customer));
        auto &g = services::globals();
        // Runs before the user fields are set, so that it cannot undo them.
        g.clear_login();
        g.alk_kod = 7;
        g.alk_jog = 2;
        g.dimenzionalissulyoszto = core::Decimal::from_int(5000);
        g.omail = {};
        g.clock = [this] { return clock; };
    }
    // The clock's lambda holds this fixture's address and would read a dead object if it stayed in
    // place, so it is replaced here.
    ~station_fixture()
    {
        auto &g = services::globals();
        g.clock = [] { return core::now(); };
        g.clear_login();
        g.dimenzionalissulyoszto = {};
        g.omail = {};
    }

    // The statement must end in RETURNING with the key, which is the value handed back.
    int new_row(const QString &sql) { return static_cast<int>(db.conn().query(sql).scalar().to_int()); }

    // A shipment with these columns (names are the test's own literals).
    int add_pickup(const QString &number, const std::map<QString, Value> &columns = {})
    {
        // These two columns are always written. Unlike the defaults in the phone order fixture
        // they cannot be overridden through the map: naming one again would put it into the INSERT
        // twice.
        QStringList names{QStringLiteral("tracking_number"), QStringLiteral("deleted_record")};
        std::vector<Value> values{Value(number), Value(0)};
        for (const auto &[name, v] : columns) {
            names << name;
            values.push_back(v);
        }
        // One mark per name, so two extra columns give "?,?,?,?". Names and values are filled in
        // the same loop and stay in step.
        const QString marks = QStringList(QList<QString>(names.size(), QStringLiteral("?"))).join(u',');
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO pickup (%1) VALUES (%2) RETURNING pickup_id")
                                               .arg(names.join(u','), marks),
                                           values)
                                    .scalar()
                                    .to_int());
    }
    void add_package(int pickup_id, int number, int dx, int dy, int dz)
    {
        db.conn().execute(QStringLiteral("INSERT INTO package (pickup_id, number, active, dimension_x, dimension_y, dimension_z) "
                                         "VALUES (?, ?, 1, ?, ?, ?)"),
                          {Value(pickup_id), Value(number), Value(dx), Value(dy), Value(dz)});
    }
    Value value(const QString &sql, const std::vector<Value> &params = {}) { return db.conn().query(sql, params).scalar(); }
    // The column name becomes part of the SQL text, so pass a literal; the id is bound.
    Value pickup_column(int pickup_id, const char *column)
    {
        return value(QStringLiteral("SELECT %1 FROM pickup WHERE pickup_id = ?").arg(QString::fromLatin1(column)), {Value(pickup_id)});
    }
    Value package_column(int pickup_id, int number, const char *column)
    {
        const db::result_set r = db.conn().query(
            QStringLiteral("SELECT %1 FROM package WHERE pickup_id = ? AND number = ?").arg(QString::fromLatin1(column)),
            {Value(pickup_id), Value(number)});
        // A null Value means either that there is no such package or that the column is null; a
        // test that must tell them apart has to count rows as well.
        return r.rows.empty() ? Value() : r.rows.front().front();
    }
    int count(const QString &sql, const std::vector<Value> &params = {}) { return static_cast<int>(value(sql, params).to_int()); }
};

} // namespace depot_test
