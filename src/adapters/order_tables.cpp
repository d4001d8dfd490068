/*
 * Defines the tables around pickup orders: phone orders, scheduled pickups, shipment exceptions
 * with their codes, postal codes and the program's users. Each table_def ties a key, a rule for
 * matching the row on save and a way of building the select to a column list. order_tables() gives
 * out pointers to all six. The columns of phone_call and exception are kept as constant arrays
 * outside their definitions, because phone_call_columns() and exception_columns() lend them to the
 * read-only lists, which copy them. The include matters for linkage as well: a const object is
 * private to its source file unless an extern declaration comes before it.
 */
#include "adapters/order_tables.h"

namespace adapters {

// The order is that of the select text in phone_call below, so a column added, moved or dropped
// has to be changed in both places. The same array heads the phone_calls list, whose procedure
// must then return the change too. Odd spellings such as waybill_pinting_date and permament are
// the names the select sends to the server and cannot be corrected here alone. A false in third
// place marks a column that is not written: the identity and online.
constexpr column_def phone_call_column_list[] = {
    {"assigned", type::L},
    {"assigned_by", type::I},
    {"calling_date", type::T},
    {"charged_to", type::I},
    {"consignee_id", type::I},
    {"courier_assigned_by", type::I},
    {"courier_id", type::I},
    {"customer_id", type::I},
    {"inserted_by", type::I},
    {"note", type::V(250)},
    {"payment_type", type::I},
    {"phone_call_id", type::I, false},
    {"pickup_date", type::T},
    {"pickup_from", type::C(5)},
    {"pickup_until", type::C(5)},
    {"contact_phone_call", type::V(50)},
    {"tracking_number", type::V(32)},
    {"pickup_id", type::I},
    {"depot_group", type::C(3)},
    {"transferred_to_pickup", type::L},
    {"transfer_date", type::T},
    {"transferred_by", type::I},
    {"waybill_printed", type::L},
    {"waybill_pinting_date", type::T},
    {"waybill_printed_by", type::I},
    {"shipper_id", type::I},
    {"assigned_date", type::T},
    {"courier_assigned_date", type::T},
    {"permament", type::L},
    {"online", type::L, false},
    {"pickup_counted", type::L},
};

// Telephone pickup orders. The opener passes a flag and a whole clause; `online`
// is set by the web portal and never written back.
const table_def phone_call = {
    .name = "phone_call",
    .key = {"phone_call_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::fixed_select,
    .columns = {std::begin(phone_call_column_list), std::end(phone_call_column_list)},
    .fixed_select = "select assigned, assigned_by, calling_date, charged_to, consignee_id, courier_assigned_by, "
        "courier_id, customer_id, inserted_by, note, payment_type, phone_call_id, pickup_date, "
        "pickup_from, pickup_until, contact_phone_call, tracking_number, pickup_id, depot_group, "
        "transferred_to_pickup, transfer_date, transferred_by, waybill_printed, "
        "waybill_pinting_date, waybill_printed_by, shipper_id, assigned_date, "
        "courier_assigned_date, permament, online, pickup_counted from phone_call",
};

// The columns stand in the order of fixed_select, and both have to change together. The select is
// made of adjacent literals, which the compiler joins with nothing between them: without the comma
// and blank at the end of a piece, last_run and note would become last_runnote. Apart from the
// identity pickup_scheduled_id, every column is written.
const table_def pickup_scheduled = {
    .name = "pickup_scheduled",
    .key = {"pickup_scheduled_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::fixed_select,
    .columns = {
        {"contact", type::V(50)},
        {"courier_id", type::I},
        {"created", type::T},
        {"customer", type::V(100)},
        {"customer_id", type::I},
        {"days", type::I},
        {"inserted_by", type::I},
        {"last_run", type::T},
        {"note", type::V(100)},
        {"payment_type", type::I},
        {"pickup_from", type::C(5)},
        {"pickup_scheduled_id", type::I, false},
        {"pickup_until", type::C(5)},
        {"valid_from", type::T},
        {"valid_until", type::T},
        {"insert_date", type::T},
    },
    .fixed_select = "select contact, courier_id, created, customer, customer_id, days, inserted_by, last_run, "
        "note, payment_type, pickup_from, pickup_scheduled_id, pickup_until, valid_from, "
        "valid_until, insert_date from pickup_scheduled",
};

// Shared by exception and, through exception_columns(), by the exceptions list, which adds its
// joined columns after these 8. insert_date is marked as not written, so a save leaves the
// database's stamp alone.
constexpr column_def exception_column_list[] = {
    {"exception_code", type::V(2)},
    {"exception_date", type::T},
    {"exception_id", type::I, false},
    {"notes", type::V(50)},
    {"pickup_id", type::I},
    {"synchronized", type::L},
    {"courier_id", type::I},
    {"insert_date", type::T, false},
};

// Storing a row sets the shipment's exception marks (a trigger on the server);
// insert_date is the database's own stamp.
const table_def exception = {
    .name = "exception",
    .key = {"exception_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {std::begin(exception_column_list), std::end(exception_column_list)},
};

// The key is typed by the user and written back; the primary key refuses a
// code that exists.
const table_def exception_code = {
    .name = "exception_code",
    .key = {"exception_code"},
    .match = match_rule::key_only,
    .build = variant::fixed_select,
    .columns = {
        {"description", type::V(50)},
        {"exception_code", type::V(2)},
        {"VV", type::L},
        {"EV", type::L},
    },
    .fixed_select = "select description, exception_code, VV, EV from exception_code",
};

// There is no identity: the postal code itself is the key, is entered like any other column and is
// therefore written. One code has one row, and so one city, one depot group and one courier.
// Matching also looks at the changed columns, so when courier_id goes from 5 to 7, the row is
// found only while it still holds 5.
const table_def postal_code = {
    .name = "postal_code",
    .key = {"postal_code"},
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"postal_code", type::I},
        {"city", type::V(100)},
        {"depot_group", type::C(3)},
        {"courier_id", type::I},
    },
};

// The table's name is reserved in SQL, so the select names it in brackets.
// password_hash holds a salted slow hash (libsodium's Argon2id string), far
// longer than the old 32-digit digest.
const table_def users = {
    .name = "users",
    .source = "user",
    .select_from = "[user]",
    .key = {"user_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"user_id", type::I, false},
        {"login_id", type::V(50)},
        {"password_hash", type::V(128)},
        {"access_level", type::I},
        {"created", type::T},
        {"name", type::V(50)},
        {"sales", type::L},
        {"operations", type::L},
        {"customer_service", type::L},
        {"finance", type::L},
        {"it", type::L},
        {"subcontractor", type::L},
        {"depot_group", type::V(3)},
        {"zub", type::L},
    },
};

const std::vector<const table_def *> &order_tables()
{
    // Filled on the first call and kept until the program ends, so callers may hold on to the
    // reference. Only addresses are stored, which makes the call possible even before the tables
    // themselves are initialised.
    static const std::vector<const table_def *> tables = {&phone_call,     &pickup_scheduled, &exception,
                                                          &exception_code, &postal_code,      &users};
    return tables;
}

// The array has internal linkage, so this is the way for other files to reach it. The span owns
// nothing and needs no release, as the array lasts as long as the program.
std::span<const column_def> phone_call_columns()
{
    return phone_call_column_list;
}

std::span<const column_def> exception_columns()
{
    return exception_column_list;
}

} // namespace adapters
