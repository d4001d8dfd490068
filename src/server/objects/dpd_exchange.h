#pragma once

#include "server/schema.h"

namespace server {

// The claims of the DPD upload: a run takes a staged parcel here, in one
// statement, before it posts it, so that two workstations never post one
// parcel at once (dbo.dpd_parcel_claim).
schema_group dpd_exchange_group();

// One row per claimed dpd_parcel row: the run that holds it (token), the
// user and the server's time of the claim.
extern const adapters::table_def dpd_parcel_claim;

} // namespace server
