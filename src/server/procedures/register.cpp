/*
 * Calls the registration functions of the separate procedure groups one after another, so that a
 * program or test needs just this one call.
 */
#include "server/procedures/register.h"

#include "server/procedures/backup_procedure.h"

namespace server {

void register_procedures()
{
    register_list_procedures();
    register_fee_procedures();
    register_shipment_procedures();
    register_subcontractor_procedures();
    register_dpd_procedures();
    register_notice_procedures();
    register_invoice_export_procedures();
    register_backup_procedure();
    register_receivables_procedure();
}

} // namespace server
