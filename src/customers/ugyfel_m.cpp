/*
 * Runs the customer editor modally. A failed open closes the rules here, because done() runs only
 * after exec().
 */
#include "customers/ugyfel_m.h"

#include "customers/ugyfel_m_form.h"

namespace customers {

int ugyfel_m(services::catables &ca, QWidget *parent, std::optional<int> ukod, bool)
{
    ugyfel_m_form form(ca, parent);
    if (!form.open(ukod)) {
        form.rules().close();
        return -1;
    }
    form.exec();
    return form.rules().vissza();
}

} // namespace customers
