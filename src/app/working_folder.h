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

// --init-db: creates or upgrades the database that the settings record names,
// or on a first start makes the working folder with the embedded database.
// Reports on the console; the exit code of the program.
int init_database(const QString &home);

// The folders that hold the layouts shipped with the program in `program_folder`
// (QCoreApplication::applicationDirPath()): reports/ beside it, as a build that
// runs in place and a one-folder installation have it, and share/pakro/reports
// of an installation prefix; only those that exist.
QStringList shipped_layout_folders(const QString &program_folder);

} // namespace app
