#pragma once

namespace server {

// LoginTo: the sessions of the workstations in login_to.
void register_session_procedures();

} // namespace server
