#include "app/screens.h"

#include "services/catables.h"
#include "tariffs/alvallalkozo_tarifalas.h"
#include "tariffs/alvallalkozok.h"
#include "tariffs/tarifalas.h"
#include "ui/toolbar.h"

namespace app {

void register_tariff_screens(ui::command_registry &r)
{
    // The subcontractors: the daily cost sheet and the subcontractor tariffs.
    r.add(ui::command_kind::form, QStringLiteral("alvallalkozok"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;   // no second screen from the toolbar meanwhile
        if (!tariffs::alvallalkozok_rules::access_allowed())
            return;
        tariffs::alvallalkozok form(*c.ca, c.parent);
        form.exec();
    });
    r.add(ui::command_kind::form, QStringLiteral("alvallalkozo_tarifalas"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;
        if (!tariffs::alvallalkozo_tarifalas_rules::access_allowed())
            return;
        tariffs::alvallalkozo_tarifalas form(*c.ca, c.parent);
        form.exec();
    });

    // The customer tariffs: the base, the promotional and each customer's own set.
    r.add(ui::command_kind::form, QStringLiteral("tarifalas"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !tariffs::tarifalas_rules::access_allowed())
            return;
        tariffs::tarifalas form(*c.ca, c.parent);   // holds the toolbar off while it is open
        form.exec();
    });
}

} // namespace app
