#pragma once

#include <optional>

class QWidget;

namespace services {
class catables;
}

namespace customers {

// The charge-code chooser "Ügyfél költségkód választás", modal: lists the
// charge codes of the customer pUgyfelkod in code order (every customer's codes
// without one), filters them by a part of the name, creates one ("Új") and
// deletes one ("Törlés", F3). Returns
//   the chosen customer_charge_code_id ("Rendben", Enter, a double click),
//   the key of the code that "Új" has just created (the chooser closes at once),
//   0, no key, when that insert failed (the facade has shown the server's text),
//   -1 when the user cancels (Escape, "Mégse", the close box).
// Callers act only on a key above 0. Without a customer "Új" is disabled. The
// toolbar is left as it is; cCustomer_Charge_Code is closed when the chooser
// opens and when it closes.
int ugyfel_koltsegkod_v(services::catables &ca, QWidget *parent = nullptr, std::optional<int> pUgyfelkod = std::nullopt);

} // namespace customers
