/*
 * Builds the waybill data form and runs it only if its open() succeeds, returning pUjCsomag
 * unchanged in either case.
 */
#include "waybills/szallitolevel_adatai_sql.h"

#include "waybills/szallitolevel_adatai_sql_form.h"

namespace waybills {

bool szallitolevel_adatai_sql(services::catables &ca, QWidget *parent, bool pUjCsomag, bool pVisszaruTiltas, bool pKp)
{
    szallitolevel_adatai_sql_form form(ca, parent);
    if (form.open(pUjCsomag, pVisszaruTiltas, pKp))
        form.run();
    return pUjCsomag;
}

} // namespace waybills
