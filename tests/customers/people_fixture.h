#pragma once

// The customer tables with every server object, the facade over them and a
// customer to own contacts and charge codes; shared by the tests of the two
// choosers and of the editor's people pages.

#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/test_database.h"
#include "ui/list_grid/list_grid.h"

#include <QTemporaryDir>
#include <memory>

namespace test {

inline std::unique_ptr<test_database> &people_database()
{
    static std::unique_ptr<test_database> db;
    return db;
}

inline void open_people_database()
{
    if (test_database::unavailable())
        return;
    server::register_procedures();
    people_database() = std::make_unique<test_database>();
    server::init_db(people_database()->conn());
}

struct people_fixture {
    test_database &db = *people_database();
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    services::catables ca{db.conn(), session, ini};
    int ended = 0;
    int customer = 0;

    people_fixture()
    {
        drop_refusal();
        for (const char *table : {"online_user", "customer_charge_code", "customer_contact", "customer"})
            db.conn().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        ca.end_program = [this] { ++ended; };
        services::globals().alk_kod = 77;
        services::globals().kontaktnev.clear();
        services::globals().kontaktnev_exists = false;
        ui::list_grid::set_store_file(home.filePath(QStringLiteral("grids.ini")));
        customer = add_customer(QStringLiteral("Emberes Kft."));
    }
    ~people_fixture()
    {
        drop_refusal();
        services::globals().kontaktnev.clear();
        services::globals().kontaktnev_exists = false;
    }

    int add_customer(const QString &name)
    {
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO customer (name, postal_code, city, street) "
                                                          "VALUES (?, 8200, 'Veszprém', 'Fő utca 1.') RETURNING customer_id"),
                                           {core::Value(name)})
                                    .scalar()
                                    .to_int());
    }
    int add_contact(int owner, const QString &name, const QString &note = QString())
    {
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO customer_contact (customer_id, contact_name, note) "
                                                          "VALUES (?, ?, ?) RETURNING customer_contact_id"),
                                           {core::Value(owner), core::Value(name),
                                            note.isEmpty() ? core::Value() : core::Value(note)})
                                    .scalar()
                                    .to_int());
    }
    int add_code(int owner, const QString &code)
    {
        return static_cast<int>(db.conn()
                                    .query(QStringLiteral("INSERT INTO customer_charge_code (customer_id, charge_code) "
                                                          "VALUES (?, ?) RETURNING customer_charge_code_id"),
                                           {core::Value(owner), core::Value(code)})
                                    .scalar()
                                    .to_int());
    }
    int count(const QString &sql, const std::vector<core::Value> &params = {})
    {
        return static_cast<int>(db.conn().query(sql, params).scalar().to_int());
    }
    core::Value value(const QString &sql, const std::vector<core::Value> &params = {})
    {
        return db.conn().query(sql, params).scalar();
    }
    bool open(const char *alias) const { return session.used(QString::fromLatin1(alias)); }

    // The server refuses the event ("DELETE", "UPDATE" or "INSERT") on the table
    // with the text "A szerver nem engedi.".
    void refuse(const char *event, const char *table)
    {
        const QString e = QString::fromLatin1(event), t = QString::fromLatin1(table);
        if (db.backend() == db::backend::sqlite) {
            db.conn().execute_script(QStringLiteral("CREATE TRIGGER refusal BEFORE %1 ON %2 "
                                                    "BEGIN SELECT RAISE(ABORT, 'A szerver nem engedi.'); END")
                                         .arg(e, t));
        } else {
            db.conn().execute_script(QStringLiteral("CREATE FUNCTION refusal() RETURNS trigger AS $$ BEGIN "
                                                    "RAISE EXCEPTION 'A szerver nem engedi.'; END $$ LANGUAGE plpgsql"));
            db.conn().execute_script(
                QStringLiteral("CREATE TRIGGER refusal BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION refusal()").arg(e, t));
        }
    }
    void drop_refusal()
    {
        if (db.backend() == db::backend::sqlite) {
            db.conn().execute_script(QStringLiteral("DROP TRIGGER IF EXISTS refusal"));
        } else {
            for (const char *t : {"customer_contact", "customer_charge_code", "online_user"})
                db.conn().execute_script(QStringLiteral("DROP TRIGGER IF EXISTS refusal ON %1").arg(QLatin1String(t)));
            db.conn().execute_script(QStringLiteral("DROP FUNCTION IF EXISTS refusal()"));
        }
    }
};

} // namespace test
