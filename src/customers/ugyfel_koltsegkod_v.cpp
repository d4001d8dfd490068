/*
 * Runs the charge-code dialog modally and returns the rules' result, which is still -1 after a
 * cancel.
 */
#include "customers/ugyfel_koltsegkod_v.h"

#include "customers/ugyfel_koltsegkod_v_form.h"

namespace customers {

int ugyfel_koltsegkod_v(services::catables &ca, QWidget *parent, std::optional<int> pUgyfelkod)
{
    ugyfel_koltsegkod_v_form form(ca, pUgyfelkod, parent);
    form.exec();
    return form.rules().result();
}

} // namespace customers
