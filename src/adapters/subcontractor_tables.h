#pragma once

#include "adapters/table_def.h"

namespace adapters {

extern const table_def subcontractor;
extern const table_def subcontractor_cost;
extern const table_def tariff_subcontractor_delivery_options;
extern const table_def tariff_subcontractor_shipment_type;
extern const table_def tariff_subcontractor_service_type;
// A courier's own prices: per shipment type and service, and per additional service.
extern const table_def courier_cost_packs;
extern const table_def courier_cost_delivery_options;

const std::vector<const table_def *> &subcontractor_tables();

} // namespace adapters
