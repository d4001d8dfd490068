#include "app/screens.h"

#include "customers/cim_nyomtatas.h"
#include "customers/facade_label_tables.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"
#include "shell/local_database.h"
#include "ui/command_registry.h"
#include "ui/dialogs/naptar.h"
#include "ui/toolbar.h"
#include "waybills/facade_print_tables.h"

namespace app {
namespace {

using ui::command_args;
using ui::command_context;
using ui::command_kind;

QString text_arg(const command_args &args, size_t i)
{
    return i < args.size() ? args[i].to_text() : QString();
}

bool flag_arg(const command_args &args, size_t i, bool otherwise)
{
    return i < args.size() ? args[i].to_bool() : otherwise;
}

} // namespace

void register_screens()
{
    auto &r = ui::commands();
    r.add(command_kind::form, QStringLiteral("naptar"), [](const command_context &c, const command_args &) {
        ui::NAPTAR form(services::utils().calendar(), services::globals().today(), c.parent);
        form.exec();
    });
    r.add(command_kind::form, QStringLiteral("cim_nyomtatas"), [](const command_context &c, const command_args &) {
        if (!c.ca)
            return;
        const ui::toolbar_off toolbar;   // no second screen from the toolbar meanwhile
        auto local = shell::local_database::open(services::globals().home);
        customers::facade_label_tables tables(*c.ca);
        customers::cim_nyomtatas form(tables, *local, c.parent);
        if (form.loaded())
            form.exec();
    });
    // do programs\fuvarlevel_nyomtatas with <open the tables>, '<waybill number>'[, <to PDF>, '<PDF file>']
    r.add(command_kind::program, QStringLiteral("fuvarlevel_nyomtatas"), [](const command_context &c, const command_args &a) {
        if (!c.ca)
            return;
        waybills::facade_print_tables tables(*c.ca);
        waybills::fuvarlevel_nyomtatas print(tables);
        print(flag_arg(a, 0, true), text_arg(a, 1), flag_arg(a, 2, false), text_arg(a, 3));
    });
}

} // namespace app
