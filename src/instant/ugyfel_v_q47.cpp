#include "instant/ugyfel_v_q47.h"

#include "customers/ugyfel_m.h"
#include "instant/ugyfel_v_q47_form.h"

namespace instant {

int ugyfel_v_q47(services::catables &ca, QWidget *parent, bool szerkesztes_rejtve)
{
    ugyfel_v_q47_form form(ca, szerkesztes_rejtve, parent);
    form.rules().open_editor = [&ca, parent](int customer_id, bool azonnali) {
        customers::ugyfel_m(ca, parent, customer_id, azonnali);
    };
    form.exec();
    return form.rules().result();
}

void ugyfel_m_q47(services::catables &ca, QWidget *parent)
{
    // The editor's result is not used: the chooser opens again in any case.
    maintenance_loop([&] { return ugyfel_v_q47(ca, parent); },
                     [&](int customer_id) { customers::ugyfel_m(ca, parent, customer_id, true); });
}

} // namespace instant
