/*
 * Declares the claim table definitions; extern gives the const objects external linkage, which
 * they would otherwise lack.
 */
#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def claim;
extern const table_def claim_detail;
extern const table_def claim_history;
extern const table_def claim_code;
extern const table_def claim_type;

const std::vector<const table_def *> &claim_tables();

} // namespace adapters
