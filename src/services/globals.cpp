/*
 * Holds the run's one program_globals, built on the first call.
 */
#include "services/globals.h"

namespace services {

program_globals &globals()
{
    static program_globals g;
    return g;
}

} // namespace services
