/*
 * Gives a test program one database with schema and procedures in place, and gives its tests a
 * known set of couriers, customers and addresses. start_database must run before the first
 * fixture, because fixture dereferences the shared pointer. The fixture's constructor empties and
 * refills the tables and sets the program globals; a test then adds shipments and works through
 * the workstation's own connection. The destructor undoes what would otherwise outlive the
 * fixture: triggers, clock and login.
 */
#pragma once

#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/test_database.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <utility>

namespace register_test {

using core::Value;
using columns = std::vector<std::pair<const char *, Value>>;

// One database for the whole test program; each fixture empties the tables it fills.
inline std::unique_ptr<test::test_database> &shared_database()
{
    // The static of an inline function is one object across the translation units that include the
    // header. It is returned by reference so that start_database can fill it; until then it is
    // null.
    static std::unique_ptr<test::test_database> db;
    return db;
}

// With no database available the pointer stays null, so a test has to find that out before it
// builds a fixture.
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
    // Members are built in this order: ini takes the session and the directory's path, and ca
    // takes the connection, the session and ini. Destruction runs backwards, so ca goes while what
    // it was given still exists.
    std::unique_ptr<db::Connection> conn;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{*conn, session, ini};
    int ended = 0;

    // Counts requests to end the program where a test can read them. The callback keeps this
    // object's address, so a workstation must stay where it was built.
    explicit workstation(std::unique_ptr<db::Connection> c) : conn(std::move(c)) { ca.end_program = [this] { ++ended; }; }
};

inline QDateTime at(int day, int h = 0, int m = 0)
{
    return core::wall_clock(QDate(2024, 3, day), QTime(h, m));
}

// Tuesday 5 March 2024, 10:20: the register's period runs from Monday the 4th to Wednesday the 6th.
const QDateTime now_at = at(5, 10, 20);

// Two couriers, a bank and a cash customer, a consignee, a shipper and a third
// party; shipments are added by each test.
struct fixture {
    test::test_database &db = *shared_database();
    workstation a{db.connect()};
    int bank = 0, cash = 0, consignee = 0, shipper = 0, third = 0, user = 0;

    fixture()
    {
        db::Connection &c = db.conn();
        // Dependent rows go before the rows they point at, such as invoice_detail before
        // invoice_header and pickup before consignee and customer, so that foreign keys between
        // them would not block a DELETE.
        for (const char *table : {"notification_log", "invoice_detail", "invoice_header", "package_history", "exception", "package",
                                  "deleted_pickup_rows", "deleted_shipment_records", "pickup", "consignee", "shipper",
                                  "third_party", "customer", "courier"})
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        // Other users in the table stay; this one goes so that the insert below does not meet its
        // own row from an earlier fixture.
        c.execute(QStringLiteral("DELETE FROM [user] WHERE login_id = 'torlo'"));
        c.execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (11, 'Anna', 1, 'BP'), (12, 'Béla', 1, 'VP')"));
        bank = insert("customer",
                      {{"name", Value("Alfa Kft.")}, {"contact", Value("Alfa Ügyintéző")}, {"postal_code", Value(1111)},
                       {"city", Value("Budapest")}, {"street", Value("Fő utca 1.")}, {"phone", Value("1/111")},
                       {"payment_type", Value(2)}, {"active", Value(true)}},
                      "customer_id");
        cash = insert("customer",
                      {{"name", Value("Kp Bt.")}, {"postal_code", Value(6720)}, {"city", Value("Szeged")}, {"street", Value("Tisza 2.")},
                       {"payment_type", Value(1)}, {"visszaru_felveteli_tiltas", Value(true)}, {"active", Value(true)}},
                      "customer_id");
        consignee = insert("consignee",
                           {{"customer_id", Value(bank)}, {"name", Value("Béta Bt.")}, {"postal_code", Value(9021)},
                            {"city", Value("Győr")}, {"street", Value("Híd utca 3.")}, {"contact", Value("Kovács")},
                            {"email", Value("beta@example.hu")}},
                           "consignee_id");
        shipper = insert("shipper",
                         {{"customer_id", Value(bank)}, {"name", Value("Delta Raktár")}, {"postal_code", Value(2040)},
                          {"city", Value("Budaörs")}, {"street", Value("Raktár út 4.")}, {"contact", Value("Raktáros")}},
                         "shipper_id");
        third = insert("third_party", {{"customer_id", Value(bank)}, {"name", Value("Gamma Zrt.")}, {"city", Value("Pécs")},
                                       {"street", Value("Piac tér 5.")}},
                       "third_party_id");
        user = insert("[user]", {{"login_id", Value("torlo")}, {"name", Value("Kiss Péter")}, {"access_level", Value(4)}}, "user_id");
        // The login state is written straight into the globals, with the id the insert returned,
        // so no login has to run. alk_jog is 2 here, whatever access_level the user's row holds.
        services::program_globals &g = services::globals();
        g.alk_jog = 2;
        g.alk_kod = user;
        g.alk_depo.reset();
        g.lkereso = false;
        g.clock = [] { return now_at; };
    }
    ~fixture()
    {
        // The database outlives the fixture, so a trigger left behind would refuse statements of
        // the next one. PostgreSQL needs the trigger dropped before the function it depends on;
        // SQLite has no function to drop.
        for (const auto &[table, name] : refused_)
            db.conn().execute_script(db.backend() == db::backend::sqlite
                                         ? QStringLiteral("DROP TRIGGER %1").arg(name)
                                         : QStringLiteral("DROP TRIGGER %1 ON %2;\nDROP FUNCTION %1()").arg(name, table));
        services::program_globals &g = services::globals();
        g.clock = [] { return core::now(); };
        g.clear_login();
    }

