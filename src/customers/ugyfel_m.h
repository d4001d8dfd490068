#pragma once

#include <optional>

class QWidget;

namespace services {
class catables;
}

namespace customers {

// The customer editor (the form ugyfel_m), modal. With `ukod` it edits that
// customer, without it it creates a new one. `azonnali` is the instant-line
// flag of the caller, accepted and handed on; it changes nothing in the editor.
// Returns the customer_id of the customer it saved (also when the final
// write-back failed after the row had been created or loaded), or -1 when the
// user left without saving. The editor checks no access level and leaves the
// toolbar as it is; it opens and closes cCustomer itself, so a caller closes
// its own cCustomer before.
int ugyfel_m(services::catables &ca, QWidget *parent = nullptr, std::optional<int> ukod = std::nullopt,
             bool azonnali = false);

} // namespace customers
