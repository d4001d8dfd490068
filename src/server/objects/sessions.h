#pragma once

#include "server/schema.h"

namespace server {

// The workstations' sessions (login_to, the view logins), the release-note
// editors (release_note_editor: the user_id of each) and the server object
// of the fee rules that PostgreSQL keeps in the schema: the scalar function
// get_courier_cost_delivery_options_by_values.
schema_group sessions_group();

// One row per login, written by LoginTo: the workstation, the program version,
// the user and the access level, the time of the login (datum), whether the
// session is still open (aktiv) and when it was closed.
extern const adapters::table_def login_to;

} // namespace server
