#include "app/screens.h"

#include "depot/futarok.h"
#include "depot/riport_kiszallitasi_lista.h"
#include "depot/scan.h"
#include "depot/scan_panels.h"
#include "services/globals.h"
#include "shell/local_database.h"

namespace app {

namespace {

// do form forms\futarok: the couriers register.
void register_couriers_register(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("futarok"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !depot::futarok_rules::access_allowed())
            return;
        depot::futarok form(*c.ca, c.parent);   // holds the toolbar off while it is open
        form.exec();
    });
}

// do form forms\scan: the depot's scan station.
void register_scan_station(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("scan"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        depot::scan form(*c.ca, c.parent);
        // The release list's table is made in the workstation's own database.
        form.panels().release.local_database = [] { return shell::local_database::open(services::globals().home); };
        form.exec();
    });
}

// do programs\riport_kiszallitasi_lista with '<yyyy-mm-dd>', <courier>[, <export>[, <DPD>]]
void register_delivery_list(ui::command_registry &r)
{
    r.add(ui::command_kind::program, QStringLiteral("riport_kiszallitasi_lista"),
          [](const ui::command_context &c, const ui::command_args &a) {
              if (!c.ca)
                  return;
              auto arg = [&a](size_t i) { return i < a.size() ? a[i] : core::Value(); };
              depot::riport_kiszallitasi_lista(*c.ca, c.parent).run(arg(0), arg(1), flag_arg(a, 2, false), flag_arg(a, 3, false));
          });
}

} // namespace

void register_depot_screens(ui::command_registry &r)
{
    register_couriers_register(r);
    register_scan_station(r);
    register_delivery_list(r);
}

} // namespace app
