#pragma once

#include "db/connection.h"
#include "services/catables.h"

#include <QMainWindow>
#include <QString>

namespace shell {

// The steps of the start-up that belong to the shell around every screen.

// Builds the main menu bar from menu_main and menu_sub for the user's level;
// false when "A menü nem építhető fel!" (or a load failure) was shown.
bool menu_epites(QMainWindow &window, services::catables &ca);
// Runs this workstation's login scripts, then those for every workstation.
void run_login_scripts(services::catables &ca, const QString &workstation);
// Makes the toolbar `tbar`, shows it and docks it at the top of the window.
void create_toolbar(QMainWindow &window);
// Installs the global error handler as the receiver of what escapes a command,
// a slot or an event handler; `local` is the local database holding `bug`.
void install_error_handler(db::Connection *local, const QString &home);
// Merges the local error log into the server's `bug` and empties it.
void upload_error_log(db::Connection &local, services::catables &ca);
// Drops the keys that wait in the queue (typed ahead of a form that opens).
void discard_typed_keys();
// The local database upgrade: staging tables, the `bug` columns, the release note.
void frissites(db::Connection &local, services::catables &ca);

} // namespace shell
