#include "adapters/list_tables.h"
#include "db/procedures.h"
#include "server/objects/shipment_records.h"
#include "server/procedures/procedure_args.h"
#include "server/procedures/register.h"
#include "server/waybill_number.h"

#include <QStringList>

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

QString view_columns(const QString &prefix = {})
{
    QStringList out;
    for (const auto &c : adapters::pickups3.columns)
        out << prefix + QString::fromUtf8(c.name);
    return out.join(QStringLiteral(", "));
}

// A new shipment under a waybill number that no shipment holds yet; the test and
// the insert are one statement, so two workstations racing for one number make
// one row and the other is refused.
db::proc_result insert_pickup(db::Connection &c, params &p)
{
    procedure_args a("insert_pickup", p);
    const Value customer = a.integer(0, "@customer_id");
    const Value contact = a.text(1, "@contact", 50);
    const Value payment_type = a.integer(2, "@payment_type");
    const Value number = a.text(3, "@tracking_number", 32);
    const Value weight = a.decimal(4, "@shipment_weight", 10, 3);
    const Value note = a.text(5, "@note", 100);
    const Value courier = a.integer(6, "@pickup_courier_id");
    const Value pickup_date = a.moment(7, "@pickup_date");
    const Value from = a.text(8, "@pickup_from", 5);
    const Value until = a.text(9, "@pickup_until", 5);
    const Value packs = a.integer(10, "@shipment_packs");
    // The scans' rule: "X_1", "x" and "X" are the one shipment "X".
    const QString trimmed = number.is_null() ? QString() : split_waybill(number.as_text()).number;
    if (trimmed.isEmpty())
        a.refuse(QStringLiteral("A fuvarlevélszám nem lehet üres."));
    if (trimmed.size() > tracking_number_width)
        a.refuse(QStringLiteral("A fuvarlevélszám legfeljebb %1 karakter lehet (most %2): %3")
                     .arg(tracking_number_width)
                     .arg(trimmed.size())
                     .arg(trimmed));
    const db::result_set r = c.query(
        // The insert stamps the row itself: SQLite's stamp trigger would write it a second time.
        QStringLiteral("INSERT INTO pickup (customer_id, contact, payment_type, tracking_number, shipment_weight, note, "
                       "pickup_courier_id, pickup_date, pickup_from, pickup_until, shipment_packs, deleted_record, insert_date) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, %1) "
                       "ON CONFLICT (tracking_number) DO NOTHING RETURNING pickup_id")
            .arg(server_now_sql(c)),
        {customer, contact, payment_type, Value(trimmed), weight, note, courier, pickup_date, from, until, packs});
    if (r.rows.empty())
        a.refuse(QStringLiteral("A(z) %1 fuvarlevélszám már rögzítve lett, nem hozható létre még egyszer.").arg(trimmed));
    const int id = static_cast<int>(r.rows.front().front().to_int());
    ensure_packages(c, id, packs.is_null() ? 0 : static_cast<int>(packs.as_int()), true);
    a.set_out(11, Value(id));
    return {};
}

// The pickup_id of the shipment of a waybill number (deleted ones included), 0
// when no shipment has it. A parcel suffix is ignored.
db::proc_result waybill_exists(db::Connection &c, params &p)
{
    procedure_args a("waybill_exists", p);
    const auto w = a.tracking_number(0);
    const auto id = w.empty() ? std::nullopt : shipment_by_number(c, w.number);
    a.set_out(1, Value(id.value_or(0)));
    return {};
}

// Nonzero (the pickup_id) when the shipment of the number exists only because
// depot scans made it and the office has recorded nothing for it yet (no sender
// and no consignee); 0 when it holds data, is deleted or does not exist.
db::proc_result waybill_exists_but_empty(db::Connection &c, params &p)
{
    procedure_args a("waybill_exists_but_empty", p);
    const auto w = a.tracking_number(0);
    Value empty(0);
    if (!w.empty()) {
        const db::result_set r = c.query(QStringLiteral("SELECT pickup_id FROM pickup WHERE tracking_number = ? AND customer_id IS NULL "
                                                        "AND consignee_id IS NULL AND COALESCE(deleted_record, 0) = 0"),
                                         {Value(w.number)});
        if (!r.rows.empty())
            empty = r.rows.front().front();
    }
    a.set_out(1, empty);
    return {};
}

// The name of the user who deleted the shipment (softly), null when it is not deleted.
db::proc_result waybill_deleted(db::Connection &c, params &p)
{
    procedure_args a("waybill_deleted", p);
    const auto w = a.tracking_number(0);
    Value who;
    if (!w.empty()) {
        const db::result_set r = c.query(QStringLiteral("SELECT p.deleted_by, u.name, u.login_id FROM pickup p "
                                                        "LEFT JOIN [user] u ON u.user_id = p.deleted_by "
                                                        "WHERE p.tracking_number = ? AND p.deleted_record = 1"),
                                         {Value(w.number)});
        if (!r.rows.empty()) {
            const auto &row = r.rows.front();
            const QString name = row[1].to_text().trimmed();
            const QString login = row[2].to_text().trimmed();
            if (!name.isEmpty())
                who = Value(name);
            else if (!login.isEmpty())
                who = Value(login);
            else if (!row[0].is_null())
                who = Value(QStringLiteral("%1. számú felhasználó").arg(row[0].to_int()));
            else
                who = Value(QStringLiteral("ismeretlen felhasználó"));
        }
    }
    a.set_out(1, who);
    return {};
}

