#pragma once

#include "db/filter.h"

#include <QString>
#include <optional>

class QWidget;

namespace services {
class catables;
}

namespace customers {

// The customer chooser "Ügyfél választás (SQL)", modal: lists the active
// customers, searches them by name, customer code, cost-bearer code, street or
// contact person, inactivates one on the Delete key and can open the customer
// editor on the highlighted one. Returns the chosen customer_id, or -1 when the
// user cancels (Escape, "Mégse", the close box).
//
// The six arguments after the parent, in this order:
//   pQuery  an extra condition on the customer rows, as a where clause with its
//           values bound: db::filter("where old_id = ?", {1}). It takes part in
//           the first load and in every search; the chooser adds its own
//           conditions with "and", so a condition holding "or" is to be put in
//           parentheses. None: no extra condition.
//   pTop    the row limit of the loads as "TOP n"; empty: 50 rows.
//   szerkesztesgombNEMlatszik  true hides "Rendben szerkesztéssel".
//   kontaktnalkezd             true starts with the focus in the contact search.
//   azonnali  true lists the instant-line customers (q47 = 1), false the others.
//   osszes    true lists both kinds; azonnali is then only handed on to the editor.
//
// The customer cursor cCustomer is closed when the chooser opens (a cCustomer
// the caller held is gone) and again when it closes: a caller that needs the
// chosen customer's columns opens it by the returned key and closes it again.
int ugyfel_v(services::catables &ca, QWidget *parent = nullptr, std::optional<db::filter> pQuery = std::nullopt,
             const QString &pTop = {}, bool szerkesztesgombNEMlatszik = false, bool kontaktnalkezd = false,
             bool azonnali = false, bool osszes = false);

// The customer maintenance loop (the program ugyfel_m, menu "Keresés", F4): the
// chooser over every active customer of both kinds with the edit button hidden,
// then the customer editor on the chosen customer, again and again until the
// chooser is cancelled.
void ugyfel_m_program(services::catables &ca, QWidget *parent = nullptr);

} // namespace customers
