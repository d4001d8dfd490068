#pragma once

#include "adapters/table_def.h"

#include <span>

namespace adapters {

extern const table_def phone_call;
extern const table_def pickup_scheduled;
extern const table_def exception;
extern const table_def exception_code;
extern const table_def postal_code;
extern const table_def users;

const std::vector<const table_def *> &order_tables();

// The columns in their order, for the lists that return them too.
std::span<const column_def> phone_call_columns();
std::span<const column_def> exception_columns();

} // namespace adapters
