#pragma once

#include "server/schema.h"

#include <QString>

namespace server {

// The views customers, pickups, packages and couriers. Their select lists are
// built from the list definitions of the adapters, so a view returns exactly the
// columns its cursor declares. The stops' key of pickups is computed in SQL as
// core::address_consolidation_key computes it.
const std::vector<server_object> &shipment_views();

} // namespace server
