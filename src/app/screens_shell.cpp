#include "app/screens.h"

#include "shell/email_varakozas.h"
#include "shell/ertesito.h"
#include "shell/sms_ertesitesek.h"
#include "shell/sms_kuldes.h"
#include "ui/base_form.h"

namespace app {

namespace {

// The notice queue on the workstation: the e-mail notifier, its wait window and
// the SMS forms. The non-modal ones check the level of their menu rows (1).
void register_notice_queue_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("ertesito"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca && ui::alap::access_allowed(1))
            shell::ertesito::open(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("email_varakozas"), [](const ui::command_context &c, const ui::command_args &) {
        if (ui::alap::access_allowed(1))
            shell::email_varakozas::open(c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("sms_kuldes"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            shell::sms_kuldes::open(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("sms_ertesitesek"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca && ui::alap::access_allowed(1))
            shell::sms_ertesitesek::open(*c.ca, c.parent);
    });
}

} // namespace

void register_shell_screens(ui::command_registry &r)
{
    register_notice_queue_screens(r);
}

} // namespace app
