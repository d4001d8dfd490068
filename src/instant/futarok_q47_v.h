#pragma once

class QWidget;

namespace services {
class catables;
}

namespace instant {

// The instant line's courier chooser "Futár választás", modal: every courier,
// active or not; Enter in "Futárkód:" lists the couriers whose code is the
// whole typed text (in capitals). Returns the chosen courier_id, 0 when
// "Rendben" is pressed on an empty list, or -1 when cancelled (Esc, "Mégse");
// callers act only on a result above 0. cq47_courier is closed when the
// chooser opens and when it closes.
int futarok_q47_v(services::catables &ca, QWidget *parent = nullptr);

} // namespace instant
