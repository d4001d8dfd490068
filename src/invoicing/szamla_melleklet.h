#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <memory>

namespace services {
class catables;
}

namespace invoicing {

// The attachment of an invoice: one row per line of the open cinvoice_detail,
// in the order of the line keys, joined by waybill number to the invoice's
// shipments of the view pickups (read here with the number bound). A line
// without a shipment (surcharge, extra cost) keeps only its key and its three
// amounts. Null when the invoice bills no shipment; the view's cursor is closed
// again.
std::unique_ptr<core::Cursor> szamla_melleklet(services::catables &ca, const core::Value &number);

} // namespace invoicing
