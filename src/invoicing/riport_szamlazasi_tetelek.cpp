/*
 * Refills a local SQLite table with the shipments that carry no invoice number yet, one flat row
 * per shipment. The column definition in local_table drives the schema, the CREATE statement and
 * the INSERT, while report_row pushes its values purely by position, so both must keep the same
 * order of 50 columns. A run empties the table, copies the filtered cursor cpickups into memory,
 * then recreates and fills the table in one local transaction. Progress and failure texts go to
 * the shared message object.
 */
#include "invoicing/riport_szamlazasi_tetelek.h"

#include "adapters/table_def.h"
#include "db/error.h"
#include "platform/messages.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QStringList>

namespace invoicing {

using core::Value;
using platform::current_messages;
namespace type = core::type;

namespace {

const QString table_name = QStringLiteral("riport_szamlazasi_tetelek");

// The 21 service flags, in the report's order.
constexpr const char *service_flags[] = {
    "delivery_document_handling", "delivery_guaranteed",      "delivery_insurance",
    "delivery_insurance_plus",    "delivery_confidential",    "delivery_return",
    "delivery_fragile",           "delivery_one_by_one",      "delivery_pickup_failed",
    "delivery_pay_at_delivery",   "delivery_fuel_surcharge",  "delivery_improper_packaging",
    "delivery_replacement_shipment", "delivery_pay_refused",  "delivery_distance_surcharge",
    "delivery_notification",      "delivery_sms_notification", "delivery_email_notification",
    "delivery_final_return",      "delivery_live_return",     "delivery_pickup_request",
};

const adapters::table_def &local_table()
{
    static const adapters::table_def def = [] {
        adapters::table_def t{.name = "riport_szamlazasi_tetelek"};
        t.columns = {{"name", type::V(100)},
                     {"postal_code", type::I},
                     {"city", type::V(50)},
                     {"street", type::V(100)},
                     {"contact", type::V(50)},
                     {"vat_id", type::V(15)},
                     {"charge_code", type::V(50)},
                     {"tracking_number", type::V(20)},
                     {"receiver_date", type::T},
                     {"transportation_cost", type::N(10, 2)},
                     {"consignee_name", type::V(100)},
                     {"consignee_postal_code", type::I},
                     {"consignee_city", type::V(50)},
                     {"consignee_street", type::V(100)},
                     {"consignee_contact", type::V(50)},
                     {"service_description", type::V(30)},
                     {"service_id", type::I},
                     {"shipment_type_description", type::V(20)},
                     {"shipment_type_id", type::I}};
        // The flags take positions 19 to 39, between the 19 columns above and the 10 below.
        // report_row walks the same array, so a flag added there moves both sides together; any
        // other new column needs a matching push in report_row.
        for (const char *f : service_flags)
            t.columns.push_back({f, type::L});
        for (adapters::column_def c : std::initializer_list<adapters::column_def>{
                 {"addicionalis_szolgaltatasok", type::V(50)},
                 {"shipment_pay_at_delivery_amount", type::N(10, 2)},
                 {"shipment_value", type::N(12, 2)},
                 {"shipment_weight", type::N(10, 3)},
                 {"shipment_weight_measured", type::N(10, 3)},
                 {"expense_incuring_partner_name", type::V(100)},
                 {"expense_incuring_partner_contact", type::V(50)},
                 {"expense_incuring_partner_city", type::V(50)},
                 {"expense_incuring_partner_postal_code", type::I},
                 {"expense_incuring_partner_street", type::V(100)}})
            t.columns.push_back(c);
        t.server_table = false;
        return t;
    }();
    return def;
}

// Text that does not parse and value kinds other than the three handled give an invalid QDate,
// which the caller takes as a missing bound.
QDate date_of(const Value &v)
{
    switch (v.type()) {
    case Value::kind::date:
        return v.as_date();
    case Value::kind::datetime:
        return v.as_datetime().date();
    case Value::kind::text:
        if (const auto d = core::parse_date(v.as_text().trimmed()))
            return *d;
        return {};
    default:
        return {};
    }
}

bool is_set(const core::Cursor &c, const char *column)
{
    return c.get(QString::fromLatin1(column)).to_bool();
}

// One report row of the current shipment.
std::vector<Value> report_row(services::catables &ca, const core::Cursor &c)
{
    auto get = [&c](const char *column) { return c.get(QString::fromLatin1(column)); };
    std::vector<Value> row;
    // The consignee flag wins over the shipper flag, and with neither set the third party pays.
    // The result is a column prefix: "consignee" and "_postal_code" together read
    // consignee_postal_code.
    const char *payer = is_set(c, "expense_incuring_consignee") ? "consignee"
                        : is_set(c, "expense_incuring_shipper") ? "customer"
                                                                 : "third_party";
    for (const char *part : {"_name", "_postal_code", "_city", "_street", "_contact"})
        row.push_back(get((QByteArray(payer) + part).constData()));
    // Only the customer block reads a VAT number; for the other two payers an empty text holds the
    // position, so the values after it stay aligned.
    row.push_back(std::strcmp(payer, "customer") == 0 ? get("customer_vat_id") : Value(QString()));
    for (const char *column : {"charge_code", "tracking_number", "receiver_date", "transportation_cost", "consignee_name",
                               "consignee_postal_code", "consignee_city", "consignee_street", "consignee_contact",
                               "service_description", "service_id", "shipment_type_description", "shipment_type_id"})
        row.push_back(get(column));
    for (const char *f : service_flags)
        row.emplace_back(is_set(c, f));
    // Cut to the 50 characters that the column addicionalis_szolgaltatasok holds.
    row.push_back(Value(core::left_characters(ca.Szolgaltatasok_cPickups(), 50)));
    row.push_back(get("shipment_pay_at_delivery_amount"));
    // The value is reported only under delivery_insurance_plus: a shipment worth 50000 without
    // that flag, or one with the flag and a NULL value, gives 0.00.
    const bool insured = is_set(c, "delivery_insurance_plus") && !get("shipment_value").is_null();
    row.emplace_back(insured ? get("shipment_value").to_decimal().rounded(2) : core::Decimal(0, 2));
    row.push_back(get("shipment_weight"));
    row.push_back(get("shipment_weight_measured"));
    // This block depends on the partner id alone, not on the payer chosen above. Without a
    // partner, or where a single column is NULL, a text becomes empty and the postal code becomes
    // 9999.
    const bool partner = !get("expense_incuring_partner_id").is_null();
    for (const char *column : {"expense_incuring_partner_name", "expense_incuring_partner_contact", "expense_incuring_partner_city"})
        row.push_back(partner && !get(column).is_null() ? get(column) : Value(QString()));
    row.push_back(partner && !get("expense_incuring_partner_postal_code").is_null() ? get("expense_incuring_partner_postal_code")
                                                                                  : Value(9999));
    row.push_back(partner && !get("expense_incuring_partner_street").is_null() ? get("expense_incuring_partner_street")
                                                                             : Value(QString()));
    return row;
}

// There is one mark per column, so the bound row must hold exactly as many values as local_table
// has columns, in the same order.
QString insert_sql()
{
    const adapters::table_def &t = local_table();
    QStringList marks;
    for (size_t i = 0; i < t.columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO riport_szamlazasi_tetelek (%1) VALUES (%2)")
        .arg(t.select_list(), marks.join(QStringLiteral(", ")));
}

QString error_text(const std::exception &e)
{
    const auto *de = dynamic_cast<const db::error *>(&e);
    return de ? de->message() : QString::fromLocal8Bit(e.what());
}

} // namespace

const core::Schema &riport_szamlazasi_tetelek_schema()
{
    static const core::Schema s = local_table().schema();
    return s;
}

int riport_szamlazasi_tetelek(services::catables &ca, db::Connection &local, const Value &ptol, const Value &pig,
                              const Value &pid)
{
    auto &g = services::globals();
    QDate from = date_of(ptol);
    QDate until = date_of(pig);
    // One missing bound discards the other as well: 2024-03-01 with an empty pig gives 2009-02-01
    // to today, not 2024-03-01 to today.
    if (!from.isValid() || !until.isValid()) {
        from = QDate(2009, 2, 1);
        until = g.today();
    }

    // An emptied table is what the report shows when nothing qualifies; a table
    // that is missing or held elsewhere is left as it is.
    try {
        // This runs ahead of the transaction below, so a later rollback returns to the emptied
        // table and not to the rows of the previous run.
        local.execute(QStringLiteral("DELETE FROM riport_szamlazasi_tetelek"), {});
    } catch (const std::exception &) {
    }

    current_messages().passing(QString::fromUtf8("Konvertálás..."));
    // The values follow the order of the question marks. The insert_date bound of 2009-09-30 holds
    // whatever range is asked for, and a NULL zub counts as 0, so it is selected when g.zub is
    // false.
    db::filter where("where insert_date >= ? and receiver_date between ? and ? and invoice_header_id is null and coalesce(zub, 0) = ?",
                     {Value(core::wall_clock(QDate(2009, 9, 30), QTime(0, 0))), Value(core::wall_clock(from, QTime(0, 0))),
                      Value(core::wall_clock(until, QTime(23, 59, 59))), Value(g.zub ? 1 : 0)});
    // With id 0 the customer condition is not added. A NULL partner is compared as -1, so it
    // matches no positive customer id.
    const Value customer(pid.to_int(0));
    if (customer.as_int() != 0)
        where.and_where("(customer_id = ? or coalesce(expense_incuring_partner_id, -1) = ?)", {customer, customer});
    ca.open_pickups3(std::move(where));
    core::Cursor *c = ca.session().find(QStringLiteral("cpickups"));
    std::vector<std::vector<Value>> rows;
    if (c) {
        for (c->go_top(); !c->eof(); c->skip())
            rows.push_back(report_row(ca, *c));
    }

    current_messages().passing(QString::fromUtf8("Adatok feldolgozása..."));
    int written = 0;
    if (!rows.empty()) {
        const adapters::table_def &t = local_table();
        const core::Schema &s = riport_szamlazasi_tetelek_schema();
        const QString insert = insert_sql();
        QString failed_tracking_number;
        try {
            // SQLite rolls back DROP and CREATE like other statements, so a failing row undoes the
            // recreation too. The exception has to leave the lambda for that; swallowed inside, it
            // would no longer stop a partial list.
            db::in_transaction(local, [&] {
                local.execute(QStringLiteral("DROP TABLE IF EXISTS riport_szamlazasi_tetelek"), {});
                local.execute(server::create_table_sql(t, db::backend::sqlite), {});
                for (auto &row : rows) {
                    // Position 7 is tracking_number. It is noted before the conversion because
                    // conform and the INSERT can both throw, and the message has to name the row
                    // being written.
                    failed_tracking_number = row[7].to_text();
                    // Each value is brought to its column's type before binding. The loop runs
                    // over the schema and indexes the row unchecked, so report_row must deliver
                    // all 50 values.
                    for (int i = 0; i < s.size(); ++i)
                        row[static_cast<size_t>(i)] = core::conform(row[static_cast<size_t>(i)], s.at(i).type, s.at(i).name);
                    local.execute(insert, row);
                    ++written;
                }
            });
        } catch (const std::exception &e) {
            // A list of what is still to be billed must not drop a shipment silently.
            written = -1;
            current_messages().box(platform::messages::icon::stop, QString(),
                                   QString::fromUtf8("A számlázatlan küldemények listája nem készült el: a(z) %1 "
                                                     "fuvarlevél sora nem írható.\n%2")
                                       .arg(failed_tracking_number, error_text(e)));
        }
    }
    ca.close_pickups();
    current_messages().passing(QString());
    return written;
}

} // namespace invoicing
