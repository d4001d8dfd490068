#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pakro"));
    QApplication::setApplicationVersion(QStringLiteral(PAKRO_VERSION));
    ui::main_window w;
    w.show();
    return app.exec();
}
