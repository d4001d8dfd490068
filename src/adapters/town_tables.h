/*
 * Declares the town, distance and DPD definitions with external linkage, and the function that
 * lists them.
 */
#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def varos;
extern const table_def tavolsag;
extern const table_def dpd_parcel;
extern const table_def dpd_collect;

const std::vector<const table_def *> &town_tables();

} // namespace adapters
