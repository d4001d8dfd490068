/*
 * Declares the two invoice table definitions and a function returning table pointers.
 */
#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def invoice_header;
extern const table_def invoice_detail;

const std::vector<const table_def *> &invoice_tables();

} // namespace adapters
