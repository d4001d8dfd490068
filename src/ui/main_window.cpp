/*
 * Gives the main window its start size and a title built from the version macro.
 */
#include "ui/main_window.h"

namespace ui {

main_window::main_window(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(base_title());
    resize(1024, 720);
}

QString main_window::base_title()
{
    return QStringLiteral("Pakro %1").arg(QStringLiteral(PAKRO_VERSION));
}

} // namespace ui
