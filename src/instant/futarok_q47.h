#pragma once

class QWidget;

namespace services {
class catables;
}

namespace instant {

// The instant line's courier editor "Futárok szerkesztése (SQL)", modal: the
// couriers beside the fields of the selected one, "ÚJ" and "Mentés". It does
// not open, without a message, below access level 2. The toolbar is off
// while it is open.
void futarok_q47(services::catables &ca, QWidget *parent = nullptr);

} // namespace instant
