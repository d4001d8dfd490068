#pragma once

#include <optional>

class QWidget;

namespace services {
class catables;
}

namespace instant {

// The instant order form "Megrendelések", modal. pKod: the order to load;
// pSzetbont: keep the loaded order on screen but detached from its header row
// (a split). Returns the form's result vissza: the loaded or last saved key, 0
// when a new order is closed unsaved, -2 when discarded. Below level 2 it says
// "Ehhez nincs jogosultságod!" and returns 0 without a form. `stored`, when
// given, receives the key of the order the form last stored (0: none), which
// the result no longer tells after "Elfelejt" or "Stornó".
int megrendelesek_q47(services::catables &ca, QWidget *parent = nullptr, std::optional<int> pKod = std::nullopt,
                      bool pSzetbont = false, int *stored = nullptr);

} // namespace instant
