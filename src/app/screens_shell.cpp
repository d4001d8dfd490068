#include "app/screens.h"

#include "shell/frissites_ellenorzese.h"
#include "shell/frissites_form.h"
#include "shell/beallitasok.h"
#include "shell/sorosport.h"

namespace app {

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
}

} // namespace app
