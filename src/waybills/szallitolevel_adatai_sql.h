#pragma once

class QWidget;

namespace services {
class catables;
}

namespace waybills {

// The waybill data form "Fuvarlevél adatainak kitöltése (SQL)", modal, on the
// current row of cPickup. The caller has opened cPickup with that row current
// and closes it afterwards; the form neither opens nor closes it, and commits
// the row itself when the user saves. The three flags: opened for a new package
// (pUjCsomag), the customer may not send returns (pVisszaruTiltas), the
// customer pays cash (pKp). Returns pUjCsomag; no caller uses the result.
bool szallitolevel_adatai_sql(services::catables &ca, QWidget *parent, bool pUjCsomag, bool pVisszaruTiltas, bool pKp);

} // namespace waybills
