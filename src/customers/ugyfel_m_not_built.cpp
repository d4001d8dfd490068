#include "customers/ugyfel_m.h"

#include "ui/command_registry.h"

namespace customers {

// Stands in for the customer editor until it is built: its callers get the
// registry's box for a screen that is not built yet, and nothing was saved.
int ugyfel_m(services::catables &, QWidget *, std::optional<int>, bool)
{
    ui::commands().plan(ui::command_kind::form, QStringLiteral("ugyfel_m"));
    ui::commands().choose(QStringLiteral("do form forms\\ugyfel_m"));
    return -1;
}

} // namespace customers
