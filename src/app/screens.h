#pragma once

#include "core/value.h"
#include "ui/command_registry.h"

#include <QString>

namespace app {

// Registers the screens and programs of the subsystems in the command registry,
// under the names that menu rows and login scripts use.
void register_screens();

// One function per subsystem, each in its own file (screens_<subsystem>.cpp).
void register_shell_screens(ui::command_registry &r);
void register_customer_screens(ui::command_registry &r);
void register_waybill_screens(ui::command_registry &r);
void register_depot_screens(ui::command_registry &r);
void register_tariff_screens(ui::command_registry &r);
void register_invoicing_screens(ui::command_registry &r);
void register_reporting_screens(ui::command_registry &r);
void register_instant_screens(ui::command_registry &r);
void register_import_screens(ui::command_registry &r);

// The literal arguments of a command, by position, with a default when absent.
inline QString text_arg(const ui::command_args &args, size_t i, const QString &otherwise = {})
{
    return i < args.size() ? args[i].to_text() : otherwise;
}

inline bool flag_arg(const ui::command_args &args, size_t i, bool otherwise)
{
    return i < args.size() ? args[i].to_bool() : otherwise;
}

inline int int_arg(const ui::command_args &args, size_t i, int otherwise)
{
    return i < args.size() && !args[i].is_null() ? args[i].to_int() : otherwise;
}

} // namespace app
