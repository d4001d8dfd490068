#include "db/procedures.h"
#include "server/procedures/procedure_args.h"
#include "server/procedures/register.h"

namespace server {
namespace {

// The accounting export keeps no mark on the server: the same invoices may be
// exported again at any time. The procedure stays for the export screen's
// operation; it checks its parameter and changes nothing.
db::proc_result set_exported_flag(db::Connection &, std::vector<db::proc_param> &p)
{
    procedure_args a("set_exported_flag", p);
    a.required_integer(0, "@pickup_id");
    return {};
}

} // namespace

void register_invoice_export_procedures()
{
    db::register_procedure(QStringLiteral("set_exported_flag"), set_exported_flag);
}

} // namespace server
