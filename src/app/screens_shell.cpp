#include "app/screens.h"

namespace app {

void register_shell_screens(ui::command_registry &r)
{
    (void)r;
}

} // namespace app
