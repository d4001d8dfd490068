#pragma once

class QWidget;

namespace services {
class catables;
}

namespace instant {

// The instant line's customer chooser "Ügyfél választás", modal: the fifteen
// most recently active customers of the line, seven search boxes combined in
// one search, a contact search that overrides them, the contacts of the
// highlighted customer, F3 to deactivate one. Returns the chosen customer_id,
// or -1 when the user cancels ("Mégse", Esc, the close box); never a customer
// of an empty list. Enter in the contact box stores its text in
// globals().kontaktnev first, for the contact chooser that the order form opens
// next. `szerkesztes_rejtve` hides "Rendben szerkesztéssel".
//
// cCustomer and ccustomer_contact are closed when the chooser opens and again
// when it closes: a caller that needs the chosen customer's columns opens it by
// the returned key.
int ugyfel_v_q47(services::catables &ca, QWidget *parent = nullptr, bool szerkesztes_rejtve = false);

// The instant line's customer maintenance (the program ugyfel_m_q47): the
// chooser, then the customer editor on the chosen customer, again and again
// until the chooser gives -1.
void ugyfel_m_q47(services::catables &ca, QWidget *parent = nullptr);

} // namespace instant
