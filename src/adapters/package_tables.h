#pragma once

#include "adapters/table_def.h"

#include <span>

namespace adapters {

extern const table_def package;
extern const table_def package_history;
extern const table_def dispatch;

const std::vector<const table_def *> &package_tables();

// The columns of package in their order, for the packages view.
std::span<const column_def> package_columns();

} // namespace adapters
