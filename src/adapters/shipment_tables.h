#pragma once

#include "adapters/table_def.h"

#include <span>

namespace adapters {

extern const table_def pickup;

const std::vector<const table_def *> &shipment_tables();

// The columns of pickup in their order, for the lists that return them too.
std::span<const column_def> pickup_columns();

} // namespace adapters
