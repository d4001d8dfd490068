/*
 * Supplies a schema group with three lookup tables, the views for divisions, claims and users, and
 * the indexes for invoices, tariffs, costs, claims and the q47 tables. data_model_two_group()
 * hands out two functions, one for the tables and one for the other server objects. The second
 * joins views() and indexes() with the clock, stamp, payment and seed parts on its first call and
 * returns the same list afterwards. SQL put together at run time goes through keep(), so that its
 * characters outlive the function that made them.
 */
#include "server/objects/data_model_two.h"

#include "server/objects/data_model_two_parts.h"

namespace server {
namespace data_model_two {

// Turns a temporary QString into a C string that lasts until the program's statics are destroyed.
// Each call adds an entry, even for a text already held, so it suits lists that are built once,
// not code that runs repeatedly.
const char *keep(const QString &sql)
{
    // It has to be a deque: push_back leaves the existing elements where they are. A vector would
    // move its strings when it grows, and a short std::string keeps its characters inside the
    // object, so pointers returned earlier would dangle.
    static std::deque<std::string> texts;
    texts.push_back(sql.toStdString());
    return texts.back().c_str();
}

namespace {

using adapters::column_def;
using adapters::table_def;
namespace type = core::type;

// Lookups that other tables store by id and only the server holds.
const table_def payment_type = {
    .name = "payment_type",
    .key = {"payment_type_id"},
    .columns = {
        {"payment_type_id", type::I},
        {"description", type::V(50)},
    },
};

// The same definition as the customer tables' group gives; whichever runs first creates it.
const table_def invoice_group_type = {
    .name = "invoice_group_type",
    .key = {"invoice_group_type_id"},
    .identity = true,
    .match = adapters::match_rule::key_only,
    .build = adapters::variant::builder,
    .columns = {
        {"invoice_group_type_id", type::I, false},
        {"description", type::V(50)},
    },
};

// Like payment_type, this leaves identity, match and build at the defaults of table_def, while
// invoice_group_type sets them itself. Designated initializers must follow the order in which the
// struct declares its members, so any of these settings added here belongs between key and
// columns.
const table_def scan_type = {
    .name = "scan_type",
    .key = {"scan_type_id"},
    .columns = {
        {"scan_type_id", type::I},
        {"description", type::V(100)},
    },
};

// One statement serves both databases, so it must keep to syntax that both accept. The IF NOT
// EXISTS in the callers' statements looks at the name alone: where an index of that name exists, a
// changed column list has no effect until the old index is dropped or the new one gets another
// name.
server_object index(const char *name, const char *sql)
{
    return {server_object::kind::index, name, {.both = sql}};
}

// These statements have no IF NOT EXISTS, so a view of the same name must be gone before they run.
// In claims the LEFT JOINs keep a claim whose lookups find nothing: one with closed_by NULL is
// still listed, with closed_by_name NULL, where an inner join would drop it. The user table is
// joined four times because each role may point to a different person.
std::vector<server_object> views()
{
    return {
        // The invoice register numbers its division buttons by position.
        {server_object::kind::view, "divisions",
         {.both = "CREATE VIEW divisions AS SELECT division_id, name FROM division ORDER BY division_id"}},
        {server_object::kind::view, "claims",
         {.both = "CREATE VIEW claims AS SELECT c.claim_id, c.online, c.customer_id, c.claim_code_id, c.insert_date, "
                  "c.created_by, c.assigned_to, c.closed_by, c.approved_by, c.contact_name, c.contact_phone, "
                  "c.contact_email, c.problem_statement, c.assigned, c.closed, c.approved, "
                  "k.claim_code, cu.name AS customer_name, u1.name AS created_by_name, u2.name AS assigned_to_name, "
                  "u3.name AS closed_by_name, u4.name AS approved_by_name "
                  "FROM claim c "
                  "LEFT JOIN claim_code k ON k.claim_code_id = c.claim_code_id "
                  "LEFT JOIN customer cu ON cu.customer_id = c.customer_id "
                  "LEFT JOIN [user] u1 ON u1.user_id = c.created_by "
                  "LEFT JOIN [user] u2 ON u2.user_id = c.assigned_to "
                  "LEFT JOIN [user] u3 ON u3.user_id = c.closed_by "
                  "LEFT JOIN [user] u4 ON u4.user_id = c.approved_by"}},
        // The person lists of the claims window: never the login or the password hash.
        {server_object::kind::view, "users",
         {.both = "CREATE VIEW users AS SELECT user_id, name, access_level FROM [user]"}},
    };
}

// A unique index enforces its rule in the database: the second insert of the same pickup_id into
// dpd_parcel fails, and the index itself cannot be created while duplicates exist. In the indexes
// on several columns the order matters: (zub, creation_date) serves a search by zub, alone or with
// a date range, but is little help for a date alone. PostgreSQL cuts names after 63 bytes; the
// longest here, tariff_subcontractor_delivery_options_subcontractor_id, has 54.
std::vector<server_object> indexes()
{
    std::vector<server_object> out = {
        // The delivery list stages a shipment for DPD once, whichever workstation is first.
        index("dpd_parcel_pickup_id", "CREATE UNIQUE INDEX IF NOT EXISTS dpd_parcel_pickup_id ON dpd_parcel (pickup_id)"),
        index("dpd_parcel_upload_date", "CREATE INDEX IF NOT EXISTS dpd_parcel_upload_date ON dpd_parcel (upload_date)"),
        // One settings row, and so one invoice counter, per business line.
        index("global_settings_zub", "CREATE UNIQUE INDEX IF NOT EXISTS global_settings_zub ON global_settings (zub)"),
        index("invoice_header_pickup_id", "CREATE INDEX IF NOT EXISTS invoice_header_pickup_id ON invoice_header (pickup_id)"),
        index("invoice_header_zub_creation_date",
              "CREATE INDEX IF NOT EXISTS invoice_header_zub_creation_date ON invoice_header (zub, creation_date)"),
        index("invoice_detail_invoice_header_id",
              "CREATE INDEX IF NOT EXISTS invoice_detail_invoice_header_id ON invoice_detail (invoice_header_id)"),
        index("invoice_payments_invoice_header_id",
              "CREATE INDEX IF NOT EXISTS invoice_payments_invoice_header_id ON invoice_payments (invoice_header_id)"),
        index("invoice_incoming_zub_creation_date",
              "CREATE INDEX IF NOT EXISTS invoice_incoming_zub_creation_date ON invoice_incoming (zub, creation_date)"),
        index("invoice_incoming_payments_invoice_incoming_id",
              "CREATE INDEX IF NOT EXISTS invoice_incoming_payments_invoice_incoming_id ON invoice_incoming_payments (invoice_incoming_id)"),
        index("invoice_incoming_scan_invoice_incoming_id",
              "CREATE INDEX IF NOT EXISTS invoice_incoming_scan_invoice_incoming_id ON invoice_incoming_scan (invoice_incoming_id)"),
        index("subcontractor_cost_subcontractor_id",
              "CREATE INDEX IF NOT EXISTS subcontractor_cost_subcontractor_id ON subcontractor_cost (subcontractor_id, cost_date)"),
        index("tariff_subcontractor_delivery_options_subcontractor_id",
              "CREATE INDEX IF NOT EXISTS tariff_subcontractor_delivery_options_subcontractor_id "
              "ON tariff_subcontractor_delivery_options (subcontractor_id)"),
        index("tariff_subcontractor_shipment_type_subcontractor_id",
              "CREATE INDEX IF NOT EXISTS tariff_subcontractor_shipment_type_subcontractor_id "
              "ON tariff_subcontractor_shipment_type (subcontractor_id)"),
        index("tariff_subcontractor_service_type_subcontractor_id",
              "CREATE INDEX IF NOT EXISTS tariff_subcontractor_service_type_subcontractor_id "
              "ON tariff_subcontractor_service_type (subcontractor_id)"),
        index("courier_cost_packs_courier_id",
              "CREATE INDEX IF NOT EXISTS courier_cost_packs_courier_id ON courier_cost_packs (courier_id, shipment_type_id, service_id)"),
        index("courier_cost_delivery_options_courier_id",
              "CREATE INDEX IF NOT EXISTS courier_cost_delivery_options_courier_id ON courier_cost_delivery_options (courier_id)"),
        index("claim_detail_claim_id", "CREATE INDEX IF NOT EXISTS claim_detail_claim_id ON claim_detail (claim_id)"),
        index("claim_history_claim_id", "CREATE INDEX IF NOT EXISTS claim_history_claim_id ON claim_history (claim_id)"),
        index("q47_pickup_pickup_date", "CREATE INDEX IF NOT EXISTS q47_pickup_pickup_date ON q47_pickup (pickup_date)"),
        // An order's stops in their order (the dispatcher's stop list, the order form).
        index("q47_pickup_detail_q47_pickup_id_position",
              "CREATE INDEX IF NOT EXISTS q47_pickup_detail_q47_pickup_id_position ON q47_pickup_detail (q47_pickup_id, position)"),
        index("q47_courier_number", "CREATE INDEX IF NOT EXISTS q47_courier_number ON q47_courier (number)"),
        index("q47_address_nev", "CREATE INDEX IF NOT EXISTS q47_address_nev ON q47_address (nev, irsz)"),
        // the address book's postal-code box, and the instant line's customers by their old partner code
        index("q47_address_irsz", "CREATE INDEX IF NOT EXISTS q47_address_irsz ON q47_address (irsz)"),
        index("customer_q47_customer_id", "CREATE INDEX IF NOT EXISTS customer_q47_customer_id ON customer (q47_customer_id)"),
        index("varos_megnevezes", "CREATE INDEX IF NOT EXISTS varos_megnevezes ON varos (megnevezes)"),
    };
    // The tariff editor loads one customer's rows, or a base tariff's (no customer).
    for (const char *t : {"tariff_delivery_options", "tariff_extra", "tariff_insurance_plus", "tariff_pay_at_delivery",
                          "tariff_rshipment", "tariff_weight", "tariff_tray", "tariff_pallet", "tariff_weight_extra",
                          "tariff_tray_extra", "tariff_pallet_extra"}) {
        // For tariff_extra the name is tariff_extra_customer_id. The table name in front keeps the
        // eleven names apart, as index names must be unique across the schema and not just within
        // a table.
        const QString name = QStringLiteral("%1_customer_id").arg(QString::fromLatin1(t));
        // Both texts are temporaries of this pass of the loop, hence keep(). Both databases index
        // NULLs too, so a search for customer_id IS NULL can also use the index.
        out.push_back(index(keep(name), keep(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (customer_id, tariff_id)")
                                                 .arg(name, QString::fromLatin1(t)))));
    }
    return out;
}

} // namespace
} // namespace data_model_two

schema_group data_model_two_group()
{
    return {
        "data_model_two",
        []() -> const std::vector<const adapters::table_def *> & {
            static const std::vector<const adapters::table_def *> tables = {
                &data_model_two::payment_type, &data_model_two::invoice_group_type, &data_model_two::scan_type};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            // The lambda is called on the spot to initialize the static, so the parts are built
            // once, at the first request, and later calls return a reference to the finished list.
            static const std::vector<server_object> objects = [] {
                std::vector<server_object> all;
                // The list keeps the order of these braces, with the clock objects ahead of the
                // stamps. All six calls finish before the first pass of the loop. A new part has
                // to be added here to reach the group.
                for (auto part : {data_model_two::clock_objects(), data_model_two::views(), data_model_two::indexes(),
                                  data_model_two::stamp_objects(), data_model_two::payment_objects(),
                                  data_model_two::seed_objects()})
                    all.insert(all.end(), part.begin(), part.end());
                return all;
            }();
            return objects;
        },
    };
}

} // namespace server
