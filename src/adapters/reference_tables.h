/*
 * Declares four table definitions and the function that returns pointers to them.
 */
#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def division;
extern const table_def service;
extern const table_def shipment_type;
extern const table_def versions;

const std::vector<const table_def *> &reference_tables();

} // namespace adapters
