#pragma once

#include "adapters/table_def.h"
#include "core/value.h"

#include <functional>
#include <vector>

namespace adapters {

// Read-only lists: three views and the list procedures. Their cursors take the
// columns of the result as the server returns them.
extern const table_def customers;
// The three shipment lists fill the one cursor cpickups and return the same
// columns; their short names differ only so that each stays findable.
extern const table_def pickups3;    // view pickups
extern const table_def packages;
extern const table_def exceptions;
extern const table_def phone_calls;
extern const table_def pickups;     // get_pickups
extern const table_def pickups2;    // get_pickup
extern const table_def delivered;
extern const table_def delivery;
extern const table_def backup_log;
extern const table_def dispatches;
extern const table_def daily_ops_delivery_report;

const std::vector<const table_def *> &list_tables();

// The positional parameters of each list procedure, in the order the server
// takes them, made afresh at every load and refresh. Arguments go as the caller
// gave them (the procedures accept dates as yyyy-mm-dd[ hh:mm:ss] and as
// yyyy.mm.dd); a left-out argument is a null Value.
using list_params = std::function<std::vector<core::Value>()>;

list_params exceptions_params(core::Value from, core::Value until);
list_params phone_calls_params(core::Value from, core::Value until, bool active);
// depot_group is asked at every call, so a refresh sends the user's group of that
// moment: trimmed, or NULL when the user has none.
list_params pickups_params(core::Value from, core::Value until, std::function<core::Value()> depot_group, bool active);
list_params pickup_params(core::Value tracking_number);
// The active flag of this list is always 0.
list_params delivered_params(core::Value from, core::Value until, std::function<core::Value()> depot_group);
// No date means today, in the program's display form yyyy.mm.dd; the courier as a whole number.
list_params delivery_params(core::Value date, core::Value courier);
// Taken in the opener's order (date, courier) and sent courier first, each as text:
// whole numbers without decimals, dates as yyyy.mm.dd, texts unchanged.
list_params dispatches_params(core::Value date, core::Value courier);
list_params daily_ops_delivery_report_params(core::Value date);

} // namespace adapters