    // The server refuses every INSERT, UPDATE or DELETE (`what`) of the table
    // until the fixture ends, as a constraint of its own would.
    void refuse(const QString &table, const QString &what)
    {
        // The table "pickup" with "UPDATE" gives refuse_pickup_update. allow builds the name the
        // same way, so it must be given the same table and operation.
        const QString name = QStringLiteral("refuse_%1_%2").arg(table, what.toLower());
        if (db.backend() == db::backend::sqlite)
            db.conn().execute_script(
                QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, 'tiltva'); END").arg(name, what, table));
        else
            db.conn().execute_script(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                                                    "'tiltva'; END $$;\nCREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE "
                                                    "FUNCTION %1()")
                                         .arg(name, what, table));
        // Noted after the script has succeeded, so the destructor drops triggers that exist.
        refused_.emplace_back(table, name);
    }
    // The refusal lifted before the fixture ends.
    void allow(const QString &table, const QString &what)
    {
        const QString name = QStringLiteral("refuse_%1_%2").arg(table, what.toLower());
        db.conn().execute_script(db.backend() == db::backend::sqlite
                                     ? QStringLiteral("DROP TRIGGER %1").arg(name)
                                     : QStringLiteral("DROP TRIGGER %1 ON %2;\nDROP FUNCTION %1()").arg(name, table));
        // Without this the destructor would try to drop the trigger a second time.
        std::erase_if(refused_, [&](const auto &p) { return p.second == name; });
    }

    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return db.conn().query(sql, params).scalar(); }

    int insert(const char *table, const columns &values, const char *key)
    {
        // Names, marks and parameters grow together, so the n-th ? belongs to the n-th column:
        // columns a and b give (a, b) VALUES (?, ?). Table, column and key names are pasted into
        // the SQL; values are bound.
        QStringList names, marks;
        std::vector<Value> params;
        for (const auto &[name, v] : values) {
            names << QString::fromUtf8(name);
            marks << QStringLiteral("?");
            params.push_back(v);
        }
        return static_cast<int>(scalar(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                           .arg(QString::fromUtf8(table), names.join(", "), marks.join(", "), QString::fromUtf8(key)),
                                       params)
                                    .to_int());
    }

    // A shipment of the bank customer to the consignee, picked up today, with further columns.
    int shipment(const QString &number, const columns &more = {})
    {
        columns c = {{"tracking_number", Value(number)},
                     {"customer_id", Value(bank)},
                     {"consignee_id", Value(consignee)},
                     {"pickup_date", Value(at(5))},
                     {"delivery_date", Value(at(6))},
                     {"shipment_packs", Value(1)},
                     {"shipment_type_id", Value(2)},
                     {"service_id", Value(3)},
                     {"pickup_courier_id", Value(11)},
                     {"depot_group", Value("BP")}};
        for (const auto &m : more) {
            // qstrcmp compares the text, since equal names may have different addresses. A column
            // among the defaults is replaced, so a service_id of 4 takes the place of the 3;
            // appending it would name the column twice in the INSERT.
            auto it = std::find_if(c.begin(), c.end(), [&](const auto &p) { return qstrcmp(p.first, m.first) == 0; });
            if (it != c.end())
                it->second = m.second;
            else
                c.push_back(m);
        }
        return insert("pickup", c, "pickup_id");
    }

    void set(int id, const char *column, const Value &v)
    {
        db.conn().execute(QStringLiteral("UPDATE pickup SET %1 = ? WHERE pickup_id = ?").arg(QString::fromLatin1(column)), {v, Value(id)});
    }

    // The final delete as the server keeps it: the copy, then the row gone.
    void delete_for_good(int id)
    {
        std::vector<db::proc_param> p{db::proc_param(Value(id)), db::proc_param(Value(user))};
        // Must come before the DELETE, while there is still a row to copy. The parameters are the
        // shipment's id and then the user's.
        db.conn().call_procedure(QStringLiteral("dbo.save_pickup_record"), p);
        db.conn().execute(QStringLiteral("DELETE FROM pickup WHERE pickup_id = ?"), {Value(id)});
    }

    // The numbers of the listed rows, in the cursor's order.
    static QStringList numbers(const core::Cursor *c)
    {
        QStringList out;
        if (!c)
            return out;
        const int col = c->column_index(QStringLiteral("tracking_number"));
        for (int recno : c->visible_rows())
            out << c->value(recno, col).to_text().trimmed();
        return out;
    }

private:
    // Table and trigger name; PostgreSQL's DROP TRIGGER needs the table as well.
    std::vector<std::pair<QString, QString>> refused_;
};

} // namespace register_test
