#pragma once

#include "adapters/table_def.h"

namespace adapters {

const std::vector<const table_def *> &tariff_tables();

} // namespace adapters
