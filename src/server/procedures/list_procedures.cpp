#include "server/procedures/register.h"

#include "db/procedures.h"

namespace server {

void register_list_procedures()
{
}

} // namespace server
