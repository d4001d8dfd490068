#include "app/screens.h"

#include "shell/frissites_ellenorzese.h"
#include "shell/frissites_form.h"
#include "shell/beallitasok.h"
#include "shell/sorosport.h"
#include "services/globals.h"
#include "shell/adatbazis_mentes.h"
#include "shell/alkalmazott_kezeles.h"
#include "shell/email_varakozas.h"
#include "shell/ertesito.h"
#include "shell/feltoltes.h"
#include "shell/online_felhasznalok.h"
#include "shell/sms_ertesitesek.h"
#include "shell/sms_kuldes.h"
#include "shell/valtozasok.h"
#include "ui/base_form.h"

#include <QSettings>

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

// Files out and a copy of the database: the twin upload forms, taking
// (source, target, an unused third argument), and the backup program.
void register_upload_and_backup(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("feltoltes"), [](const ui::command_context &c, const ui::command_args &a) {
        shell::feltoltes::open(shell::feltoltes::twin::modal, a.size() > 0 ? a[0] : core::Value(),
                               a.size() > 1 ? a[1] : core::Value(), c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("feltoltes_hatterben"), [](const ui::command_context &c, const ui::command_args &a) {
        shell::feltoltes::open(shell::feltoltes::twin::background, a.size() > 0 ? a[0] : core::Value(),
                               a.size() > 1 ? a[1] : core::Value(), c.parent);
    });
    r.add(ui::command_kind::program, QStringLiteral("adatbazis_mentes"), [](const ui::command_context &c, const ui::command_args &) {
        if (!c.ca)
            return;
        QSettings installation;
        shell::adatbazis_mentes(*c.ca, shell::backup_settings_of(installation, services::globals().home));
    });
}

// Who may do what: the employees, the own password, the customers' portal
// accounts, and the releases with the workstations' logins. Each checks its
// own level when it opens.
void register_user_screens(ui::command_registry &r)
{
    r.add(ui::command_kind::form, QStringLiteral("alkalmazott_kezeles"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            shell::alkalmazott_kezeles::open(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("jelszo_modositas"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            shell::jelszo_modositas::open(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("online_felhasznalok"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            shell::online_felhasznalok::open(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("valtozasok"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            shell::valtozasok::open(*c.ca, c.parent);
    });
}

} // namespace

void register_shell_screens(ui::command_registry &r)
{
    // Updates from the update server. The download dialog is no command: a
    // command text would name any address and any file to write.
    r.add(ui::command_kind::form, QStringLiteral("frissites"), [](const ui::command_context &c, const ui::command_args &) {
        shell::frissites_form form(shell::update_setup::of_this_program(), c.parent);
        form.exec();
    });
    r.add(ui::command_kind::form, QStringLiteral("frissites_ellenorzese"), [](const ui::command_context &c, const ui::command_args &) {
        auto *check = new shell::frissites_ellenorzese(shell::update_setup::of_this_program(), c.parent);
        check->setAttribute(Qt::WA_DeleteOnClose);
        check->show();
    });

    // The settings screen and the scale's port forms.
    r.add(ui::command_kind::form, QStringLiteral("beallitasok"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            shell::open_beallitasok(*c.ca, c.parent);
    });
    r.add(ui::command_kind::form, QStringLiteral("merleg_kommunikacio_beallitas"),
          [](const ui::command_context &c, const ui::command_args &) {
              if (c.ca)
                  shell::open_merleg_kommunikacio_beallitas(*c.ca, c.parent);
          });
    r.add(ui::command_kind::form, QStringLiteral("sorosport"), [](const ui::command_context &c, const ui::command_args &) {
        if (c.ca)
            shell::open_sorosport(*c.ca, c.parent);
    });
    register_notice_queue_screens(r);
    register_upload_and_backup(r);
    register_user_screens(r);
}

} // namespace app
