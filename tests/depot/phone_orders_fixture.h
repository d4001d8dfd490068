/*
 * Gives phone order tests a database with known customers, couriers and a dispatcher, a
 * workstation on its own connection, and a clock that stands still. A test program calls
 * start_database first and then builds a fixture for a test, which clears and refills the rows
 * through the shared database's connection. Helpers add orders and read results back as numbers or
 * text lines. The shared database and services::globals() belong to the whole process, so two
 * fixtures must not be alive at once: the second would delete the first one's rows.
 */
#pragma once

#include "db/procedures.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <utility>

namespace phone_orders_test {

using core::Value;
using columns = std::vector<std::pair<const char *, Value>>;

// One database for the whole test program; each fixture empties the tables it fills.
inline std::unique_ptr<test::test_database> &shared_database()
{
    // Being static in an inline function, this is one pointer for every source file that includes
    // the header. It stays null until start_database fills it.
    static std::unique_ptr<test::test_database> db;
    return db;
}

// Leaves the pointer null when there is no test database, so a test has to find that out before it
// builds a fixture, which dereferences the pointer.
inline void start_database()
{
    if (test::test_database::unavailable())
        return;
    server::register_procedures();
    shared_database() = std::make_unique<test::test_database>();
    server::init_db(shared_database()->conn());
}

// A workstation: its own connection, session, settings record and facade.
struct workstation {
    // Declaration order matters here: ini is built from session and home's path, and ca from
    // *conn, session and ini. Destruction runs in reverse, so the facade is gone before the
    // connection it works on.
    std::unique_ptr<db::Connection> conn;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{*conn, session, ini};
    // Counts the facade's requests to end the program, so a test can check for one while the
    // process runs on.
    int ended = 0;

    // The callback holds this object's address, so the workstation has to stay where it was built.
    explicit workstation(std::unique_ptr<db::Connection> c) : conn(std::move(c)) { ca.end_program = [this] { ++ended; }; }
};

// Only the day is required; the month is fixed at March 2024. at(5, 8, 12) is 2024-03-05 08:12 and
// at(5) is midnight of that day.
inline QDateTime at(int day, int h = 0, int m = 0)
{
    return core::wall_clock(QDate(2024, 3, day), QTime(h, m));
}

// Tuesday 5 March 2024, 10:20.
const QDateTime now_at = at(5, 10, 20);

// Customer 1201 "Alfa Kft.", shipper 1201 "Delta Raktár" of another customer,
// courier 7 "Vas Ede" of depot group "BP", courier 8 "Kis Ida" (inactive) and
// the acting dispatcher; orders are added by each test.
struct fixture {
    // Must come before the workstation, whose initialiser calls db.connect().
    test::test_database &db = *shared_database();
    workstation a{db.connect()};
    test::scripted_messages messages;
    // The user_id the database gave the dispatcher; it can differ from one test to the next.
    int user = 0;

    fixture()
    {
        db::Connection &c = db.conn();
        // Tables that carry another table's key go first: shipper and phone_call hold a
        // customer_id, so they are emptied before customer.
        for (const char *table : {"package_history", "phone_call", "pickup", "shipper", "customer", "courier"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        // Removes just the dispatcher this fixture inserts below; other users stay.
        c.execute(QStringLiteral("DELETE FROM [user] WHERE login_id = 'diszpecser'"));
        c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (7, 'Vas Ede', 1, 'BP'), "
                                 "(8, 'Kis Ida', 0, 'VP'), (9, 'Bor Béla', 1, 'GY')"));
        // Customer 1201 and shipper 1201 share a number, but the shipper belongs to customer 7000.
        // Code that mixes up the two ids therefore comes back with the wrong name.
        insert("customer",
               {{"customer_id", Value(1201)}, {"name", Value("Alfa Kft.")}, {"postal_code", Value(1111)}, {"city", Value("Budapest")},
                {"street", Value("Fő utca 1.")}, {"phone", Value("1/111")}, {"active", Value(true)}},
               "customer_id");
        insert("customer", {{"customer_id", Value(7000)}, {"name", Value("Béta Bt.")}, {"active", Value(true)}}, "customer_id");
        insert("shipper",
               {{"shipper_id", Value(1201)}, {"customer_id", Value(7000)}, {"name", Value("Delta Raktár")}, {"postal_code", Value(2040)},
                {"city", Value("Budaörs")}, {"street", Value("Raktár út 4.")}},
               "shipper_id");
        user = insert("[user]", {{"login_id", Value("diszpecser")}, {"name", Value("Kiss Péter")}, {"access_level", Value(4)}}, "user_id");
        services::program_globals &g = services::globals();
        g.alk_jog = 4;
        g.alk_kod = user;
        g.alk_depo.reset();
        g.house_customer_id = services::program_globals::default_house_customer_id;
        // Code that asks this clock gets 10:20 however long the test runs, so expected times can
        // be written as constants.
        g.clock = [] { return now_at; };
    }
    // Puts the running clock back and drops the login for whatever runs next. The rows stay until
    // the next fixture deletes them.
    ~fixture()
    {
        services::program_globals &g = services::globals();
        g.clock = [] { return core::now(); };
        g.clear_login();
    }

    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return db.conn().query(sql, params).scalar(); }
    int count(const QString &sql, const std::vector<Value> &params = {}) { return static_cast<int>(scalar(sql, params).to_int()); }

