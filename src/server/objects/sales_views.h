#pragma once

#include "server/schema.h"

namespace server {

// The sales page's server summaries: the daily count of registered shipments
// (daily_shipments_sum) and the customers active in the last 31 days with
// their latest shipment (utolso_31_nap_aktiv_ugyfelei).
schema_group sales_views_group();

} // namespace server
