/*
 * Gives server tests a prepared database and short helpers for filling it. Constructing database
 * creates the schema and registers the procedures, after which rows can be added. The table
 * helpers all end in insert(), which returns the new key, and that key links later rows:
 * customer() comes first, then consignee() and shipper() with its id.
 */
#pragma once

#include "server/procedures/register.h"
#include "server/schema.h"
#include "support/test_database.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace model_one {

using core::Value;
using columns = std::vector<std::pair<const char *, Value>>;

// A fresh database with the whole schema and the server procedures.
struct database {
    test::test_database t;
    database()
    {
        server::init_db(t.conn());
        server::register_procedures();
    }
    db::Connection &conn() { return t.conn(); }

    // Adds one row and returns its key. Two columns name and active with key courier_id give
    // INSERT INTO courier (name, active) VALUES (?, ?) RETURNING courier_id. Values are bound, but
    // table, column and key names become part of the SQL text, so they must be plain identifiers.
    // At least one column is needed.
    int insert(const char *table, const columns &values, const char *key)
    {
        QStringList names;
        QStringList marks;
        std::vector<Value> params;
        // Names, marks and parameters grow together, which keeps each value at the position of its
        // column.
        for (const auto &[name, v] : values) {
            names << QString::fromUtf8(name);
            marks << QStringLiteral("?");
            params.push_back(v);
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                .arg(QString::fromUtf8(table), names.join(", "), marks.join(", "), QString::fromUtf8(key));
        return static_cast<int>(conn().execute(sql, params).new_id.to_int());
    }

    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return conn().query(sql, params).scalar(); }

    // The depot comes after active, so choosing another depot means passing active as well.
    int courier(const char *name, bool active = true, const char *depot = "BP", int subcontractor = 1)
    {
        return insert("courier", {{"name", Value(name)}, {"active", Value(active)}, {"depot_group", Value(depot)},
                                  {"subcontractor_id", Value(subcontractor)}},
                      "courier_id");
    }
    int customer(const char *name, int postal_code = 1111, const char *city = "Budapest", const char *street = "Fő utca 1.")
    {
        return insert("customer", {{"name", Value(name)}, {"postal_code", Value(postal_code)}, {"city", Value(city)},
                                   {"street", Value(street)}, {"contact", Value("Kovács Anna")}},
                      "customer_id");
    }
    // The default address differs from those of customer() and shipper(), so a result shows which
    // party it was taken from.
    int consignee(int customer, const char *name, int postal_code = 6720, const char *city = "Szeged",
                  const char *street = "Kárász utca 5.")
    {
        return insert("consignee", {{"customer_id", Value(customer)}, {"name", Value(name)}, {"postal_code", Value(postal_code)},
                                    {"city", Value(city)}, {"street", Value(street)}, {"contact", Value("Nagy Béla")}},
                      "consignee_id");
    }
    int shipper(int customer, const char *name, int postal_code = 9021, const char *city = "Győr", const char *street = "Baross út 2.")
    {
        return insert("shipper", {{"customer_id", Value(customer)}, {"name", Value(name)}, {"postal_code", Value(postal_code)},
                                  {"city", Value(city)}, {"street", Value(street)}},
                      "shipper_id");
    }
    // The columns are taken by value because the number is appended to them. Callers must not pass
    // tracking_number themselves, or the column would be listed twice.
    int pickup(const char *number, columns more = {})
    {
        more.emplace_back("tracking_number", Value(number));
        return insert("pickup", more, "pickup_id");
    }
};

// Builds a local time; omitted parts are zero, so at(2024, 3, 20) is midnight and at(2024, 3, 20,
// 10) is 10:00:00.
inline QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

} // namespace model_one
