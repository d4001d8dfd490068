#include "app/screens.h"

#include "depot/riport_kiszallitasi_lista.h"

namespace app {

namespace {

// do programs\riport_kiszallitasi_lista with '<yyyy-mm-dd>', <courier>[, <export>[, <DPD>]]
void register_delivery_list(ui::command_registry &r)
{
    r.add(ui::command_kind::program, QStringLiteral("riport_kiszallitasi_lista"),
          [](const ui::command_context &c, const ui::command_args &a) {
              if (!c.ca)
                  return;
              auto arg = [&a](size_t i) { return i < a.size() ? a[i] : core::Value(); };
              depot::riport_kiszallitasi_lista(*c.ca, c.parent).run(arg(0), arg(1), flag_arg(a, 2, false), flag_arg(a, 3, false));
          });
}

} // namespace

void register_depot_screens(ui::command_registry &r)
{
    register_delivery_list(r);
}

} // namespace app
