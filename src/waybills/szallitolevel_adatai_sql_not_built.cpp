#include "waybills/szallitolevel_adatai_sql.h"

#include "ui/command_registry.h"

namespace waybills {

// Stands in for the waybill data form until it is built: the caller gets the
// registry's box for a screen that is not built yet, and the row is not saved.
bool szallitolevel_adatai_sql(services::catables &, QWidget *, bool pUjCsomag, bool, bool)
{
    ui::commands().plan(ui::command_kind::form, QStringLiteral("szallitolevel_adatai_sql"));
    ui::commands().choose(QStringLiteral("do form forms\\szallitolevel_adatai_sql"));
    return pUjCsomag;
}

} // namespace waybills
