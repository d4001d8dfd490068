#pragma once

#include "core/value.h"

#include <functional>

class QWidget;

namespace services {
class catables;
}

namespace waybills {

// The soft deletion of the shipment on the current row of the open cPickup:
// deleted_record set and deleted_by the logged-in user (deleted_date is left
// alone), with every pending change of the cursor written. A refused write is
// reverted and the server's text shown; false then, and false without a row.
bool delete_pickup(services::catables &ca);

// The program as the menu bar runs it: with cPickup open, on its current row;
// without, it asks for the waybill number (`ask`, the dialog "Fuvarlevél
// törlése" by default), opens that shipment, flags it and closes it again.
void delete_pickup_program(services::catables &ca, QWidget *parent, const std::function<core::Value()> &ask = {});

} // namespace waybills
