#include "app/screens.h"

#include "depot/scan.h"

namespace app {

namespace {

// do form forms\scan: the depot's scan station.
void register_scan_station(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("scan"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        depot::scan form(*c.ca, c.parent);
        form.exec();
    });
}

} // namespace

void register_depot_screens(ui::command_registry &r)
{
    register_scan_station(r);
}

} // namespace app
