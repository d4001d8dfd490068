/*
 * Ties the invoicing command names to handlers that open the invoicing forms, print an invoice or
 * refill the invoicing items table. Each handler tests c.ca before dereferencing it and does
 * nothing when it is null. Where a handler opens the workstation's database itself, it holds it in
 * a local variable for as long as the form or report works on it.
 */
#include "app/screens.h"

#include "invoicing/exportalas_kontir2000.h"
#include "invoicing/riport_szamlazasi_tetelek.h"
#include "invoicing/szamla_nyomtatas.h"
#include "invoicing/utanvet.h"
#include "invoicing/szamlak.h"
#include "invoicing/szamlazas.h"
#include "services/globals.h"
#include "shell/local_database.h"
#include "ui/toolbar.h"

namespace app {

namespace {

// do programs\szamla_nyomtatas with <preview>, <not read>, <to PDF>, '<PDF file>', <not read>, '<title>'
// The invoice is the current header of the open cinvoice_header with its lines in cinvoice_detail.
void register_invoice_print(ui::command_registry &r)
{
    r.add(ui::command_kind::program, QStringLiteral("szamla_nyomtatas"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        // A missing argument becomes false here, not an empty Value as in
        // riport_szamlazasi_tetelek.
        auto arg = [&a](size_t i) { return i < a.size() ? a[i] : core::Value(false); };
        // With true as the only argument, the preview flag is true, the PDF flag falls back to
        // false, and arg(1), arg(4) and arg(5) are all false.
        invoicing::szamla_nyomtatas(*c.ca, flag_arg(a, 0, false), arg(1), flag_arg(a, 2, false), text_arg(a, 3), arg(4),
                                    arg(5));
    });
}

} // namespace

void register_invoicing_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("szamlazas"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            invoicing::szamlazas_program(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("szamlak"), [](const ui::command_context &c, const ui::command_args &) {
        // Tested before the toolbar is turned off and the database opened, so a refused user
        // causes neither.
        if (!c.ca || !invoicing::szamlak_rules::may_open())
            return;
        const ui::toolbar_off toolbar;
        // Declared before the form, which is given a reference to it: locals are destroyed in
        // reverse order, so the database outlives the form.
        auto local = shell::local_database::open(services::globals().home);
        invoicing::szamlak form(*c.ca, *local, c.parent);
        form.exec();
    });
    r.add(ui::command_kind::form, QStringLiteral("exportalas_kontir2000"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            invoicing::open_exportalas_kontir2000(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("utanvet"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            invoicing::open_utanvet(*c.ca, c.parent);
    });
    // do programs\riport_szamlazasi_tetelek with <ptol>, <pig>, <pid>: refills the local table of that name.
    r.add(ui::command_kind::program, QStringLiteral("riport_szamlazasi_tetelek"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        // Missing arguments are passed on as empty Values; with two given, arg(2) is empty.
        auto arg = [&a](size_t i) { return i < a.size() ? a[i] : core::Value(); };
        auto local = shell::local_database::open(services::globals().home);
        invoicing::riport_szamlazasi_tetelek(*c.ca, *local, arg(0), arg(1), arg(2));
    });
    register_invoice_print(r);
}

} // namespace app
