#include "app/screens.h"

#include "invoicing/szamlazas.h"

namespace app {

void register_invoicing_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("szamlazas"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            invoicing::szamlazas_program(*c.ca, c.parent);
    });
}

} // namespace app
