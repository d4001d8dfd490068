#pragma once

#include "server/schema.h"

namespace server {

// The server objects of parties, shipments, parcels, orders, users and the server lists.
schema_group data_model_one_group();

} // namespace server
