// Links the command and settings readers with nothing but their own libraries,
// as the fuzz targets do: a function they need that lives elsewhere fails here.
// Run with a folder, it reads the settings record there and checks a command.
#include "services/settings_record.h"
#include "ui/command_registry.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("reader_link_check FOLDER COMMAND\n", stderr);
        return 2;
    }
    const ui::command_check c = ui::parse_command(args.at(2));
    core::DataSession session;
    services::settings_record ini(session, args.at(1));
    try {
        ini.open();
        ini.close();
    } catch (const services::settings_error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    return c ? 0 : 1;
}
