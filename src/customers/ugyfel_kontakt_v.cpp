/*
 * Moves the query into the contact chooser, runs it modally and returns the rules' result after it
 * has closed.
 */
#include "customers/ugyfel_kontakt_v.h"

#include "customers/ugyfel_kontakt_v_form.h"

namespace customers {

int ugyfel_kontakt_v(services::catables &ca, QWidget *parent, std::optional<db::filter> pQuery, std::optional<int> pCustomer_ID)
{
    ugyfel_kontakt_v_form form(ca, std::move(pQuery), pCustomer_ID, parent);
    form.exec();
    return form.rules().result();
}

} // namespace customers
