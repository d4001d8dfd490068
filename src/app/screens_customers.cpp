#include "app/screens.h"

#include "customers/cim_nyomtatas.h"
#include "customers/facade_label_tables.h"
#include "services/catables.h"
#include "services/globals.h"
#include "shell/local_database.h"
#include "ui/toolbar.h"

namespace app {

void register_customer_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("cim_nyomtatas"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;   // no second screen from the toolbar meanwhile
        auto local = shell::local_database::open(services::globals().home);
        customers::facade_label_tables tables(*c.ca);
        customers::cim_nyomtatas form(tables, *local, c.parent);
        if (form.loaded())
            form.exec();
    });
}

} // namespace app
