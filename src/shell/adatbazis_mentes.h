#pragma once

#include "server/procedures/backup_procedure.h"
#include "services/catables.h"

class QSettings;

namespace shell {

// The installation's backup settings: backup/folder (by default mentes/ in the
// working folder) and backup/pg_dump (by default pg_dump on PATH).
server::backup_settings backup_settings_of(QSettings &installation, const QString &home);

// "Mentés": has the server back up the shared database. Below level 4 (its
// menu row's) the refusal and nothing else; a failure's text in a plain box.
void adatbazis_mentes(services::catables &ca, const server::backup_settings &settings);

} // namespace shell
