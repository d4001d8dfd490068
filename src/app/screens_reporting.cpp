#include "app/screens.h"

#include "reporting/reklamacio.h"
#include "services/catables.h"
#include "ui/base_form.h"

namespace app {

namespace {

// The claims window; the menu row offers it from level 1, and it narrows what
// a user may do by level itself.
void register_claim_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("reklamacio"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !ui::alap::access_allowed(1))
            return;
        reporting::reklamacio form(*c.ca, c.parent);
        form.run();
    });
}

} // namespace

void register_reporting_screens(ui::command_registry &r)
{
    register_claim_screens(r);
}

} // namespace app
