#pragma once

#include "server/schema.h"

namespace server {

// The server tables of the shipment procedures that no adapter reads.
schema_group shipment_records_group();

// One row per waybill deleted for good: its number, the user who deleted it and
// the moment of the deletion (insert_date), written by save_pickup_record.
extern const adapters::table_def deleted_shipment_records;
// The shipment as the list of the register showed it at that moment (every
// column of the view pickups), one row per deleted_shipment_records row.
// Made on first use: its columns come from the view's list definition.
const adapters::table_def &deleted_pickup_rows();

} // namespace server
