#include "app/screens.h"

#include "instant/cim_v_q47.h"
#include "instant/diszpecser.h"
#include "instant/futarok_q47.h"
#include "instant/futarok_q47_v.h"
#include "instant/megrendelesek_q47.h"
#include "instant/tarifalas_q47.h"
#include "instant/terkep.h"
#include "instant/ugyfel_v_q47.h"
#include "ui/toolbar.h"

namespace app {

void register_instant_screens(ui::command_registry &r)
{
    // The editors of the menu; each checks its own access level.
    r.add(ui::command_kind::form, QStringLiteral("futarok_q47"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            instant::futarok_q47(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("diszpecser"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            instant::diszpecser(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("tarifalas_q47"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            instant::tarifalas_q47(*c.ca, c.parent);
    });
    r.add(ui::command_kind::program, QStringLiteral("ugyfel_m_q47"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;   // no second screen from the toolbar meanwhile
        instant::ugyfel_m_q47(*c.ca, c.parent);
    });

    // The choosers that the order form and the dispatcher open; by command they
    // only choose.
    r.add(ui::command_kind::form, QStringLiteral("ugyfel_v_q47"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;
        instant::ugyfel_v_q47(*c.ca, c.parent, flag_arg(a, 0, false));
    });
    r.add(ui::command_kind::form, QStringLiteral("cim_v_q47"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;
        instant::cim_v_q47(*c.ca, c.parent, a.empty() ? core::Value() : a[0]);
    });
    r.add(ui::command_kind::form, QStringLiteral("futarok_q47_v"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;
        instant::futarok_q47_v(*c.ca, c.parent);
    });

    // The order form (the dispatcher opens it) and the map form; the order
    // form checks its own access level and keeps the toolbar off.
    r.add(ui::command_kind::form, QStringLiteral("megrendelesek_q47"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        const int key = int_arg(a, 0, 0);
        instant::megrendelesek_q47(*c.ca, c.parent, a.empty() || a[0].is_null() ? std::nullopt : std::optional<int>(key), flag_arg(a, 1, false));
    });
    r.add(ui::command_kind::form, QStringLiteral("terkep"), [](const ui::command_context &c, const ui::command_args &a) {
        instant::terkep(c.parent, a.empty() ? std::nullopt : std::optional<QString>(text_arg(a, 0)));
    });
}

} // namespace app
