/*
 * Declares the payment table definitions and their list; extern lets other source files share the
 * const objects.
 */
#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def invoice_payments;
extern const table_def invoice_incoming;
extern const table_def invoice_incoming_payments;
extern const table_def invoice_incoming_scan;
extern const table_def global_settings;

const std::vector<const table_def *> &payment_tables();

} // namespace adapters
