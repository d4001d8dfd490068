#include "app/screens.h"

#include "services/catables.h"
#include "waybills/csomag_felvetel.h"
#include "waybills/facade_print_tables.h"
#include "waybills/fuvarlevel_nyomtatas.h"
#include "waybills/szallitolevel_adatai_sql.h"

namespace app {

void register_waybill_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("csomag_felvetel"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !waybills::csomag_felvetel::access_allowed())
            return;
        waybills::csomag_felvetel form(*c.ca, c.parent);
        form.run();
    });

    // do form forms\szallitolevel_adatai_sql with <new package>, <returns barred>, <pays cash>: on the current
    // row of an open cPickup, which its opener holds; without one the form says so and does not open.
    r.add(ui::command_kind::form, QStringLiteral("szallitolevel_adatai_sql"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        waybills::szallitolevel_adatai_sql(*c.ca, c.parent, flag_arg(a, 0, false), flag_arg(a, 1, false), flag_arg(a, 2, false));
    });

    // do programs\fuvarlevel_nyomtatas with <open the tables>, '<waybill number>'[, <to PDF>, '<PDF file>']
    r.add(ui::command_kind::program, QStringLiteral("fuvarlevel_nyomtatas"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        waybills::facade_print_tables tables(*c.ca);
        waybills::fuvarlevel_nyomtatas print(tables);
        print(flag_arg(a, 0, true), text_arg(a, 1), flag_arg(a, 2, false), text_arg(a, 3));
    });
}

} // namespace app
