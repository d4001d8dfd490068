#pragma once

#include "server/schema.h"

namespace server {

// The server objects of invoices, tariffs, reference lists, subcontractors, payments, settings, claims, the instant line, towns and DPD.
schema_group data_model_two_group();

} // namespace server
