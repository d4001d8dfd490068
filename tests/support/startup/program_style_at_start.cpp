#include "ui/program_style.h"

#include <QCoreApplication>

// Forms under test look as they do in the program: the focus frame and the
// widths of the date boxes come from the program's style.
static void look_as_the_program()
{
    ui::install_program_style();
}
Q_COREAPP_STARTUP_FUNCTION(look_as_the_program)
