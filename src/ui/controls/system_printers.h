#pragma once

namespace ui {

// Gives the helper object the system's printer names for its PDF-printer choice.
void install_system_printers();

} // namespace ui
