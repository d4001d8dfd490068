/*
 * Declares the definitions of the q47 tables and the list of them; their source must include it,
 * since a const object is local to its file without an extern declaration.
 */
#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def q47_pickup;
extern const table_def q47_pickup_detail;
extern const table_def q47_courier;
extern const table_def q47_transportation_type;
extern const table_def q47_pickup_type;
extern const table_def q47_stop_type;
extern const table_def q47_address;
extern const table_def q47_discounts;
extern const table_def q47_pickup_scheduled;
extern const table_def q47_tariff;
extern const table_def q47_tariff_special;

const std::vector<const table_def *> &instant_tables();

} // namespace adapters
