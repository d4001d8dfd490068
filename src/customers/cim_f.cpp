/*
 * Runs the address entry as one modal call: builds the form, lets its rules load the row, shows it
 * and hands back the key that the rules kept.
 */
#include "customers/cim_f.h"

#include "customers/cim_f_form.h"
#include "ui/toolbar.h"

namespace customers {

std::optional<int> cim_f(services::catables &ca, QWidget *parent, address_book pTable, std::optional<int> pID,
                         std::optional<int> pCustomer_ID)
{
    const ui::toolbar_off toolbar;
    cim_f_form form(ca, pTable, pID, pCustomer_ID, parent);
    if (!form.init())
        return std::nullopt;
    form.exec();
    return form.rules().result();
}

} // namespace customers
