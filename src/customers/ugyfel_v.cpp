/*
 * Runs the chooser as a modal dialog and gives back the id held by its rules; the maintenance loop
 * gets that call as its choosing step.
 */
#include "customers/ugyfel_v.h"

#include "customers/ugyfel_m.h"
#include "customers/ugyfel_v_form.h"

namespace customers {

int ugyfel_v(services::catables &ca, QWidget *parent, std::optional<db::filter> pQuery, const QString &pTop,
             bool szerkesztesgombNEMlatszik, bool kontaktnalkezd, bool azonnali, bool osszes)
{
    ugyfel_v_form form(ca, {std::move(pQuery), pTop, azonnali, osszes}, szerkesztesgombNEMlatszik, kontaktnalkezd, parent);
    form.exec();
    // Taken from the rules, since exec() tells only accepted or rejected.
    return form.rules().result();
}

void ugyfel_m_program(services::catables &ca, QWidget *parent)
{
    customer_maintenance_loop([&] { return ugyfel_v(ca, parent, std::nullopt, {}, true, false, true, true); },
                              [&](int customer_id) { ugyfel_m(ca, parent, customer_id); });
}

} // namespace customers
