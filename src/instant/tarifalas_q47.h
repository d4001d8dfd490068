#pragma once

class QWidget;

namespace services {
class catables;
}

namespace instant {

// The instant line's base tariff "Azonnali üzletág tarifálás": the prices of
// the vehicle types edited in place, each changed row written when the
// current row moves. Below level 3 "Ehhez nincs jogosultságod!" and no screen.
void tarifalas_q47(services::catables &ca, QWidget *parent = nullptr);

} // namespace instant
