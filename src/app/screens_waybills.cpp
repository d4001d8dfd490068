#include "app/screens.h"

#include "services/catables.h"
#include "waybills/facade_print_tables.h"
#include "waybills/fuvarlevel_nyomtatas.h"

namespace app {

void register_waybill_screens(ui::command_registry &r)
{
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
