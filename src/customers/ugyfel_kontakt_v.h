#pragma once

#include "db/filter.h"

#include <optional>

class QWidget;

namespace services {
class catables;
}

namespace customers {

// The contact-person chooser "Ügyfél kontakt személy választás (SQL)", modal:
// lists contact persons, highlights the one that services::globals().kontaktnev
// names (the first whose name begins with it, letter case aside, while the
// order form keeps it), adds one by name ("ÚJ"), deletes one (Delete key) and
// edits one ("Szerkeszt"). Returns the chosen customer_contact_id, or -1 when
// the user cancels (Escape, "Mégse", the close box); what was added, edited or
// deleted stays on the server either way.
//
//   pQuery        the condition and order of the rows, with values bound:
//                 db::filter("where customer_id = ? order by contact_name", {id}).
//                 None: every contact of every customer in key order.
//   pCustomer_ID  the customer to whom "ÚJ" adds contacts; none disables "ÚJ".
//
// The chooser switches the toolbar's buttons off and leaves them off: its
// caller switches them on when it closes. cCustomer_Contact is closed when the
// chooser opens and when it closes: a caller that needs the chosen contact's
// columns opens it by the returned key.
int ugyfel_kontakt_v(services::catables &ca, QWidget *parent = nullptr, std::optional<db::filter> pQuery = std::nullopt,
                     std::optional<int> pCustomer_ID = std::nullopt);

} // namespace customers
