#pragma once

#include "core/value.h"
#include "db/connection.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <span>

namespace server {

using core::Decimal;
using core::Value;

// The rules of docs/fees.md: the freight fee of a consignment over the customer
// tariffs, and what a subcontractor's courier earns for a stop. A result of 0 or
// more is the amount; a negative result is one of the error codes there.

// An option flag as the fee procedures take it and the tariff column it reads.
struct fee_flag {
    const char *parameter;  // without "@", in the fee parameter record's order
    const char *column;     // the shipment's and the tariff tables' column
};
// The 25 flags of the freight fee, in order; the courier cost takes the first 21.
const std::array<fee_flag, 25> &fee_flags();
constexpr int courier_flag_count = 21;

// One consignment as the freight fee reads it.
struct consignment {
    Value shipment_type_id;
    Value service_id;
    Value pickup_postal_code;
    Value consignee_postal_code;
    Value payer;                  // a customer_id; null or 0: no customer
    Value packs;
    Decimal weight;               // the weight measure (a stored shipment's larger of weight and dimensional weight)
    Decimal shipment_value;
    Decimal pay_at_delivery_amount;
    std::array<bool, 25> flags{}; // in the order of fee_flags()
};

// The freight fee with two decimals, or a negative error code.
Decimal transportation_cost(db::Connection &c, const consignment &k);

// A stored shipment as a consignment: its payer, postal codes, measure and flags.
// None when the key names no shipment.
std::optional<consignment> stored_consignment(db::Connection &c, const Value &pickup_id);

// One delivery stop as the courier cost reads it.
struct courier_stop {
    Value shipment_type_id;
    Value service_id;
    Value courier_id;
    std::array<bool, courier_flag_count> flags{};  // the first 21 of fee_flags()
};

// The courier's cost of the stop with two decimals, or a negative error code.
Decimal courier_cost(db::Connection &c, const courier_stop &s);

// The option columns of tariff_subcontractor_delivery_options in the order of the
// scalar function's twenty flags: the table's order without the replacement parcel.
const std::array<const char *, 20> &pickup_function_columns();

// The select of a subcontractor's price for a set of option flags: the sum of the
// prices of the set flags, -107 without an options row, -108 when a set flag's
// price is empty. `placeholder(i)` writes argument i: 0 the subcontractor, then
// one per column. Both backends run the same text, SQLite as a query and
// PostgreSQL as the body of the scalar function.
QString courier_options_sql(std::span<const char *const> columns, const std::function<QString(int)> &placeholder);

// CREATE OR REPLACE FUNCTION get_courier_cost_delivery_options_by_values for PostgreSQL.
QString pickup_function_postgres_sql();

// The scalar function's value on any backend (the SQLite function runs it).
Value pickup_function_value(db::Connection &c, const std::vector<Value> &args);

} // namespace server
