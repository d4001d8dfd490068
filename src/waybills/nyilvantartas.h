#pragma once

#include "core/value.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace services {
class catables;
}

namespace waybills {

// The opener of the shipment register. Called with a number (the toolbar's
// waybill search, the menu's search by number) it asks for the waybill number
// and opens the register with the answer exactly as typed, or nothing on an
// empty answer; called with anything else it opens the period list.
void nyilvantartas(services::catables &ca, QWidget *parent, const core::Value &arg);

// The opener's decision: the text the register opens with, or none when nothing
// opens; `ask` is the number dialog.
std::optional<QString> nyilvantartas_argument(const core::Value &arg, const std::function<core::Value()> &ask);

// The number dialog: "Adja meg a keresett fuvarlevélszámot".
core::Value ask_waybill_number(QWidget *parent);

} // namespace waybills
