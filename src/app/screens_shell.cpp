#include "app/screens.h"

#include "shell/beallitasok.h"
#include "shell/sorosport.h"

namespace app {

void register_shell_screens(ui::command_registry &r)
{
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
