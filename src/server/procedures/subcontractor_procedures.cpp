#include "db/procedures.h"
#include "server/procedures/procedure_args.h"
#include "server/procedures/register.h"

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

// A new subcontractor by its trimmed name; @ID is 0 when one of that trimmed
// name exists already. The table is locked before the test so that two
// workstations adding the same name at once end with one row: a NOT EXISTS
// alone lets both inserts through under PostgreSQL's read committed.
db::proc_result insert_subcontractor(db::Connection &c, params &p)
{
    procedure_args a("insert_subcontractor", p);
    const QString name = a.raw(0).is_null() ? QString() : a.raw(0).to_text().trimmed();
    if (name.isEmpty())
        a.refuse(QStringLiteral("Az új név nem lehet üres!"));
    if (name.size() > 50)
        a.refuse(QStringLiteral("Az alvállalkozó neve legfeljebb 50 karakter lehet."));
    // SQLite's write transaction holds the whole file already.
    if (c.kind() == db::backend::postgres)
        c.execute(QStringLiteral("LOCK TABLE subcontractor IN SHARE ROW EXCLUSIVE MODE"));
    const db::result_set r = c.query(QStringLiteral("INSERT INTO subcontractor (name) SELECT CAST(? AS VARCHAR(50)) "
                                                    "WHERE NOT EXISTS (SELECT 1 FROM subcontractor WHERE trim(name) = ?) "
                                                    "RETURNING subcontractor_id"),
                                     {Value(name), Value(name)});
    a.set_out(1, r.rows.empty() ? Value(0) : r.rows.front().front());
    return {};
}

// The price rows a subcontractor needs before its tariff can be edited: the
// additional-service row without prices, one row per shipment type and one per
// service at 0. The subcontractor's row is locked first and each kind of row is
// created only while the subcontractor has none of it, so two workstations that
// choose it at once leave one set. The return value is the number of rows made.
db::proc_result create_subcontractor_tariff_rows(db::Connection &c, params &p)
{
    procedure_args a("create_subcontractor_tariff_rows", p);
    const Value subcontractor(a.required_integer(0, "@subcontractor_id"));
    if (c.query(QStringLiteral("SELECT subcontractor_id FROM subcontractor WHERE subcontractor_id = ?") + c.for_update(),
                {subcontractor})
            .rows.empty())
        a.refuse(QStringLiteral("Nincs %1 azonosítójú alvállalkozó.").arg(subcontractor.to_int()));
    long long made = 0;
    made += c.execute(QStringLiteral("INSERT INTO tariff_subcontractor_delivery_options (subcontractor_id) SELECT ? "
                                     "WHERE NOT EXISTS (SELECT 1 FROM tariff_subcontractor_delivery_options WHERE subcontractor_id = ?)"),
                      {subcontractor, subcontractor})
                .rows_affected;
    made += c.execute(QStringLiteral("INSERT INTO tariff_subcontractor_shipment_type (subcontractor_id, shipment_type_id, price) "
                                     "SELECT ?, shipment_type_id, 0 FROM shipment_type "
                                     "WHERE NOT EXISTS (SELECT 1 FROM tariff_subcontractor_shipment_type WHERE subcontractor_id = ?) "
                                     "ORDER BY shipment_type_id"),
                      {subcontractor, subcontractor})
                .rows_affected;
    made += c.execute(QStringLiteral("INSERT INTO tariff_subcontractor_service_type (subcontractor_id, service_type_id, price) "
                                     "SELECT ?, service_id, 0 FROM service "
                                     "WHERE NOT EXISTS (SELECT 1 FROM tariff_subcontractor_service_type WHERE subcontractor_id = ?) "
                                     "ORDER BY service_id"),
                      {subcontractor, subcontractor})
                .rows_affected;
    return {.rows = {}, .return_value = Value(made)};
}

} // namespace

void register_subcontractor_procedures()
{
    db::register_procedure(QStringLiteral("insert_subcontractor"), insert_subcontractor);
    db::register_procedure(QStringLiteral("create_subcontractor_tariff_rows"), create_subcontractor_tariff_rows);
}

} // namespace server
