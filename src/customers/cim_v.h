#pragma once

#include <optional>

class QWidget;

namespace services {
class catables;
}

namespace customers {

// The address books of a customer, by their book number.
enum class address_book { consignee = 0, shipper = 1, third_party = 2 };

// The address-book chooser "Címzett keresés" / "Feladó keresés" / "Harmadik
// fél", modal and maximised: lists one book (of one customer, or of every
// customer without `pCustomer`), narrows it by the name, street and city typed
// and returns the key of the chosen address, or -1 after Escape or the close
// box. When the first load finds no address the form is not shown and the
// result is nullopt: the caller then opens cim_f for a new address instead.
//
// The book's cursor (cConsignee, cshipper, cthird_party) is closed when the
// chooser opens, so a row the caller held there is gone; it is closed again
// after "Kiválasztás", and after Escape it keeps the rows last listed. A caller
// that needs the chosen row opens the cursor on the returned key.
// `pAzonnali` is accepted and changes nothing.
std::optional<int> cim_v(services::catables &ca, QWidget *parent, address_book pTable, std::optional<int> pCustomer,
                         bool pAzonnali = false);

} // namespace customers
