#include "app/screens.h"

#include "depot/arufelvetel.h"
#include "depot/arufelvetel_szerkesztes.h"
#include "services/catables.h"

namespace app {

void register_depot_screens(ui::command_registry &r)
{
    // do form forms\arufelvetel: the telephone pickup orders.
    r.add(ui::command_kind::form, QStringLiteral("arufelvetel"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        depot::arufelvetel(*c.ca, c.parent);
    });
    // do form forms\arufelvetel_szerkesztes with phone_call_id: one order, without a list row.
    r.add(ui::command_kind::form, QStringLiteral("arufelvetel_szerkesztes"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca || a.empty() || (a[0].type() != core::Value::kind::integer && a[0].type() != core::Value::kind::decimal))
            return;
        const ui::toolbar_off toolbar;
        depot::arufelvetel_szerkesztes(*c.ca, c.parent, static_cast<int>(a[0].to_int()), nullptr);
    });
}

} // namespace app
