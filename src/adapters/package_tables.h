#pragma once

#include "adapters/table_def.h"

namespace adapters {

const std::vector<const table_def *> &package_tables();

} // namespace adapters
