#include "server/procedures/register.h"

namespace server {

void register_procedures()
{
    register_list_procedures();
}

} // namespace server
