#include "app/screens.h"

#include "depot/futarok.h"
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

} // namespace

void register_depot_screens(ui::command_registry &r)
{
    register_couriers_register(r);
    register_scan_station(r);
}

} // namespace app