    // Values are bound as parameters, but table, column and key names go into the SQL as they are,
    // so pass literals. Two columns give "INSERT INTO t (a, b) VALUES (?, ?) RETURNING key", and
    // the result is the new row's key.
    int insert(const char *table, const columns &values, const char *key)
    {
        QStringList names, marks;
        std::vector<Value> params;
        for (const auto &[name, v] : values) {
            names << QString::fromUtf8(name);
            marks << QStringLiteral("?");
            params.push_back(v);
        }
        // The four-argument arg() fills the places in one pass, so a "%1" inside an argument would
        // not be replaced again.
        return static_cast<int>(scalar(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                           .arg(QString::fromUtf8(table), names.join(", "), marks.join(", "), QString::fromUtf8(key)),
                                       params)
                                    .to_int());
    }

    // An order of customer 1201 for a pickup moment (null: no pickup day), with further columns.
    int order(const Value &pickup, const columns &more = {})
    {
        columns c = {{"customer_id", Value(1201)}, {"pickup_date", pickup}, {"calling_date", Value(at(5, 8))},
                     {"online", Value(false)},     {"permament", Value(false)}};
        // A column that already has a default gets the new value in place, since naming it twice
        // would break the INSERT: "online" replaces the false above, while "courier_id" is
        // appended. qstrcmp compares the text; == on const char * would compare addresses.
        for (const auto &m : more) {
            auto it = std::find_if(c.begin(), c.end(), [&](const auto &p) { return qstrcmp(p.first, m.first) == 0; });
            if (it != c.end())
                it->second = m.second;
            else
                c.push_back(m);
        }
        return insert("phone_call", c, "phone_call_id");
    }

    // Orders 51 (no courier) and 52 (courier 7, given 2024-03-05 08:12) of customer 1201 on the 5th.
    void courier_group()
    {
        order(Value(at(5, 9)), {{"phone_call_id", Value(51)}});
        order(Value(at(5, 11)), {{"phone_call_id", Value(52)},
                                 {"courier_id", Value(7)},
                                 {"depot_group", Value("BP")},
                                 {"courier_assigned_date", Value(at(5, 8, 12))}});
    }

    // The scan-1 rows as "order courier yyyy.MM.dd hh:mm user".
    QStringList pickup_scans()
    {
        // Rows come in id order, so the list shows the order of insertion. The dispatcher's
        // varying id is printed as "u": a scan of order 52 at the fixture's time reads "52 7
        // 2024.03.05 10:20 u BP".
        QStringList out;
        for (const auto &r : db.conn()
                                 .query(QStringLiteral("SELECT phone_call_id, courier_id, scan_date, user_id, depot_group FROM package_history "
                                                       "WHERE scan_type = 1 ORDER BY id"))
                                 .rows)
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(r[0].to_text(), r[1].to_text(), r[2].as_datetime().toString(QStringLiteral("yyyy.MM.dd hh:mm")),
                            r[3].to_int() == user ? QStringLiteral("u") : r[3].to_text(), r[4].to_text().trimmed());
        return out;
    }
};

// A procedure replaced for one test, put back at its end.
class replaced_procedure {
public:
    // The name must already be registered, because the lookup result is dereferenced. The old
    // function is copied before the new one takes its place.
    replaced_procedure(const QString &name, db::procedure_fn fn) : name_(name), saved_(*db::find_procedure(name))
    {
        db::register_procedure(name_, std::move(fn));
    }
    ~replaced_procedure() { db::register_procedure(name_, saved_); }

private:
    QString name_;
    db::procedure_fn saved_;
};

// Fails on every call with a refusal from the server; meant to be handed to replaced_procedure.
inline db::proc_result refusing(db::Connection &, std::vector<db::proc_param> &)
{
    throw db::error(db::error::kind::refused, QStringLiteral("A szerver visszautasította."));
}

} // namespace phone_orders_test
