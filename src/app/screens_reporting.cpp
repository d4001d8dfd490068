#include "app/screens.h"

namespace app {

void register_reporting_screens(ui::command_registry &r)
{
    (void)r;
}

} // namespace app
