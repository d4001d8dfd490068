#pragma once

class QWidget;

namespace services {
class catables;
}

namespace instant {

// "Átadás berögzítése", modal: the hand-over of the current stop of the open
// cursor cq47_pickup_detail. Not opened, without a message, when that cursor
// is not open. Only "Mentés" writes the row; Esc and the close box revert it.
void atadas_berogzitese(services::catables &ca, QWidget *parent = nullptr);

} // namespace instant
