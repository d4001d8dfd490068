#include "app/screens.h"

#include "customers/cim_f.h"
#include "customers/cim_nyomtatas.h"
#include "customers/cim_v.h"
#include "customers/facade_label_tables.h"
#include "customers/ugyfel_koltsegkod_v.h"
#include "customers/ugyfel_kontakt_v.h"
#include "customers/ugyfel_m.h"
#include "customers/ugyfel_v.h"
#include "services/catables.h"
#include "services/globals.h"
#include "shell/local_database.h"
#include "ui/toolbar.h"

namespace app {

namespace {

std::optional<int> number_arg(const ui::command_args &a, size_t i)
{
    if (i >= a.size() || (a[i].type() != core::Value::kind::integer && a[i].type() != core::Value::kind::decimal))
        return std::nullopt;
    return static_cast<int>(a[i].to_int());
}

std::optional<customers::address_book> book_arg(const ui::command_args &a)
{
    const std::optional<int> n = number_arg(a, 0);
    if (!n || *n < 0 || *n > 2)
        return std::nullopt;
    return static_cast<customers::address_book>(*n);
}

// The address-book chooser and the address entry; the program opens them from
// its forms, a command only for a look at a book.
void register_address_screens(ui::command_registry &r)
{
    // do form forms\cim_v [with pTable, pCustomer, pAzonnali]: no book is the consignees.
    r.add(ui::command_kind::form, QStringLiteral("cim_v"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        customers::cim_v(*c.ca, c.parent, book_arg(a).value_or(customers::address_book::consignee), number_arg(a, 1),
                         flag_arg(a, 2, false));
    });
    // do form forms\cim_f with pTable [, pID, pCustomer_ID]: without a book it does not open.
    r.add(ui::command_kind::form, QStringLiteral("cim_f"), [](const ui::command_context &c, const ui::command_args &a) {
        const std::optional<customers::address_book> book = book_arg(a);
        if (!c.ca || !book)
            return;
        customers::cim_f(*c.ca, c.parent, *book, number_arg(a, 1), number_arg(a, 2));
    });
}

// do form forms\ugyfel_m [with ukod, azonnali]: a number edits that customer,
// anything else creates a new one; azonnali is accepted and changes nothing.
void register_customer_editor(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("ugyfel_m"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        std::optional<int> ukod;
        if (!a.empty() && (a[0].type() == core::Value::kind::integer || a[0].type() == core::Value::kind::decimal))
            ukod = static_cast<int>(a[0].to_int());
        customers::ugyfel_m(*c.ca, c.parent, ukod, flag_arg(a, 1, false));
    });
}

} // namespace

void register_customer_screens(ui::command_registry &r)
{
    register_address_screens(r);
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

    // do form forms\ugyfel_v [with pQuery, pTop, szerkesztesgombNEMlatszik, kontaktnalkezd, azonnali, osszes]
    // A command text never carries a condition on the rows: its first argument is
    // not read (conditions come from the program's own callers only).
    r.add(ui::command_kind::form, QStringLiteral("ugyfel_v"), [](const ui::command_context &c, const ui::command_args &a) {
        if (!c.ca)
            return;
        const QString top = a.size() > 1 && a[1].type() == core::Value::kind::text ? a[1].as_text() : QString();
        customers::ugyfel_v(*c.ca, c.parent, std::nullopt, top, flag_arg(a, 2, false), flag_arg(a, 3, false),
                            flag_arg(a, 4, false), flag_arg(a, 5, false));
    });

    // The F4 loop; the customer editor, which bears the same name, is the form ugyfel_m.
    r.add(ui::command_kind::program, QStringLiteral("ugyfel_m"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;
        customers::ugyfel_m_program(*c.ca, c.parent);
    });
    register_customer_editor(r);

    // do form forms\ugyfel_kontakt_v [with pQuery, pCustomer_ID]: as for ugyfel_v, a
    // command's condition on the rows is not read; the program's callers give theirs.
    r.add(ui::command_kind::form, QStringLiteral("ugyfel_kontakt_v"), [](const ui::command_context &c, const ui::command_args &a) {
        if (c.ca)
            customers::ugyfel_kontakt_v(*c.ca, c.parent, std::nullopt, number_arg(a, 1));
    });
    // do form forms\ugyfel_koltsegkod_v [with pUgyfelkod]
    r.add(ui::command_kind::form, QStringLiteral("ugyfel_koltsegkod_v"), [](const ui::command_context &c, const ui::command_args &a) {
        if (c.ca)
            customers::ugyfel_koltsegkod_v(*c.ca, c.parent, number_arg(a, 0));
    });
}

} // namespace app
