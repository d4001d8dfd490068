/*
 * Starts the program: parses the command line, then either creates the database and exits, or sets
 * up the working folder, window, message boxes and screens and runs the event loop. Exit code 2
 * means a bad command line, 1 a failed start.
 */
#include "app/screens.h"
#include "app/working_folder.h"
#include "platform/messages.h"
#include "platform/report/layout.h"
#include "server/procedures/register.h"
#include "shell/application.h"
#include "shell/message_boxes.h"
#include "shell/sets.h"
#include "shell/startup.h"
#include "ui/main_window.h"

#include <QDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCoreApplication::setApplicationName(QStringLiteral("pakro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PAKRO_VERSION));
    const app::command_line cl = app::parse_command_line(args);
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(cl.error));
        return 2;
    }
    server::register_procedures();
    // Needs no window system, so a plain core application is enough; the procedures are already
    // registered by now.
    if (cl.init_db) {
        QCoreApplication core(argc, argv);
        return app::init_database(cl.home);
    }
    shell::application app(argc, argv);
    shell::install_qt_translations(app);
    if (!QDir().mkpath(cl.home) || !QDir::setCurrent(cl.home)) {
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("A munkakönyvtár nem használható: %1").arg(cl.home)));
        return 1;
    }
    platform::report::set_shipped_layout_folders(app::shipped_layout_folders(QCoreApplication::applicationDirPath()));
    ui::main_window window;
    window.setObjectName(QStringLiteral("pakro"));
    shell::message_boxes boxes(&window);
    platform::install_messages(&boxes);
    app::register_screens();
    shell::startup start(cl.home, &window);
    // Both a normal quit and the end of the desktop session call end(), so it can be reached more
    // than once.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&start] { start.end(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [&start] { start.end(); });
    // A start that was ended on purpose returns 0, any other failure 1.
    if (!start.run())
        return start.ended() ? 0 : 1;
    return app.exec();
}
