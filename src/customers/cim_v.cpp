/*
 * Runs the chooser as a modal dialog and returns what its rules hold afterwards; the toolbar
 * object lives for the whole call.
 */
#include "customers/cim_v.h"

#include "customers/cim_v_form.h"
#include "ui/toolbar.h"

namespace customers {

std::optional<int> cim_v(services::catables &ca, QWidget *parent, address_book pTable, std::optional<int> pCustomer, bool)
{
    const ui::toolbar_off toolbar;
    cim_v_form form(ca, pTable, pCustomer, parent);
    if (!form.init())
        return std::nullopt;
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    form.exec();
    return form.rules().result();
}

} // namespace customers
