#pragma once

namespace server {

// Registers every server procedure of the program with db::register_procedure.
// Called once at start-up and by the tests; a second call changes nothing.
void register_procedures();

void register_list_procedures();
void register_fee_procedures();
void register_shipment_procedures();
void register_subcontractor_procedures();
void register_dpd_procedures();
void register_notice_procedures();
void register_receivables_procedure();
void register_invoice_export_procedures();

} // namespace server
