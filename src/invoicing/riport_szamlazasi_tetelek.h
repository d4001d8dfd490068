#pragma once

#include "core/cursor.h"
#include "core/value.h"
#include "db/connection.h"

namespace services {
class catables;
}

namespace invoicing {

// The local table of the delivered, uninvoiced shipments, one row per
// shipment with the block of its payer, in the field order the report reads.
const core::Schema &riport_szamlazasi_tetelek_schema();

// Refills the local table riport_szamlazasi_tetelek for the report centre:
// receiver dates from the first moment of ptol to 23:59:59 of pig (2009-02-01
// to the end of today when either is missing), the customer pid as sender or
// expense-incurring partner (0: all). The rows go in as one local transaction;
// a row that cannot be written is reported and the table stays empty rather
// than short. Returns the number of rows written, -1 after a failure.
int riport_szamlazasi_tetelek(services::catables &ca, db::Connection &local, const core::Value &ptol,
                              const core::Value &pig, const core::Value &pid);

} // namespace invoicing
