#include "app/screens.h"

#include "imports/dpd_feladasok.h"
#include "imports/importalas.h"
#include "services/catables.h"
#include "services/globals.h"
#include "shell/local_database.h"
#include "ui/base_form.h"

#include <QSettings>

namespace app {

namespace {

// The DPD form, not modal; below level 2 it does not open and says nothing.
// DPD's host and the certificate file are installation settings.
void register_dpd_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("dpd_feladasok"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        QSettings installation;
        imports::dpd_feladasok::open(*c.ca, imports::dpd_service::from_settings(installation), c.parent);
    });
}

} // namespace

void register_import_screens(ui::command_registry &r)
{
    register_dpd_screens(r);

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
