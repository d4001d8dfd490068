#pragma once

class QWidget;

namespace services {
class catables;
}

namespace instant {

// The dispatcher "Diszpécser", modal: a day's instant orders and their stops.
// Below level 2 "Ehhez nincs jogosultságod!" and no window.
void diszpecser(services::catables &ca, QWidget *parent = nullptr);

} // namespace instant
