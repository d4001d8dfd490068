#pragma once

#include "server/schema.h"

namespace server {

// The server tables of the working-day calendar (decreed working Saturdays and bridge days).
schema_group calendar_group();

} // namespace server
