/*
 * Defines the cost and price tables of subcontractors and couriers as data from which a table
 * adapter composes its loads and saves. The two option tariffs get their columns from
 * option_prices, which appends one shared run of price columns to each table's own leading
 * columns. The two tariffs by shipment type and service type also compare the loaded values of
 * changed columns when saving; the other five match on the key alone, so the later save of the
 * same column wins.
 */
#include "adapters/subcontractor_tables.h"

namespace adapters {
namespace {

// The price of each additional service of a delivery, as a subcontractor's and a
// courier's option tariffs both hold it.
std::vector<column_def> option_prices(std::initializer_list<column_def> head)
{
    // Copied into a vector because an initializer list cannot grow and its elements live only as
    // long as the call's full expression.
    std::vector<column_def> cols(head);
    // These names are used as column names in the SQL, so each must exist in both option tariff
    // tables. Their order fixes the column positions: after a head of two columns,
    // delivery_guaranteed is at index 2 and delivery_pickup_request at index 22.
    for (const char *name : {"delivery_guaranteed", "delivery_document_handling", "delivery_insurance",
                             "delivery_confidential", "delivery_notification", "delivery_return",
                             "delivery_fragile", "delivery_one_by_one", "delivery_pickup_failed",
                             "delivery_pay_at_delivery", "delivery_insurance_plus", "delivery_fuel_surcharge",
                             "delivery_sms_notification", "delivery_improper_packaging",
                             "delivery_replacement_shipment", "delivery_pay_refused",
                             "delivery_distance_surcharge", "delivery_email_notification",
                             "delivery_final_return", "delivery_live_return", "delivery_pickup_request"})
        cols.push_back({name, type::N(10, 2)});
    return cols;
}

} // namespace

// An update sends only the changed columns, so when one workstation edits area_cost and another
// network_cost, both edits survive. If both edit area_cost, the later one stays. An update fails
// only when the row is gone.
const table_def subcontractor = {
    .name = "subcontractor",
    .key = {"subcontractor_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"subcontractor_id", type::I, false},
        {"name", type::V(50)},
        {"area_cost", type::I},
        {"network_cost", type::I},
    },
};

// The subcontractor is fixed when the server creates the day's row; a change in
// the cursor never reaches the server.
const table_def subcontractor_cost = {
    .name = "subcontractor_cost",
    .key = {"subcontractor_cost_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"subcontractor_cost_id", type::I, false},
        {"subcontractor_id", type::I, false},
        {"cost_date", type::D},
        {"area_cost", type::I},
        {"network_cost", type::I},
        {"courier_daily_cost", type::I},
        {"courier_performance_based_cost", type::I},
        {"extra_cost_1", type::I},
        {"extra_cost_2", type::I},
        {"extra_cost_3", type::I},
        {"extra_cost_4", type::I},
        {"notes", type::V(250)},
        {"sealed", type::L},
    },
};

const table_def tariff_subcontractor_delivery_options = {
    .name = "tariff_subcontractor_delivery_options",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = option_prices({
        {"id", type::I, false},
        {"subcontractor_id", type::I},
    }),
};

// The id alone is the key, so two rows with the same subcontractor and shipment type are separate
// rows to the adapter. Changing price from 10.00 to 12.00 succeeds only while the server still
// holds 10.00.
const table_def tariff_subcontractor_shipment_type = {
    .name = "tariff_subcontractor_shipment_type",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"subcontractor_id", type::I},
        {"shipment_type_id", type::I},
        {"price", type::N(12, 2)},
    },
};

const table_def tariff_subcontractor_service_type = {
    .name = "tariff_subcontractor_service_type",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"subcontractor_id", type::I},
        {"service_type_id", type::I},
        {"price", type::N(12, 2)},
    },
};

// A changed price is sent with the id as its only condition; another workstation's price saved
// since the load is overwritten without a conflict.
const table_def courier_cost_packs = {
    .name = "courier_cost_packs",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"courier_id", type::I},
        {"shipment_type_id", type::I},
        {"service_id", type::I},
        {"price", type::N(10, 2)},
    },
};

// Differs from the subcontractor's option tariff only in its owner column, courier_id; a price
// added to option_prices appears in both.
const table_def courier_cost_delivery_options = {
    .name = "courier_cost_delivery_options",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = option_prices({
        {"id", type::I, false},
        {"courier_id", type::I},
    }),
};

const std::vector<const table_def *> &subcontractor_tables()
{
    // The pointers stay valid for the whole run since they refer to namespace-level objects, but
    // the definitions must be constructed before a caller reads through them, so avoid doing that
    // from another file's static initializer.
    static const std::vector<const table_def *> tables = {
        &subcontractor, &subcontractor_cost, &tariff_subcontractor_delivery_options,
        &tariff_subcontractor_shipment_type, &tariff_subcontractor_service_type,
        &courier_cost_packs, &courier_cost_delivery_options,
    };
    return tables;
}

} // namespace adapters
