#pragma once

#include "customers/cim_v.h"

#include <optional>

class QWidget;

namespace services {
class catables;
}

namespace customers {

// The address entry "Cím rögzítés", modal: a new address of one of a
// customer's books (without `pID`), created by the book's insert procedure and
// owned by `pCustomer_ID`, or the address of key `pID` edited through the
// book's cursor. Returns the new key; -1 when a new address was left unsaved
// (also after a failed creation); the edited address's key whether it was
// saved or not; nullopt, without showing the form, when no row has the key.
//
// When it closes it closes the book's cursor (cConsignee, cshipper,
// cthird_party), cPostal_Code and its own irsztmp, whoever opened them: a
// caller opens the book's cursor on the returned key to read the address.
std::optional<int> cim_f(services::catables &ca, QWidget *parent, address_book pTable, std::optional<int> pID,
                         std::optional<int> pCustomer_ID);

} // namespace customers
