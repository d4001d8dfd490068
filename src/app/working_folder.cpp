/*
 * Settles which working folder the program uses and prepares the database that folder points to.
 * The parser always returns an object: wrong arguments show up as its error text, not as an
 * exception. The database setup picks a connection text, parses it, opens the connection and hands
 * it to the schema step, turning exceptions into a console message and exit code 1. The search for
 * report folders stands apart and only looks at the disk.
 */
#include "app/working_folder.h"

#include "db/connection.h"
#include "server/schema.h"
#include "services/settings_record.h"
#include "shell/first_start.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

namespace app {

command_line parse_command_line(const QStringList &args)
{
    command_line cl;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--home") {
            if (i + 1 >= args.size()) {
                cl.error = QStringLiteral("A --home után meg kell adni a munkakönyvtárat.");
                return cl;
            }
            cl.home = args[++i];
        } else if (a.startsWith(u"--home=")) {
            // A bare --home= leaves the folder empty, which is no error: the environment variable
            // and then the data folder below take over.
            cl.home = a.mid(7);
        } else if (a == u"--init-db") {
            cl.init_db = true;
        } else {
            cl.error = QStringLiteral("Ismeretlen kapcsoló: %1").arg(a);
            return cl;
        }
    }
    if (cl.home.isEmpty())
        cl.home = qEnvironmentVariable("PAKRO_HOME");
    if (cl.home.isEmpty())
        cl.home = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A relative folder is fixed against the current directory here, so a later change of
    // directory does not move it.
    cl.home = QDir(cl.home).absolutePath();
    return cl;
}

int init_database(const QString &home)
{
    try {
        QString text;
        if (shell::is_first_start(home)) {
            shell::create_working_folder(home);
            text = shell::embedded_database_string(home);
        } else {
            core::DataSession session;
            services::settings_record ini(session, home);
            ini.open();
            text = ini.cursor()->get(QStringLiteral("sqlcs")).to_text().trimmed();
        }
        const auto cs = db::connection_string::parse(text);
        if (!cs)
            throw db::error(db::error::kind::refused, QStringLiteral("A beállítási fájl kapcsolati szövege hibás."));
        auto conn = db::open(*cs);
        server::init_db(*conn);
        std::fprintf(stdout, "%s\n", qPrintable(QStringLiteral("Az adatbázis kész (%1), sémaverzió: %2.")
                                                     .arg(conn->describe())
                                                     .arg(server::schema_version())));
        return 0;
    } catch (const db::error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Az adatbázis nem hozható létre: %1").arg(e.message())));
    } catch (const services::settings_error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

QStringList shipped_layout_folders(const QString &program_folder)
{
    QStringList found;
    const QDir dir(program_folder);
    // Both folders may exist, and the one beside the program comes first. The dots are resolved on
    // return, so bin/../share/pakro/reports ends as share/pakro/reports.
    for (const QString &candidate : {dir.filePath(QStringLiteral("reports")),
                                     dir.filePath(QStringLiteral("../share/pakro/reports"))})
        if (QFileInfo(candidate).isDir())
            found << QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    return found;
}

} // namespace app
