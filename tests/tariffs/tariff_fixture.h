/*
 * Gives tariff tests a database and helpers to write price rows, count them, print them as text
 * and make the server refuse a write. A row with a customer_id belongs to that customer, while a
 * row without one belongs to the base set of its tariff_id, so the row helpers take the customer
 * as a Value that may be empty. Tests can add rows with band and step and compare the outcome with
 * rows or dump. dump prints numbers through num, so the stored scale does not matter in a
 * comparison.
 */
#pragma once

#include "services/test_shipment_fixture.h"
#include "support/scripted_messages.h"
#include "tariffs/tarifalas_rules.h"

#include <QStringList>

namespace tariff_test {

using namespace shipment_test;
using core::Decimal;

inline Value money(const char *text)
{
    return Value(*Decimal::parse(QString::fromLatin1(text)));
}

// A number as the tests write it: without trailing zeros, "-" for an empty value.
inline QString num(const Value &v)
{
    if (v.is_null())
        return QStringLiteral("-");
    QString t = v.to_decimal().to_string();
    // Zeros are cut only behind a decimal point: "18000.00" becomes "18000" and "1.10" becomes
    // "1.1", while "500" keeps its zeros. The last chop removes the point that "18000." would
    // leave.
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    return t;
}

inline QStringList texts(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        out << b.title + " | " + b.text;
    return out;
}

constexpr const char *all_tables[] = {
    "tariff_delivery_options", "tariff_extra", "tariff_insurance_plus", "tariff_pay_at_delivery", "tariff_rshipment",
    "tariff_weight",           "tariff_tray",  "tariff_pallet",         "tariff_weight_extra",    "tariff_tray_extra",
    "tariff_pallet_extra",
};

// A database with the schema, a level-2 user, and helpers for tariff rows.
struct tariffs_db : facade {
    tariffs_db() { services::globals().alk_jog = 2; }

