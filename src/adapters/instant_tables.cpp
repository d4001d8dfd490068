/*
 * Describes the q47 tables as data. Each definition goes through instant, which fills in the
 * settings they share, so a table states just its name, its key and its columns. Only the keys
 * have false after the type; every other column is sent, insert_date included. instant_tables then
 * lists the definitions for the catalogue. They are filled in during start-up, so global
 * initialisers in other files must not read them.
 */
#include "adapters/instant_tables.h"

namespace adapters {
namespace {

// All instant-line tables are built alike: the server assigns the one integer
// key, which is never written back, and a row is found by that key alone.
table_def instant(const char *name, const char *key, std::vector<column_def> columns)
{
    // key must spell the name of the column marked false in columns; nothing here ties the two
    // together. columns is taken by value and moved, so the vector built at the call is not copied
    // again.
    return {
        .name = name,
        .key = {key},
        .identity = true,
        .match = match_rule::key_only,
        .build = variant::inline_,
        .columns = std::move(columns),
    };
}

} // namespace

// Unlike in the claim tables, insert_date is sent by the client, so the code that adds a row
// decides its value. The money columns are N(12,2): ten digits before the point and two after.
const table_def q47_pickup = instant("q47_pickup", "q47_pickup_id", {
    {"q47_pickup_id", type::I, false},
    {"tracking_number", type::V(20)},
    {"sos", type::L},
    {"courier_id", type::I},
    {"pickup_date", type::T},
    {"delivery_date", type::T},
    {"planned_delivery_date", type::T},
    {"q47_transportation_type_id", type::I},
    {"q47_pickup_type_id", type::I},
    {"other_expense", type::N(12, 2)},
    {"customer_id", type::I},
    {"contact_id", type::I},
    {"notification_email", type::V(150)},
    {"notification_sms", type::V(30)},
    {"notification_email_expense_incuring", type::V(150)},
    {"charge_code", type::V(10)},
    {"expense_incuring_id", type::I},
    {"payment_type", type::I},
    {"note", type::V(250)},
    {"original_tracking_number", type::V(20)},
    {"transportation_cost", type::N(12, 2)},
    {"inserted_by", type::I},
    {"insert_date", type::T},
    {"modified_by", type::I},
    {"receiver", type::V(50)},
    {"receiver_title", type::V(50)},
    {"receiver_date", type::T},
    {"bridge", type::L},
    {"fixed_price", type::L},
    {"other_fee", type::N(12, 2)},
    {"fixed_row_price", type::L},
    {"pay_at_delivery_amount", type::N(12, 2)},
    {"storno", type::L},
    {"downloaded_to_pda", type::L},
    {"document_handling", type::L},
});

// A row belongs to a pickup through q47_pickup_id, so the pickup needs its server-assigned key
// first. lng and ltd are N(10,8), which leaves two digits before the point: 19.04 fits, 100 does
// not. The extra_cost columns are whole numbers, while price keeps two decimals. charge_code takes
// 20 characters, but the one in q47_pickup takes 10.
const table_def q47_pickup_detail = instant("q47_pickup_detail", "q47_pickup_detail_id", {
    {"q47_pickup_detail_id", type::I, false},
    {"q47_pickup_id", type::I},
    {"position", type::I},
    {"stop_type_id", type::I},
    {"customer_id", type::I},
    {"name", type::V(100)},
    {"postal_code", type::I},
    {"address", type::V(150)},
    {"note", type::V(250)},
    {"charge_code", type::V(20)},
    {"charge_code_id", type::I},
    {"price", type::N(12, 2)},
    {"pickup_courier_id", type::I},
    {"delivery_courier_id", type::I},
    {"distance", type::I},
    {"lng", type::N(10, 8)},
    {"ltd", type::N(10, 8)},
    {"validated_address", type::V(250)},
    {"fixed_row_price", type::L},
    {"receiver", type::V(50)},
    {"receiver_title", type::V(50)},
    {"receiver_date", type::T},
    {"extra_cost", type::I},
    {"extra_cost_amount", type::I},
    {"extra_cost_total", type::I},
});

// password holds a salted slow hash (platform/password_hash), never the password.
const table_def q47_courier = instant("q47_courier", "courier_id", {
    {"courier_id", type::I, false},
    {"number", type::V(50)},
    {"name", type::V(50)},
    {"lng", type::N(10, 8)},
    {"ltd", type::N(10, 8)},
    {"password", type::V(128)},
    {"transportation_type_id", type::I},
    {"postal_code", type::I},
    {"city", type::V(50)},
    {"street", type::V(50)},
    {"morning", type::V(50)},
    {"phone", type::V(50)},
    {"mobile", type::V(50)},
    {"private_phone", type::V(50)},
    {"model", type::V(50)},
    {"manufacturing_year", type::I},
    {"license_number", type::V(10)},
    {"active", type::L},
    {"note", type::V(250)},
});

// The prices are whole numbers here, so an amount such as 990.50 fits q47_tariff but not these
// columns.
const table_def q47_transportation_type = instant("q47_transportation_type", "q47_transportation_type_id", {
    {"q47_transportation_type_id", type::I, false},
    {"description", type::V(50)},
    {"area1_price", type::I},
    {"area2_price", type::I},
    {"area3_price", type::I},
    {"area4_price", type::I},
    {"area5_price", type::I},
    {"stop_price", type::I},
    {"domestic", type::I},
    {"international", type::I},
    {"handling", type::I},
    {"cc", type::V(11)},
});

const table_def q47_pickup_type = instant("q47_pickup_type", "q47_pickup_type_id", {
    {"q47_pickup_type_id", type::I, false},
    {"description", type::V(50)},
    {"cc", type::V(11)},
});

// The key has no q47_ prefix, so it cannot be derived from the table name.
const table_def q47_stop_type = instant("q47_stop_type", "stop_type_id", {
    {"stop_type_id", type::I, false},
    {"description", type::V(20)},
});

// ltd comes before lng here, the other way round from the tables above, so go by name and not by
// position.
const table_def q47_address = instant("q47_address", "q47_address_id", {
    {"q47_address_id", type::I, false},
    {"nev", type::V(50)},
    {"irsz", type::I},
    {"cim", type::V(150)},
    {"ltd", type::N(10, 8)},
    {"lng", type::N(10, 8)},
    {"hasznalva", type::T},
    {"letrehozva", type::T},
});

// The key is singular although the table name is plural. discount_percent leaves three digits
// before the point, so 100.00 fits.
const table_def q47_discounts = instant("q47_discounts", "q47_discount_id", {
    {"q47_discount_id", type::I, false},
    {"customer_id", type::I},
    {"order_count", type::I},
    {"value", type::I},
    {"discount_percent", type::N(5, 2)},
    {"payment_type_id", type::I},
    {"date_from", type::T},
    {"date_until", type::T},
});

// dispatch_time is an integer, not a moment like pickup_from, so the two cannot be compared
// directly.
const table_def q47_pickup_scheduled = instant("q47_pickup_scheduled", "q47_pickup_scheduled_id", {
    {"q47_pickup_scheduled_id", type::I, false},
    {"customer_id", type::I},
    {"frequency", type::I},
    {"pickup_from", type::T},
    {"dispatch_time", type::I},
    {"fixed_address", type::L},
    {"different_pickup_address", type::L},
    {"date_from", type::T},
    {"date_until", type::T},
    {"note", type::V(250)},
});

// The coordinates are N(12,8) and distance is N(12,2), wider than in q47_pickup_detail, where
// distance is an integer: 12.75 is kept here but does not fit there.
const table_def q47_tariff = instant("q47_tariff", "q47_tariff_id", {
    {"q47_tariff_id", type::I, false},
    {"customer_id", type::I},
    {"stop_type_id", type::I},
    {"transportation_type_id", type::I},
    {"bp_exit_lng", type::N(12, 8)},
    {"bp_exit_ltd", type::N(12, 8)},
    {"price", type::N(12, 2)},
    {"distance", type::N(12, 2)},
    {"time_from", type::T},
    {"time_until", type::T},
});

// Has no time_from or time_until, so a row holds no period of its own, unlike one of q47_tariff.
const table_def q47_tariff_special = instant("q47_tariff_special", "q47_tariff_special_id", {
    {"q47_tariff_special_id", type::I, false},
    {"customer_id", type::I},
    {"stop_type_id", type::I},
    {"transportation_type_id", type::I},
    {"price", type::N(12, 2)},
    {"price_sos", type::N(12, 2)},
});

// A new table must be added here as well as in the header, or the catalogue does not offer it.
const std::vector<const table_def *> &instant_tables()
{
    static const std::vector<const table_def *> tables = {
        &q47_pickup, &q47_pickup_detail, &q47_courier, &q47_transportation_type, &q47_pickup_type,
        &q47_stop_type, &q47_address, &q47_discounts, &q47_pickup_scheduled, &q47_tariff, &q47_tariff_special,
    };
    return tables;
}

} // namespace adapters
