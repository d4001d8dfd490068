#include "app/screens.h"

namespace app {

void register_depot_screens(ui::command_registry &r)
{
    (void)r;
}

} // namespace app
