/*
 * Defines the tables for parcels, their scan events and the printed delivery lists. In each of
 * them the first column is the identity and is not written. package and package_history are
 * matched by key alone, while dispatch also compares changed columns. package_tables() gives out
 * the three definitions, and package_columns() lends the column list of package to the read-only
 * packages list.
 */
#include "adapters/package_tables.h"

namespace adapters {

// Kept outside package because two definitions use it: package copies it with its flags, and
// packages copies it with writing switched off. A column added here is thus expected from the view
// packages as well. weight is N(10, 3) here but N(12, 2) in package_history.
constexpr column_def package_column_list[] = {
    {"package_id", type::I, false},
    {"pickup_id", type::I},
    {"number", type::I},
    {"weight", type::N(10, 3)},
    {"dweight", type::N(10, 3)},
    {"last_scan_date", type::T},
    {"last_scan_type", type::I},
    {"active", type::L},
    {"pickup_date", type::T},
    {"service_id", type::I},
    {"insert_date", type::T},
    {"dimension_x", type::I},
    {"dimension_y", type::I},
    {"dimension_z", type::I},
    {"depot_move_depot_group", type::V(3)},
    {"depot_move_date", type::T},
    {"depot_move_start", type::L},
    {"depot_move_start_date", type::T},
    {"depot_move_finish", type::L},
    {"depot_move_finish_date", type::T},
    {"prepared_for_delivery", type::T},
    {"prepared_for_delivery_courier_id", type::I},
    {"prepared_by", type::I},
    {"warehouse_check", type::T},
    {"warehouse_courier", type::I},
    {"warehouse_depot", type::V(3)},
    {"pallet_type", type::I},
};

// One row per parcel; the server's scan procedures create and fill them.
const table_def package = {
    .name = "package",
    .key = {"package_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {std::begin(package_column_list), std::end(package_column_list)},
};

// The scan event log. insert_date is stamped by the database whatever the
// writer sends, so it is the moment the row was stored.
const table_def package_history = {
    .name = "package_history",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"id", type::I, false},
        {"package_id", type::I},
        {"pickup_id", type::I},
        {"scan_type", type::I},
        {"scan_date", type::T},
        {"weight", type::N(12, 2)},
        {"shipment_packs", type::I},
        {"courier_id", type::I},
        {"depot_group", type::V(3)},
        {"phone_call_id", type::I},
        {"exception_id", type::I},
        {"insert_date", type::T},
        {"user_id", type::I},
        {"note", type::V(20)},
    },
};

// The shipments on a courier's printed delivery list of a day.
const table_def dispatch = {
    .name = "dispatch",
    .key = {"dispatch_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"dispatch_id", type::I, false},
        {"pickup_id", type::I},
        {"dispatch_date", type::T},
        {"dispatch_type", type::I},
        {"courier_id", type::I},
    },
};

const std::vector<const table_def *> &package_tables()
{
    // The order is only that of the listing; a table left out here still exists but is not reached
    // through this function.
    static const std::vector<const table_def *> tables = {&package, &package_history, &dispatch};
    return tables;
}

// Returns a view of the constant array, usable even while other files initialise their own tables.
std::span<const column_def> package_columns()
{
    return package_column_list;
}

} // namespace adapters
