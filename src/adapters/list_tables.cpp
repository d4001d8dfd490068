/*
 * Describes lists that are shown but not saved: each table_def names a view to select from or a
 * server procedure to call, together with the columns of its result. read_only() joins the column
 * lists of the base tables to the columns a list adds, working on copies in which writing is
 * switched off. list_tables() hands out pointers to the twelve definitions. The *_params functions
 * stand apart from them: each returns a closure that keeps its inputs and builds the positional
 * values anew whenever it is called.
 */
#include "adapters/list_tables.h"

#include "adapters/order_tables.h"
#include "adapters/package_tables.h"
#include "adapters/party_tables.h"
#include "adapters/shipment_tables.h"

#include <QDate>
#include <initializer_list>

namespace adapters {

using core::Value;

namespace {

// What the shipment lists add to the columns of pickup: the parties' names and
// addresses, the couriers' names, the texts of service and shipment type and the
// key by which delivery stops are merged. consignee_contact and shipper_contact,
// columns of pickup, take the address book's contact when the shipment names none.
constexpr column_def shipment_list_joined[] = {
    {"customer_name", type::V(100)},
    {"customer_contact", type::V(50)},
    {"customer_postal_code", type::I},
    {"customer_city", type::V(50)},
    {"customer_street", type::V(100)},
    {"customer_phone", type::V(50)},
    {"customer_mobile_phone", type::V(50)},
    {"customer_fax", type::V(50)},
    {"customer_email", type::V(50)},
    {"customer_vat_id", type::V(15)},
    {"customer_expense_incuring_id", type::I},
    {"visszaru_felveteli_tiltas", type::L},
    {"pay_at_delivery_mode_id", type::I},
    {"pay_at_delivery_mode", type::V(30)},
    {"pay_at_delivery_days", type::I},
    {"bank_name", type::V(50)},
    {"bank_account_number", type::V(30)},
    {"consignee_name", type::V(100)},
    {"consignee_postal_code", type::I},
    {"consignee_city", type::V(50)},
    {"consignee_street", type::V(100)},
    {"consignee_phone", type::V(50)},
    {"consignee_mobile_phone", type::V(50)},
    {"consignee_fax", type::V(50)},
    {"consignee_email", type::C(50)},
    {"shipper_name", type::V(100)},
    {"shipper_postal_code", type::I},
    {"shipper_city", type::V(50)},
    {"shipper_street", type::V(100)},
    {"shipper_phone", type::V(50)},
    {"shipper_mobile_phone", type::V(50)},
    {"shipper_fax", type::V(50)},
    {"shipper_email", type::C(50)},
    {"third_party_name", type::V(100)},
    {"third_party_contact", type::V(50)},
    {"third_party_postal_code", type::I},
    {"third_party_city", type::V(50)},
    {"third_party_street", type::V(100)},
    {"expense_incuring_partner_name", type::V(100)},
    {"expense_incuring_partner_contact", type::V(50)},
    {"expense_incuring_partner_postal_code", type::I},
    {"expense_incuring_partner_city", type::V(50)},
    {"expense_incuring_partner_street", type::V(100)},
    {"pickup_courier_name", type::V(50)},
    {"delivery_courier_name", type::V(50)},
    {"prepared_for_delivery_courier_name", type::V(50)},
    {"prepared_for_delivery_depot", type::C(3)},
    {"service_description", type::V(30)},
    {"shipment_type_description", type::V(20)},
    {"address_consolidation_hash", type::V(32)},
};

// Goes in front of the shipment columns in delivery alone, so each shipment column stands one
// place later there than in the other four shipment lists.
constexpr column_def stop_kind[] = {
    {"felvetel", type::I},
};

constexpr column_def customers_joined[] = {
    {"tariff_delivery_options_id", type::I},
};

// Appended to the 27 columns of package, which makes 34 in the packages list. The base table knows
// its shipment by pickup_id only; the tracking number comes from here.
constexpr column_def packages_joined[] = {
    {"tracking_number", type::V(20)},
    {"shipment_depot", type::V(3)},
    {"delivery_live_return", type::L},
    {"shipment_prepared_for_delivery", type::T},
    {"shipment_delivery_date", type::T},
    {"shipment_planned_delivery_courier", type::V(50)},
    {"delivery_courier", type::V(50)},
};

// Follows the 8 columns of exception, 14 together. None of these names occurs in the base list, so
// a lookup by name stays unambiguous.
constexpr column_def exceptions_joined[] = {
    {"edate", type::T},
    {"courier_name", type::V(50)},
    {"tracking_number", type::V(20)},
    {"description", type::V(50)},
    {"VV", type::L},
    {"EV", type::L},
};

// Follows the 31 columns of phone_call, 48 together. pickup_courier_id is a column of its own
// beside the order's courier_id, so the two must not be merged as duplicates.
constexpr column_def phone_calls_joined[] = {
    {"customer_name", type::V(100)},
    {"customer_postal_code", type::I},
    {"customer_city", type::V(50)},
    {"customer_street", type::V(100)},
    {"customer_phone", type::V(50)},
    {"customer_mobile_phone", type::V(50)},
    {"shipper_name", type::V(100)},
    {"shipper_postal_code", type::I},
    {"shipper_city", type::V(50)},
    {"shipper_street", type::V(100)},
    {"shipper_phone", type::V(50)},
    {"shipper_mobile_phone", type::V(50)},
    {"pickup_courier_id", type::I},
    {"pickup_courier_name", type::V(50)},
    {"courier_assigned_by_user_name", type::V(50)},
    {"assigned_by_user_name", type::V(50)},
    {"delivery_pickup_request", type::L},
};

constexpr column_def backup_log_columns[] = {
    {"id", type::I},
    {"backup_date", type::T},
    {"file_name", type::V(250)},
    {"note", type::V(250)},
};

constexpr column_def dispatches_columns[] = {
    {"pickup_id", type::I},
    {"tracking_number", type::V(20)},
    {"name", type::V(100)},
    {"city", type::V(50)},
    {"receiver", type::V(50)},
    {"receiver_date", type::T},
    {"return_shipment_tracking_number", type::V(20)},
    {"return_shipment_packs", type::I},
    {"delivery_replacement_receiver", type::V(50)},
    {"delivery_replacement_receiver_date", type::T},
    {"delivery_replacement_shipment", type::L},
    {"delivery_live_return", type::L},
    {"delivery_final_return", type::L},
};

constexpr column_def daily_report_columns[] = {
    {"courier_id", type::I},
    {"courier_name", type::V(50)},
    {"depot_group", type::C(3)},
    {"handed_over", type::I},
    {"delivered", type::I},
    {"live_returns", type::I},
    {"final_returns", type::I},
};

// A read-only list writes nothing back.
std::vector<column_def> read_only(std::initializer_list<std::span<const column_def>> parts)
{
    // Parts are appended in the order given and repeated names are kept, so the caller decides the
    // column order and has to avoid naming a column twice.
    std::vector<column_def> out;
    for (auto part : parts)
        for (column_def c : part) {
            // c is a copy of the element. The spans point at the constant lists that the writable
            // tables are built from too, so the flag must change here and not in the source.
            c.written = false;
            out.push_back(c);
        }
    return out;
}

// The one source of the columns of pickups3, pickups, pickups2 and delivered. Those lists promise
// equal columns, so a column added for one of them belongs in shipment_list_joined, where delivery
// picks it up as well.
std::vector<column_def> shipment_list()
{
    return read_only({pickup_columns(), shipment_list_joined});
}

} // namespace

// Built during static initialisation, whose order across source files is not fixed. That works
// because customer_columns() returns a span over a constexpr array, which exists before any such
// code runs; a span over another file's vector could still be empty at this point.
const table_def customers = {
    .name = "customers",
    .select_from = "dbo.customers",
    .key = {},
    .build = variant::read_only,
    .columns = read_only({customer_columns(), customers_joined}),
    .server_table = false,
};

// The key is empty since nothing is saved, yet a row still has an identity: rows_by_key_from and
// row_key name pickup_id in the view pickups. The lists that are not made of shipments leave both
// unset.
const table_def pickups3 = {
    .name = "pickups3",
    .select_from = "pickups",
    .key = {},
    .build = variant::read_only,
    .columns = shipment_list(),
    .server_table = false,
    .rows_by_key_from = "pickups",
    .row_key = "pickup_id",
};

const table_def packages = {
    .name = "packages",
    .select_from = "packages",
    .key = {},
    .build = variant::read_only,
    .columns = read_only({package_columns(), packages_joined}),
    .server_table = false,
};

const table_def exceptions = {
    .name = "exceptions",
    .key = {},
    .build = variant::read_only,
    .columns = read_only({exception_columns(), exceptions_joined}),
    .server_table = false,
    .procedure = "get_exceptions",
};

const table_def phone_calls = {
    .name = "phone_calls",
    .key = {},
    .build = variant::read_only,
    .columns = read_only({phone_call_columns(), phone_calls_joined}),
    .server_table = false,
    .procedure = "get_phone_calls",
};

// Not to be confused with the server's view of the same name, which pickups3 selects from: this
// list calls get_pickups, with the four values of pickups_params().
const table_def pickups = {
    .name = "pickups",
    .key = {},
    .build = variant::read_only,
    .columns = shipment_list(),
    .server_table = false,
    .procedure = "get_pickups",
    .rows_by_key_from = "pickups",
    .row_key = "pickup_id",
};

// Called with the single tracking number from pickup_params(), but its rows are still identified
// by pickup_id.
const table_def pickups2 = {
    .name = "pickups2",
    .key = {},
    .build = variant::read_only,
    .columns = shipment_list(),
    .server_table = false,
    .procedure = "get_pickup",
    .rows_by_key_from = "pickups",
    .row_key = "pickup_id",
};

const table_def delivered = {
    .name = "delivered",
    .key = {},
    .build = variant::read_only,
    .columns = shipment_list(),
    .server_table = false,
    .procedure = "get_delivered_pickups",
    .rows_by_key_from = "pickups",
    .row_key = "pickup_id",
};

const table_def delivery = {
    .name = "delivery",
    .key = {},
    .build = variant::read_only,
    .columns = read_only({stop_kind, pickup_columns(), shipment_list_joined}),
    .server_table = false,
    .procedure = "get_delivery",
    .rows_by_key_from = "pickups",
    .row_key = "pickup_id",
};

const table_def backup_log = {
    .name = "backup_log",
    .key = {},
    .build = variant::read_only,
    .columns = read_only({backup_log_columns}),
    .server_table = false,
    .procedure = "get_backup_log",
};

const table_def dispatches = {
    .name = "dispatches",
    .key = {},
    .build = variant::read_only,
    .columns = read_only({dispatches_columns}),
    .server_table = false,
    .procedure = "get_dispatches",
};

const table_def daily_ops_delivery_report = {
    .name = "daily_ops_delivery_report",
    .key = {},
    .build = variant::read_only,
    .columns = read_only({daily_report_columns}),
    .server_table = false,
    .procedure = "get_daily_operation_delivery_report",
};

// The pointers refer to namespace-scope constants, so they stay valid for the whole program and
// nobody may delete them. A new list needs its definition, an extern line in the header and an
// entry here.
const std::vector<const table_def *> &list_tables()
{
    static const std::vector<const table_def *> tables = {
        &customers, &pickups3,  &packages,   &exceptions, &phone_calls, &pickups,
        &pickups2,  &delivered, &delivery,   &backup_log, &dispatches,  &daily_ops_delivery_report,
    };
    return tables;
}

namespace {

// Passes the number 1 or 0, not a boolean Value.
Value flag(bool on)
{
    return Value(on ? 1 : 0);
}

Value trimmed_or_null(const Value &v)
{
    // Null is tested first so that it reaches the server as NULL and is not turned into text on
    // the way. Otherwise only the outer blanks go: " AB " becomes "AB".
    if (v.is_null())
        return {};
    return Value(v.to_text().trimmed());
}

// The facade's text form of a parameter for the lists that take texts.
Value as_text(const Value &v)
{
    switch (v.type()) {
    case Value::kind::null:
    case Value::kind::text: return v;
    case Value::kind::integer: return Value(QString::number(v.as_int()));
    case Value::kind::decimal:
        // Rounding to no decimals leaves only whole numbers unchanged. 12.00 equals its rounded 12
        // and is sent as "12", while 12.50 differs from its rounded value and keeps its decimals
        // through to_text().
        if (v.as_decimal().rounded(0) == v.as_decimal())
            return Value(v.as_decimal().rounded(0).to_string());
        return Value(v.to_text());
    case Value::kind::date: return Value(v.as_date().toString(QStringLiteral("yyyy.MM.dd")));
    // Cut to the minute: 14:07:59 is sent as 14:07.
    case Value::kind::datetime: return Value(v.as_datetime().toString(QStringLiteral("yyyy.MM.dd HH:mm")));
    case Value::kind::boolean: return Value(v.as_bool() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return v;
}

} // namespace

list_params exceptions_params(Value from, Value until)
{
    // [=] copies the arguments into the closure, which may be called again at a refresh long after
    // the caller's own values are gone. The other *_params functions depend on this too.
    return [=] { return std::vector<Value>{from, until}; };
}

list_params phone_calls_params(Value from, Value until, bool active)
{
    return [=] { return std::vector<Value>{from, until, flag(active)}; };
}

list_params pickups_params(Value from, Value until, std::function<Value()> depot_group, bool active)
{
    return [=] {
        // Calling an empty std::function throws std::bad_function_call, so a caller without a
        // depot group may pass an empty one and gets NULL. Whatever the function captures by
        // reference has to outlive the closure.
        return std::vector<Value>{from, until, trimmed_or_null(depot_group ? depot_group() : Value()), flag(active)};
    };
}

list_params pickup_params(Value tracking_number)
{
    return [=] { return std::vector<Value>{tracking_number}; };
}

list_params delivered_params(Value from, Value until, std::function<Value()> depot_group)
{
    return [=] {
        return std::vector<Value>{from, until, trimmed_or_null(depot_group ? depot_group() : Value()), flag(false)};
    };
}

list_params delivery_params(Value date, Value courier)
{
    return [=] {
        // Today is worked out inside the closure: a list opened without a date on the 5th and
        // refreshed after midnight asks for the 6th. A date that was given stays fixed, and one
        // given as text passes unchanged.
        const Value day = date.is_null() ? Value(QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"))) : as_text(date);
        // Null is kept apart from the conversion, so a missing courier is sent as NULL and not as
        // some number.
        const Value id = courier.is_null() ? Value() : Value(courier.to_int());
        return std::vector<Value>{day, id};
    };
}

list_params dispatches_params(Value date, Value courier)
{
    // A missing date goes out as NULL here; only delivery_params() replaces it by today.
    return [=] { return std::vector<Value>{as_text(courier), as_text(date)}; };
}

list_params daily_ops_delivery_report_params(Value date)
{
    return [=] { return std::vector<Value>{as_text(date)}; };
}

} // namespace adapters
