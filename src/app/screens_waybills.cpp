#include "app/screens.h"

#include "services/catables.h"
#include "ui/base_form.h"
#include "waybills/csomag_felvetel.h"
#include "waybills/delete_pickup.h"
#include "waybills/facade_print_tables.h"
#include "waybills/fuvarlevel_nyomtatas.h"
#include "waybills/kivetelek.h"
#include "waybills/nyilvantartas.h"
#include "waybills/nyilvantartas_sql.h"
#include "waybills/recall_pickup.h"
#include "waybills/szallitolevel_adatai_sql.h"
#include "waybills/utanvet_kereses.h"

namespace app {

namespace {

// The shipment register and the forms it opens.
void register_register_screens(ui::command_registry &r)
{
    // do programs\nyilvantartas [with 1]: with a number it asks for the waybill number first.
    r.add(ui::command_kind::program, QStringLiteral("nyilvantartas"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        waybills::nyilvantartas(*c.ca, c.parent, a.empty() ? core::Value() : a[0]);
    });

    // do form forms\nyilvantartas_sql [with '<waybill number>']
    r.add(ui::command_kind::form, QStringLiteral("nyilvantartas_sql"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca || !ui::alap::access_allowed(1))
            return;
        waybills::nyilvantartas_sql form(*c.ca, c.parent);
        form.open(a.empty() ? core::Value() : a[0]);
        form.run();
    });

    r.add(ui::command_kind::form, QStringLiteral("utanvet_kereses"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        waybills::open_utanvet_kereses(*c.ca, c.parent);
    });
}

// The soft deletion and its recall, and a shipment's exceptions.
void register_deletion_screens(ui::command_registry &r)
{
    // do programs\delete_pickup: on the open cPickup, or for the number it asks.
    r.add(ui::command_kind::program, QStringLiteral("delete_pickup"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        waybills::delete_pickup_program(*c.ca, c.parent);
    });

    r.add(ui::command_kind::form, QStringLiteral("recall_pickup"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        waybills::open_recall_pickup(*c.ca, c.parent);
    });

    // do form forms\kivetelek with <pickup_id>: nothing opens for another argument.
    r.add(ui::command_kind::form, QStringLiteral("kivetelek"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca || a.empty())
            return;
        waybills::kivetelek(*c.ca, c.parent, a[0]);
    });
}

} // namespace

void register_waybill_screens(ui::command_registry &r)
{
    register_register_screens(r);
    register_deletion_screens(r);
    r.add(ui::command_kind::form, QStringLiteral("csomag_felvetel"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca || !waybills::csomag_felvetel::access_allowed())
            return;
        waybills::csomag_felvetel form(*c.ca, c.parent);
        form.run();
    });

    // do form forms\szallitolevel_adatai_sql with <new package>, <returns barred>, <pays cash>: on the current
    // row of an open cPickup, which its opener holds; without one the form says so and does not open.
    r.add(ui::command_kind::form, QStringLiteral("szallitolevel_adatai_sql"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        waybills::szallitolevel_adatai_sql(*c.ca, c.parent, flag_arg(a, 0, false), flag_arg(a, 1, false), flag_arg(a, 2, false));
    });

    // do programs\fuvarlevel_nyomtatas with <open the tables>, '<waybill number>'[, <to PDF>, '<PDF file>']
    r.add(ui::command_kind::program, QStringLiteral("fuvarlevel_nyomtatas"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        waybills::facade_print_tables tables(*c.ca);
        waybills::fuvarlevel_nyomtatas print(tables);
        print(flag_arg(a, 0, true), text_arg(a, 1), flag_arg(a, 2, false), text_arg(a, 3));
    });
}

} // namespace app
