/*
 * Runs the address book dialog and hands back the result its rules hold afterwards.
 */
#include "instant/cim_v_q47.h"

#include "instant/cim_v_q47_form.h"

namespace instant {

int cim_v_q47(services::catables &ca, QWidget *parent, const core::Value &customer_id)
{
    cim_v_q47_form form(ca, customer_id, parent);
    form.exec();
    return form.rules().result();
}

} // namespace instant
