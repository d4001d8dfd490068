/*
 * Runs the courier editor and the courier chooser as modal dialogs on the stack; the chooser's
 * result is read after its dialog has closed.
 */
#include "instant/futarok_q47.h"

#include "instant/futarok_q47_form.h"
#include "instant/futarok_q47_v.h"

namespace instant {

void futarok_q47(services::catables &ca, QWidget *parent)
{
    if (!futarok_q47_rules::access_allowed())
        return;
    futarok_q47_form form(ca, parent);
    form.exec();
}

int futarok_q47_v(services::catables &ca, QWidget *parent)
{
    futarok_q47_v_form form(ca, parent);
    form.exec();
    return form.rules().result();
}

} // namespace instant
