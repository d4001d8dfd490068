#include "app/working_folder.h"
#include "db/connection.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

// Creates or upgrades the database and reports on the console; for administrators.
int init_database(const QString &home)
{
    QDir().mkpath(QDir(home).filePath(QStringLiteral("adatok")));
    const QString text = app::embedded_database_string(home);
    try {
        auto cs = db::connection_string::parse(text);
        auto conn = db::open(*cs);
        server::init_db(*conn);
        std::fprintf(stdout, "%s\n", qPrintable(QStringLiteral("Az adatbázis kész (%1), sémaverzió: %2.")
                                                     .arg(conn->describe())
                                                     .arg(server::schema_version())));
        return 0;
    } catch (const db::error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Az adatbázis nem hozható létre: %1").arg(e.message())));
        return 1;
    }
}

} // namespace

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
    if (cl.init_db) {
        QCoreApplication core(argc, argv);
        return init_database(cl.home);
    }
    QApplication app(argc, argv);
    ui::main_window w;
    w.show();
    return app.exec();
}
