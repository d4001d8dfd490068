#include "app/screens.h"

#include "shell/frissites_ellenorzese.h"
#include "shell/frissites_form.h"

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
}

} // namespace app
