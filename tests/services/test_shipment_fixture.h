/*
 * Gives the shipment tests one object that holds a database, a session and the catables facade
 * working on both, with helpers to run SQL, insert a row and build a date.
 */
#pragma once

#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "support/test_database.h"

#include <QStringList>
#include <QTemporaryDir>
#include <utility>

namespace shipment_test {

using core::Value;
using columns = std::vector<std::pair<const char *, Value>>;

// A facade over a fresh database with the whole schema and the server procedures.
struct facade {
    // The order counts: ca is built from db, session and ini, and as a later member it is
    // destroyed before them.
    test::test_database db;
    QTemporaryDir home;
    core::DataSession session;
    services::settings_record ini{session, home.path()};
    std::unique_ptr<services::catables> ca;
    int ended = 0;

    facade()
    {
        server::register_procedures();
        server::init_db(db.conn());
        ca = std::make_unique<services::catables>(db.conn(), session, ini);
        ca->end_program = [this] { ++ended; };
    }

    db::Connection &conn() { return db.conn(); }
    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return conn().query(sql, params).scalar(); }

    // The values go in as parameters, the names as plain SQL text. Returns the new row's key as an
    // int.
    int insert(const char *table, const columns &values, const char *key)
    {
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
};

// A time in March 2024: at(5, 14) is the 5th at 14:00.
inline QDateTime at(int d, int h = 0, int m = 0, int s = 0)
{
    return core::wall_clock(QDate(2024, 3, d), QTime(h, m, s));
}

} // namespace shipment_test
