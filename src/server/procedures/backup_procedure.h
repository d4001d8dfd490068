#pragma once

#include <QString>

namespace server {

// Where and how backup_database works; the workstation that starts a backup
// sets them from its installation settings.
struct backup_settings {
    QString folder;                                  // the backups' folder, made when missing
    QString pg_dump = QStringLiteral("pg_dump");     // a path, or a name found on PATH
};

void set_backup_settings(const backup_settings &s);
const backup_settings &current_backup_settings();

// backup_database(@kind): 1, a full backup, is the only kind. SQLite: an online
// copy of the open database; PostgreSQL: a pg_dump archive of the connection's
// database (its schema, when the connection names one). The file is readable
// by its owner only and gets its backup_log row once it is whole; a failure
// leaves neither. Runs outside the caller's transaction, so that other
// workstations go on writing meanwhile.
void register_backup_procedure();

} // namespace server
