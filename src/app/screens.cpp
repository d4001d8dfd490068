/*
 * Fills the shared command registry: the calendar form is added here, the other commands by one
 * function per subsystem.
 */
#include "app/screens.h"

#include "services/globals.h"
#include "services/utils.h"
#include "ui/dialogs/naptar.h"

namespace app {

void register_screens()
{
    auto &r = ui::commands();
    // The services are asked when the command runs, not at registration, so the form gets the date
    // of that moment.
    r.add(ui::command_kind::form, QStringLiteral("naptar"), [](const ui::command_context &c, const ui::command_args &) {
        ui::NAPTAR form(services::utils().calendar(), services::globals().today(), c.parent);
        form.exec();
    });
    register_shell_screens(r);
    register_customer_screens(r);
    register_waybill_screens(r);
    register_depot_screens(r);
    register_tariff_screens(r);
    register_invoicing_screens(r);
    register_reporting_screens(r);
    register_instant_screens(r);
    register_import_screens(r);
}

} // namespace app
