/*
 * Builds the schema group for what remains of a deleted shipment: a header row per deletion, and a
 * snapshot row tied to it by deleted_shipment_record_id. The snapshot's columns are copied from
 * the list definition of pickups, so a column added there also enters this table. The group hands
 * out its tables and index through functions whose static lists are filled on the first call.
 */
#include "server/objects/shipment_records.h"

#include "adapters/list_tables.h"

namespace server {
namespace {

using adapters::match_rule;
using adapters::table_def;
using adapters::variant;
namespace type = core::type;

std::vector<adapters::column_def> snapshot_columns()
{
    std::vector<adapters::column_def> out{{"deleted_shipment_record_id", type::I}};
    for (adapters::column_def c : adapters::pickups3.columns) {
        // A snapshot stores the joined values too, so each copied column is marked written
        // whatever the list definition says.
        c.written = true;
        out.push_back(c);
    }
    return out;
}

} // namespace

const table_def deleted_shipment_records = {
    .name = "deleted_shipment_records",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"pickup_id", type::I},
        {"tracking_number", type::V(20)},
        {"deleted_by", type::I},
        {"insert_date", type::T},
    },
};

const table_def &deleted_pickup_rows()
{
    // Built on the first call, because pickups3 is defined in another source file and might not be
    // initialised while this one's globals are.
    static const table_def t = {
        .name = "deleted_pickup_rows",
        .key = {"deleted_shipment_record_id"},
        .match = match_rule::key_only,
        .build = variant::builder,
        .columns = snapshot_columns(),
    };
    return t;
}

schema_group shipment_records_group()
{
    return {
        "shipment_records",
        []() -> const std::vector<const table_def *> & {
            static const std::vector<const table_def *> tables = {&deleted_shipment_records, &deleted_pickup_rows()};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            // the register counts and reads the deleted rows of one waybill number
            static const std::vector<server_object> objects = {
                {server_object::kind::index, "deleted_shipment_records_number",
                 {.both = "CREATE INDEX IF NOT EXISTS ix_deleted_shipment_records_number ON deleted_shipment_records (tracking_number)"}},
            };
            return objects;
        },
    };
}

} // namespace server
