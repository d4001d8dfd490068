#pragma once

#include "core/value.h"

class QWidget;

namespace services {
class catables;
}

namespace instant {

// The instant line's address book "Keresés", modal: searches q47_address as
// the user types (name begins with, address contains, postal code equals; at
// most 200 entries, sorted by name), lets the user correct entries in place,
// geocode one through the map service and delete one. Returns the chosen
// q47_address_id, or -1 when the user leaves with Esc or the close box.
// `customer_id` is the order's customer; it is kept and plays no part in what
// is listed. Corrections still pending are written before the window closes,
// so the caller reads the chosen entry from the server afterwards.
int cim_v_q47(services::catables &ca, QWidget *parent = nullptr, const core::Value &customer_id = {});

} // namespace instant
