#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def consignee;

const std::vector<const table_def *> &party_tables();

} // namespace adapters
