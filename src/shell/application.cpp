#include "shell/application.h"

#include "ui/program_style.h"
#include "ui/unhandled_error.h"

#include <QEvent>
#include <QMetaEnum>

namespace shell {
namespace {

// Where the error happened: the receiving object (by its name when it has one)
// and the event, so that the same failure at the same place is one log row.
QString place(QObject *receiver, QEvent *event)
{
    QString where = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("?");
    if (receiver && !receiver->objectName().isEmpty())
        where += u'.' + receiver->objectName();
    if (event) {
        const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        where += u'.' + (type ? QString::fromLatin1(type) : QString::number(event->type()));
    }
    return where;
}

} // namespace

application::application(int &argc, char **argv) : QApplication(argc, argv)
{
    ui::install_program_style();
}

bool application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::report_unhandled(std::current_exception(), place(receiver, event));
        return false;
    }
}

} // namespace shell
