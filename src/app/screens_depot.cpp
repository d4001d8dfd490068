/*
 * Ties the depot's command names to handlers, so that a command can open a depot form or run a
 * depot report. Registering opens nothing: the tests, the reading of arguments and the building of
 * forms wait in the lambdas until a command runs. Each handler first tests c.ca, which it
 * dereferences afterwards, and returns without a message when it is null. Handlers that need the
 * workstation's database are given a function that opens it, not an open database.
 */
#include "app/screens.h"

#include "depot/arufelvetel.h"
#include "depot/arufelvetel_szerkesztes.h"
#include "depot/futarok.h"
#include "depot/riport_kiszallitasi_lista.h"
#include "depot/riport_reggeli.h"
#include "depot/scan.h"
#include "depot/scan_panels.h"
#include "depot/visszairas.h"
#include "depot/visszairas_rules.h"
#include "services/catables.h"
#include "services/globals.h"
#include "shell/local_database.h"

namespace app {

namespace {

// do form forms\futarok: the couriers register.
void register_couriers_register(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("futarok"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !depot::futarok_rules::access_allowed())
            return;
        depot::futarok form(*c.ca, c.parent);   // holds the toolbar off while it is open
        form.exec();
    });
}

// do form forms\scan: the depot's scan station.
void register_scan_station(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("scan"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        depot::scan form(*c.ca, c.parent);
        // The release list's table is made in the workstation's own database.
        form.panels().release.local_database = [] { return shell::local_database::open(services::globals().home); };
        // exec() must follow the assignment above, so that the release panel has its opener before
        // the user can work in the form. Assigning the lambda does not open the database yet.
        form.exec();
    });
}

// do programs\riport_kiszallitasi_lista with '<yyyy-mm-dd>', <courier>[, <export>[, <DPD>]]
void register_delivery_list(ui::command_registry &r)
{
    r.add(ui::command_kind::program, QStringLiteral("riport_kiszallitasi_lista"),
          [](const ui::command_context &c, const ui::command_args &a) {
              if (!c.ca)
                  return;
              // A missing argument becomes an empty Value instead of a read past the end: with
              // only the date given, arg(0) is that date and arg(1) is empty.
              auto arg = [&a](size_t i) { return i < a.size() ? a[i] : core::Value(); };
              depot::riport_kiszallitasi_lista(*c.ca, c.parent).run(arg(0), arg(1), flag_arg(a, 2, false), flag_arg(a, 3, false));
          });
}

// do programs\riport_reggeli with '<yyyy-mm-dd>', <pev>; do programs\riport_deli with '<yyyy-mm-dd>'
void register_morning_and_noon_reports(ui::command_registry &r)
{
    // Captures nothing and is copied into both handlers, because they are called after this
    // function has returned. The home folder is read at each call, not at registration.
    auto local = [] { return shell::local_database::open(services::globals().home); };
    r.add(ui::command_kind::program, QStringLiteral("riport_reggeli"), [local](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        auto arg = [&a](size_t i) { return i < a.size() ? a[i] : core::Value(); };
        depot::riport_reggeli_deli(*c.ca, local).riport_reggeli(arg(0), arg(1));
    });
    r.add(ui::command_kind::program, QStringLiteral("riport_deli"), [local](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        depot::riport_reggeli_deli(*c.ca, local).riport_deli(a.empty() ? core::Value() : a[0]);
    });
}

// do form forms\visszairas: the write-back of delivery results (level 2).
void register_write_back(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("visszairas"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !depot::visszairas_rules::access_allowed())
            return;
        depot::visszairas form(*c.ca, c.parent);
        // The constructor alone does not settle that the form can be shown, so exec() runs only if
        // opened() says so.
        if (form.opened())
            form.exec();
    });
}

// do form forms\arufelvetel: the telephone pickup orders; do form
// forms\arufelvetel_szerkesztes with phone_call_id: one order, without a list row.
void register_phone_orders(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("arufelvetel"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        depot::arufelvetel(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("arufelvetel_szerkesztes"), [](const ui::command_context &c, const ui::command_args &a) {
        // The empty test must come before a[0] is read. Only a numeric Value passes: the number 12
        // opens order 12, while the text '12' does nothing.
        if (!c.ca || a.empty() || (a[0].type() != core::Value::kind::integer && a[0].type() != core::Value::kind::decimal))
            return;
        // Needs a name to live until the handler ends; an unnamed temporary would be gone before
        // the next line.
        const ui::toolbar_off toolbar;
        depot::arufelvetel_szerkesztes(*c.ca, c.parent, static_cast<int>(a[0].to_int()), nullptr);
    });
}

} // namespace

void register_depot_screens(ui::command_registry &r)
{
    register_couriers_register(r);
    register_scan_station(r);
    register_delivery_list(r);
    register_phone_orders(r);
    register_morning_and_noon_reports(r);
    register_write_back(r);
}

} // namespace app
