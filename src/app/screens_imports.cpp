#include "app/screens.h"

#include "imports/importalas.h"
#include "services/catables.h"
#include "services/globals.h"
#include "shell/local_database.h"
#include "ui/base_form.h"

namespace app {

void register_import_screens(ui::command_registry &r)
{
    // The form checks no level of its own: it opens from the level of its menu row.
    r.add(ui::command_kind::form, QStringLiteral("importalas"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !ui::alap::access_allowed(imports::importalas_rules::lowest_level))
            return;
        auto local = shell::local_database::open(services::globals().home);
        imports::importalas form(*c.ca, *local, c.parent);
        form.exec();
    });
}

} // namespace app