// Undoes the soft deletion of the shipment of a number.
db::proc_result recall_pickup(db::Connection &c, params &p)
{
    procedure_args a("recall_pickup", p);
    const auto w = a.tracking_number(0);
    if (w.empty())
        a.refuse(QStringLiteral("A fuvarlevélszám nem lehet üres."));
    const auto id = shipment_by_number(c, w.number);
    if (!id)
        a.refuse(QStringLiteral("A(z) %1 fuvarlevélszám nem létezik.").arg(w.number));
    c.execute(QStringLiteral("UPDATE pickup SET deleted_record = 0, deleted_by = NULL, deleted_date = NULL WHERE pickup_id = ?"),
              {Value(*id)});
    return {};
}

// Keeps a shipment that is about to be deleted for good: its number, the user
// and the moment in deleted_shipment_records, and the row of the view pickups
// as it stands now, which get_deleted_pickups lists later.
db::proc_result save_pickup_record(db::Connection &c, params &p)
{
    procedure_args a("save_pickup_record", p);
    const int pickup_id = a.required_integer(0, "@pickup_id");
    const int user = a.required_integer(1, "@user_id");
    if (!lock_shipment(c, pickup_id))
        a.refuse(QStringLiteral("Nincs %1 azonosítójú küldemény.").arg(pickup_id));
    const db::result_set r = c.query(QStringLiteral("INSERT INTO deleted_shipment_records (pickup_id, tracking_number, deleted_by, insert_date) "
                                                    "SELECT pickup_id, tracking_number, CAST(? AS INTEGER), %1 FROM pickup WHERE pickup_id = ? "
                                                    "RETURNING id")
                                         .arg(server_now_sql(c)),
                                     {Value(user), Value(pickup_id)});
    const Value record = r.rows.front().front();
    c.execute(QStringLiteral("INSERT INTO deleted_pickup_rows (deleted_shipment_record_id, %1) SELECT CAST(? AS INTEGER), %1 "
                             "FROM pickups WHERE pickup_id = ?")
                  .arg(view_columns()),
              {record, Value(pickup_id)});
    return {};
}

// The shipments deleted for good under a waybill number, as the register's list
// showed them, oldest deletion first.
db::proc_result get_deleted_pickups(db::Connection &c, params &p)
{
    procedure_args a("get_deleted_pickups", p);
    const auto w = a.tracking_number(0);
    return {c.query(QStringLiteral("SELECT %1 FROM deleted_pickup_rows d JOIN deleted_shipment_records r ON r.id = d.deleted_shipment_record_id "
                                   "WHERE r.tracking_number = ? ORDER BY r.id")
                        .arg(view_columns(QStringLiteral("d."))),
                    {Value(w.number)}),
            {}};
}

// One shipment on a courier's printed delivery list of a day.
db::proc_result insert_dispatch(db::Connection &c, params &p)
{
    procedure_args a("insert_dispatch", p);
    const int pickup_id = a.required_integer(0, "@pickup_id");
    const Value day = a.moment(1, "@dispatch_date");
    const Value kind = a.integer(2, "@dispatch_type");
    const Value courier = a.integer(3, "@courier_id");
    if (!lock_shipment(c, pickup_id))
        a.refuse(QStringLiteral("Nincs %1 azonosítójú küldemény.").arg(pickup_id));
    c.execute(QStringLiteral("INSERT INTO dispatch (pickup_id, dispatch_date, dispatch_type, courier_id) VALUES (?, ?, ?, ?)"),
              {Value(pickup_id), day, kind, courier});
    return {};
}

// Empties a courier's printed delivery list of a day, so that the list's new rows
// replace it. The courier's row is locked first: two workstations printing one
// courier's day take turns, and the second deletes what the first wrote.
db::proc_result delete_dispatches(db::Connection &c, params &p)
{
    procedure_args a("delete_dispatches", p);
    const int courier = a.required_integer(0, "@courier_id");
    const Value day = a.day(1, "@dispatch_date");
    if (day.is_null())
        a.refuse(QStringLiteral("A(z) dbo.delete_dispatches eljárás @dispatch_date paramétere nem lehet üres."));
    if (c.query(QStringLiteral("SELECT courier_id FROM courier WHERE courier_id = ?") + c.for_update(), {Value(courier)}).rows.empty())
        a.refuse(QStringLiteral("Nincs %1 azonosítójú futár.").arg(courier));
    const QDate d = day.as_date();
    c.execute(QStringLiteral("DELETE FROM dispatch WHERE courier_id = ? AND dispatch_date >= ? AND dispatch_date < ?"),
              {Value(courier), Value(core::wall_clock(d, QTime(0, 0))), Value(core::wall_clock(d.addDays(1), QTime(0, 0)))});
    return {};
}

} // namespace

void register_shipment_procedures()
{
    db::register_procedure(QStringLiteral("insert_pickup"), insert_pickup);
    db::register_procedure(QStringLiteral("waybill_exists"), waybill_exists, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("waybill_exists_but_empty"), waybill_exists_but_empty, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("waybill_deleted"), waybill_deleted, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("recall_pickup"), recall_pickup);
    db::register_procedure(QStringLiteral("save_pickup_record"), save_pickup_record);
    db::register_procedure(QStringLiteral("get_deleted_pickups"), get_deleted_pickups, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("insert_dispatch"), insert_dispatch);
    db::register_procedure(QStringLiteral("delete_dispatches"), delete_dispatches);
    register_scan_procedures();
    register_party_procedures();
    register_write_back_procedures();
}

} // namespace server
