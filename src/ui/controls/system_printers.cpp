/*
 * Hands the helper object a callback that asks Qt for the printer names whenever it runs, so the
 * list is not frozen at installation.
 */
#include "ui/controls/system_printers.h"

#include "services/utils.h"

#include <QPrinterInfo>

namespace ui {

void install_system_printers()
{
    services::utils().set_printer_source([] { return QPrinterInfo::availablePrinterNames(); });
}

} // namespace ui
