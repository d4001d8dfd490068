#include "server/procedures/register.h"

namespace server {

void register_procedures()
{
    register_list_procedures();
    register_fee_procedures();
    register_shipment_procedures();
    register_subcontractor_procedures();
}

} // namespace server
