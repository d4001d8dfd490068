#pragma once

#include "core/cursor.h"

#include <memory>

namespace instant {

// The order form's working cursor of stops, tmpMeg: its fields in order, the
// tag poz as its order. Tavolsag is whole kilometres of any length: the stored
// distance is an integer, so a leg of 1 000 km or more is kept as it is.
// regi_id is the stored stop row a stop was loaded from or last saved as: the
// save carries that row's hand-over record over to the new row.
std::unique_ptr<core::Cursor> make_tmpmeg();

// The part of Budapest of a postal code: Buda, Pest or Csepel; none from 2000 on.
enum class budapest_part { none, buda, pest, csepel };
budapest_part part_of_budapest(int postal_code);

} // namespace instant
