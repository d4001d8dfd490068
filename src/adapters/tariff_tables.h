/*
 * Declares the tariff definitions and the list that joins them; the `extern` here gives the
 * constants external linkage, which a namespace-scope const lacks by default, so the defining file
 * must include this header.
 */
#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def tariff_delivery_options;
extern const table_def tariff_extra;
extern const table_def tariff_insurance_plus;
extern const table_def tariff_pay_at_delivery;
extern const table_def tariff_rshipment;
extern const table_def tariff_weight;
extern const table_def tariff_tray;
extern const table_def tariff_pallet;
extern const table_def tariff_weight_extra;
extern const table_def tariff_tray_extra;
extern const table_def tariff_pallet_extra;

const std::vector<const table_def *> &tariff_tables();

} // namespace adapters
