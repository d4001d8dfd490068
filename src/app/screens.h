#pragma once

namespace app {

// Registers the screens and programs of the subsystems in the command registry,
// under the names that menu rows and login scripts use.
void register_screens();

} // namespace app
