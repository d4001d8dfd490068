/*
 * Locates the local SQLite file under a given folder and opens it, making the subfolder first
 * because SQLite creates a missing file but no folder.
 */
#include "shell/local_database.h"

#include <QDir>

namespace shell {

QString local_database::path_in(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("adatok/pakro.db"));
}

std::unique_ptr<db::Connection> local_database::open(const QString &home)
{
    QDir().mkpath(QDir(home).filePath(QStringLiteral("adatok")));
    db::connection_string cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    cs.set(QStringLiteral("Data Source"), path_in(home));
    return db::open(cs);
}

} // namespace shell
