#include "customers/ugyfel_v.h"

#include "ui/command_registry.h"

namespace customers {

int ugyfel_v(services::catables &, QWidget *, std::optional<db::filter>, const QString &, bool, bool, bool, bool)
{
    ui::commands().plan(ui::command_kind::form, QStringLiteral("ugyfel_v"));
    ui::commands().choose(QStringLiteral("do form forms\\ugyfel_v"));
    return -1;
}

void ugyfel_m_program(services::catables &, QWidget *)
{
    ui::commands().plan(ui::command_kind::program, QStringLiteral("ugyfel_m"));
    ui::commands().choose(QStringLiteral("do programs\\ugyfel_m"));
}

} // namespace customers