    int customer(const Value &kind, const Value &mode, const char *name = "Ügyfél Kft.")
    {
        return insert("customer",
                      {{"name", Value(name)}, {"postal_code", Value(1111)}, {"city", Value("Budapest")}, {"active", Value(1)},
                       {"tariff_id", kind}, {"tariff_type_id", mode}},
                      "customer_id");
    }
    // The rows of a set: a customer's (whatever their tariff id), or a base set's.
    int rows(const char *table, const Value &customer_id, int tariff_id = 1)
    {
        // A base set needs its own query, because customer_id = NULL matches no row in SQL. The
        // table name is put into the text since a name cannot be a bound parameter.
        if (customer_id.is_null())
            return static_cast<int>(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE customer_id IS NULL AND tariff_id = ?")
                                               .arg(QLatin1String(table)),
                                           {Value(tariff_id)})
                                        .to_int());
        return static_cast<int>(
            scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE customer_id = ?").arg(QLatin1String(table)), {customer_id}).to_int());
    }
    // A band row: type and service (0 for a single-price table), bounds and prices.
    int band(const char *table, const Value &customer_id, int tariff_id, int type, int service, const char *low, const char *high,
             const char *bp, const char *p = nullptr, const char *vv = nullptr)
    {
        columns c = {{"tariff_id", Value(tariff_id)}, {"customer_id", customer_id}, {"value_min", money(low)},
                     {"value_max", money(high)}};
        // The presence of p decides the shape of the row. With it, bp, p and vv fill the three
        // price columns, so vv has to be given as well. Without it, bp goes into the single price
        // column, and type and service are not stored.
        if (p) {
            c.emplace_back("shipment_type_id", Value(type));
            c.emplace_back("service_id", Value(service));
            c.emplace_back("price_bpbp", money(bp));
            c.emplace_back("price", money(p));
            c.emplace_back("price_vv", money(vv));
        } else {
            c.emplace_back("price", money(bp));
        }
        return insert(table, c, "id");
    }
    int step(const char *table, const Value &customer_id, int tariff_id, int type, int service, const char *n, const char *bp,
             const char *p, const char *vv)
    {
        // tariff_weight_extra counts its steps in n_kg, the other step tables in n_pcs. The name
        // is compared as text, since == on two char pointers would compare addresses.
        const char *step_column = QByteArray(table) == "tariff_weight_extra" ? "n_kg" : "n_pcs";
        return insert(table,
                      {{"tariff_id", Value(tariff_id)}, {"customer_id", customer_id}, {"shipment_type_id", Value(type)},
                       {"service_id", Value(service)}, {step_column, money(n)}, {"price_bpbp", money(bp)}, {"price", money(p)},
                       {"price_vv", money(vv)}},
                      "id");
    }
    // A base set's pallet and carton rows (the normal set's by default).
    void base_pallets_and_cartons(int tariff_id = 1)
    {
        // The bands 1 to 1 and 1.1 to 3 share no value: in the price column a quantity of 1 falls
        // under 18000 and a quantity of 3 under 33000.
        band("tariff_pallet", Value(), tariff_id, 3, 3, "1", "1", "15000", "18000", "20000");
        band("tariff_pallet", Value(), tariff_id, 3, 3, "1.1", "3", "28000", "33000", "37000");
        step("tariff_pallet_extra", Value(), tariff_id, 3, 3, "1", "9000", "10000", "11000");
        band("tariff_tray", Value(), tariff_id, 2, 3, "1", "5", "1800", "2000", "2200");
        step("tariff_tray_extra", Value(), tariff_id, 2, 3, "5", "500", "600", "700");
    }
    // What a set's rows of a table hold, one text per row in id order: a
    // customer's, or without one the base set's of the tariff id.
    QStringList dump(const char *table, const Value &customer_id, const QString &columns, int tariff_id = 1)
    {
        // Ordering by id makes the list comparable from run to run. The columns text goes into the
        // query as written and may name several, but they must be numeric because num reads them
        // as decimals. For the carton band above, "value_min, value_max, price" gives "1|5|2000".
        const auto r = customer_id.is_null()
                           ? conn().query(QStringLiteral("SELECT %1 FROM %2 WHERE customer_id IS NULL AND tariff_id = ? ORDER BY id")
                                              .arg(columns, QLatin1String(table)),
                                          {Value(tariff_id)})
                           : conn().query(QStringLiteral("SELECT %1 FROM %2 WHERE customer_id = ? ORDER BY id").arg(columns, QLatin1String(table)),
                                          {customer_id});
        QStringList out;
        for (const auto &row : r.rows) {
            QStringList cells;
            for (const Value &v : row)
                cells << num(v);
            out << cells.join(u'|');
        }
        return out;
    }
    // A trigger that refuses the event ("INSERT", "UPDATE", "DELETE") on a table,
    // for the rows the condition picks (NEW or OLD), or for every row.
    void refuse(const char *event, const char *table, const QString &condition = {})
    {
        db::Connection &c = conn();
        // The name is made from event and table, for example tiltas_insert_tariff_tray, so a
        // second call for the same pair in one database fails on the existing name.
        const QString name = QStringLiteral("tiltas_%1_%2").arg(QString::fromLatin1(event).toLower(), QLatin1String(table));
        // SQLite can raise the error inside the trigger itself, while PostgreSQL needs a function
        // that exists before the trigger naming it. PostgreSQL also wants the WHEN condition in
        // parentheses. The texts go in through one arg call, so a percent sign in the condition is
        // not taken for a placeholder.
        if (c.kind() == db::backend::sqlite) {
            c.execute_script(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, 'tiltott sor'); END")
                                 .arg(name, QLatin1String(event), QLatin1String(table),
                                      condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition));
        } else {
            c.execute_script(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'tiltott sor'; END $$ "
                                            "LANGUAGE plpgsql")
                                 .arg(name));
            c.execute_script(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION %1()")
                                 .arg(name, QLatin1String(event), QLatin1String(table),
                                      condition.isEmpty() ? QString() : QStringLiteral("WHEN (") + condition + u')'));
        }
    }
};

} // namespace tariff_test
