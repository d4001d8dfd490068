#include "app/working_folder.h"

#include "db/connection_string.h"

#include <QDir>
#include <QStandardPaths>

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
    cl.home = QDir(cl.home).absolutePath();
    return cl;
}

QString embedded_database_string(const QString &home)
{
    db::connection_string cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    cs.set(QStringLiteral("Initial Catalog"), QStringLiteral("PAKROZ"));
    cs.set(QStringLiteral("Data Source"), QDir(home).filePath(QStringLiteral("adatok/pakroz.db")));
    return cs.text();
}

} // namespace app
