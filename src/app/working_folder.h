#pragma once

#include <QString>
#include <QStringList>

namespace app {

struct command_line {
    QString home;        // the working folder
    bool init_db = false;
    QString error;       // a Hungarian message when the arguments are wrong
};

// --home DIR, else PAKRO_HOME, else the user's data folder; --init-db.
command_line parse_command_line(const QStringList &args);

// The embedded server database of a single workstation, in the working folder.
QString embedded_database_string(const QString &home);

} // namespace app
