/*
 * Defines the tariff tables as constants, from which the select lists, schemas and write-backs are
 * derived. The column lists are put together by helpers: tariff_row() puts the three common
 * columns in front, value_bands(), type_service_bands() and steps() add the columns of one shape,
 * and banded() wraps a list into a definition with the shared key and match rule. A change to a
 * shape helper therefore changes every table built with it. tariff_tables() hands the definitions
 * out as one list.
 */
#include "adapters/tariff_tables.h"

namespace adapters {
namespace {

// Every tariff row starts with its key and the tariff it belongs to: a base
// tariff (no customer) or one customer's own.
std::vector<column_def> tariff_row(std::initializer_list<column_def> rest)
{
    // The server assigns the id, so it is read but not written. These columns take positions 0 to
    // 2 and `rest` starts at 3, which makes `price` of a value band column 5.
    std::vector<column_def> cols = {
        {"id", type::I, false},
        {"tariff_id", type::I},
        {"customer_id", type::I},
    };
    cols.insert(cols.end(), rest);
    return cols;
}

std::vector<column_def> value_bands()
{
    return tariff_row({
        {"value_min", type::N(10, 1)},
        {"value_max", type::N(10, 1)},
        {"price", type::N(10, 2)},
    });
}

// A value band priced per shipment type and service, with three prices in place of one; the bounds
// sit at positions 5 and 6, the prices at 7 to 9.
std::vector<column_def> type_service_bands()
{
    return tariff_row({
        {"shipment_type_id", type::I},
        {"service_id", type::I},
        {"value_min", type::N(10, 1)},
        {"value_max", type::N(10, 1)},
        {"price_bpbp", type::N(10, 2)},
        {"price", type::N(10, 2)},
        {"price_vv", type::N(10, 2)},
    });
}

// The step above the top band; only its name and width differ between the three.
std::vector<column_def> steps(const char *step_column, field_type step_type)
{
    // The definition keeps `step_column` as a pointer, not a copy, so the text must live as long
    // as the definition; the callers pass literals. One step column stands where
    // type_service_bands() has two bounds, so the prices start at position 6 here, not 7.
    return tariff_row({
        {"shipment_type_id", type::I},
        {"service_id", type::I},
        {step_column, step_type},
        {"price_bpbp", type::N(10, 2)},
        {"price", type::N(10, 2)},
        {"price_vv", type::N(10, 2)},
    });
}

// Leaves source and select_from unset, so `name` serves as the server table for both reading and
// writing. With key_and_changed an unforced save does not look for a row by its key alone.
table_def banded(const char *name, std::vector<column_def> columns)
{
    return {
        .name = name,
        .key = {"id"},
        .identity = true,
        .match = match_rule::key_and_changed,
        .build = variant::builder,
        .columns = std::move(columns),
    };
}

} // namespace

// Written out in full because banded() would give it another match rule and build variant: here a
// row is found by its id alone. Each option is a price column of its own, so a new option means a
// new column, not a new row.
const table_def tariff_delivery_options = {
    .name = "tariff_delivery_options",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = tariff_row({
        {"delivery_guaranteed", type::N(10, 2)},
        {"delivery_document_handling", type::N(10, 2)},
        {"delivery_insurance", type::N(10, 2)},
        {"delivery_confidential", type::N(10, 2)},
        {"delivery_notification", type::N(10, 2)},
        {"delivery_return", type::N(10, 2)},
        {"delivery_fragile", type::N(10, 2)},
        {"delivery_one_by_one", type::N(10, 2)},
        {"delivery_pickup_failed", type::N(10, 2)},
        {"delivery_pay_at_delivery", type::N(10, 2)},
        {"delivery_insurance_plus", type::N(10, 2)},
        {"delivery_fuel_surcharge", type::N(10, 2)},
        {"delivery_sms_notification", type::N(10, 2)},
        {"delivery_improper_packaging", type::N(10, 2)},
        {"delivery_replacement_shipment", type::N(10, 2)},
        {"delivery_pay_refused", type::N(10, 2)},
        {"delivery_distance_surcharge", type::N(10, 2)},
        {"delivery_email_notification", type::N(10, 2)},
        {"delivery_final_return", type::N(10, 2)},
        {"delivery_live_return", type::N(10, 2)},
        {"delivery_pickup_request", type::N(10, 2)},
        {"delivery_pallet_replacement", type::N(10, 2)},
        {"delivery_truck1", type::N(10, 2)},
        {"delivery_truck2", type::N(10, 2)},
        {"delivery_mall", type::N(10, 2)},
    }),
};

// Goes through banded() for its key and match rule only; it has no value_min or value_max columns.
const table_def tariff_extra = banded("tariff_extra", tariff_row({
    {"tariff_pay_at_delivery_extra_value", type::N(10, 2)},
    {"tariff_pay_at_delivery_extra_price", type::N(10, 2)},
    {"tariff_insurance_plus_extra_value", type::N(10, 2)},
    {"tariff_insurance_plus_extra_price", type::N(10, 2)},
    {"waiting", type::N(10, 2)},
    {"tariff_rshipment_extra_value", type::N(10, 2)},
    {"tariff_rshipment_extra_price", type::N(10, 2)},
    {"karton_bp_bp", type::N(10, 2)},
    {"karton_bp_v", type::N(10, 2)},
    {"karton_v_v", type::N(10, 2)},
    {"shipment_value_minimum", type::N(10, 2)},
    {"shipment_value_percent", type::N(10, 2)},
    {"shipment_value_maximum", type::N(10, 2)},
}));

const table_def tariff_insurance_plus = banded("tariff_insurance_plus", value_bands());
const table_def tariff_pay_at_delivery = banded("tariff_pay_at_delivery", value_bands());
const table_def tariff_rshipment = banded("tariff_rshipment", value_bands());

// Each call builds its own column vector, so the three tables have equal shapes but share no data.
const table_def tariff_weight = banded("tariff_weight", type_service_bands());
const table_def tariff_tray = banded("tariff_tray", type_service_bands());
const table_def tariff_pallet = banded("tariff_pallet", type_service_bands());

// Carton steps may be quarter pieces; kilogram and pallet steps keep one decimal.
const table_def tariff_weight_extra = banded("tariff_weight_extra", steps("n_kg", type::N(10, 1)));
// A step of 0.25 needs the second decimal. The pallet table's column has the same name but a
// smaller scale, so the two definitions are not interchangeable.
const table_def tariff_tray_extra = banded("tariff_tray_extra", steps("n_pcs", type::N(10, 2)));
const table_def tariff_pallet_extra = banded("tariff_pallet_extra", steps("n_pcs", type::N(10, 1)));

const std::vector<const table_def *> &tariff_tables()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // A new tariff definition must be added here as well, or walks over this list miss it.
    static const std::vector<const table_def *> tables = {
        &tariff_delivery_options, &tariff_extra, &tariff_insurance_plus, &tariff_pay_at_delivery,
        &tariff_rshipment, &tariff_weight, &tariff_tray, &tariff_pallet,
        &tariff_weight_extra, &tariff_tray_extra, &tariff_pallet_extra,
    };
    return tables;
}

} // namespace adapters
