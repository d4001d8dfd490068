#include "db/procedures.h"
#include "server/procedures/procedure_args.h"

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

Value inserted_id(const db::result_set &r)
{
    return r.rows.empty() ? Value() : r.rows.front().front();
}

// A new customer from the editor's first values; the editor's write-back
// completes it. It is active at once, so that the choosers list it.
db::proc_result insert_customer(db::Connection &c, params &p)
{
    procedure_args a("insert_customer", p);
    const std::vector<Value> v = {
        a.text(0, "@name", 50),
        a.text(1, "@contact", 50),
        a.text(2, "@city", 50),
        a.integer(3, "@postal_code"),
        a.text(4, "@street", 50),
        a.text(5, "@phone", 50),
        a.text(6, "@fax", 50),
        a.text(7, "@mobile_phone", 50),
        a.text(8, "@email", 50),
        a.flag(9, "@enforce_payment"),
        a.integer(10, "@payment_type"),
        a.flag(11, "@black_listed"),
        a.text(12, "@bank_account_number", 30),
        a.text(13, "@vat_id", 15),
        a.integer(14, "@online_user_id"),
        a.integer(15, "@online_consignee_id"),
    };
    const db::result_set r = c.query(
        QStringLiteral("INSERT INTO customer (name, contact, city, postal_code, street, phone, fax, mobile_phone, email, "
                       "enforce_payment, payment_type, black_listed, bank_account_number, vat_id, online_user_id, "
                       "online_consignee_id, active, q47, zub, last_activity_date) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 0, 0, %1) RETURNING customer_id")
            .arg(server_now_sql(c)),
        v);
    a.set_out(16, inserted_id(r));
    return {};
}

// A new entry of one of a customer's address books; the three books take the
// same list, last_activity_date before online.
db::proc_result insert_address(db::Connection &c, params &p, const char *proc, const char *table, const char *key)
{
    procedure_args a(proc, p);
    const std::vector<Value> v = {
        a.integer(0, "@customer_id"),
        a.text(1, "@name", 50),
        a.text(2, "@contact", 50),
        a.text(3, "@city", 50),
        a.integer(4, "@postal_code"),
        a.text(5, "@street", 100),
        a.text(6, "@phone", 50),
        a.text(7, "@fax", 50),
        a.text(8, "@mobile_phone", 50),
        a.text(9, "@email", 50),
        a.moment(10, "@last_activity_date"),
        a.flag(11, "@online"),
    };
    const db::result_set r = c.query(QStringLiteral("INSERT INTO %1 (customer_id, name, contact, city, postal_code, street, phone, fax, "
                                                    "mobile_phone, email, last_activity_date, online, active) "
                                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1) RETURNING %2")
                                         .arg(QString::fromLatin1(table), QString::fromLatin1(key)),
                                     v);
    a.set_out(12, inserted_id(r));
    return {};
}

// A new telephone order of the acting user, under today's day until the
// dispatcher gives it a pickup day.
db::proc_result insert_phone_call(db::Connection &c, params &p)
{
    procedure_args a("insert_phone_call", p);
    const Value user = a.integer(0, "@inserted_by");
    const db::result_set r = c.query(QStringLiteral("INSERT INTO phone_call (inserted_by, calling_date, pickup_date, assigned, permament, "
                                                    "pickup_counted, online) VALUES (?, %1, %2, 0, 0, 0, 0) RETURNING phone_call_id")
                                         .arg(server_now_sql(c), server_today_sql(c)),
                                     {user});
    a.set_out(1, inserted_id(r));
    return {};
}

// The logged pickup (scan type 1) of a telephone order. Without @replace it
// is the list's bookkeeping of a day-and-sender group: the order is marked
// counted only while it is not (one statement, so of two workstations loading
// one period one wins), and only then its scan row is appended; the answer says
// whether it logged. With @replace it is the editor's save: the order's history
// is replaced by the one scan row and the order is marked counted.
db::proc_result count_phone_call_pickup(db::Connection &c, params &p)
{
    procedure_args a("count_phone_call_pickup", p);
    const int order = a.required_integer(0, "@phone_call_id");
    const Value pickup = a.integer(1, "@pickup_id");
    const Value courier = a.integer(2, "@courier_id");
    const Value depot = a.text(3, "@depot_group", 3);
    const Value when = a.moment(4, "@scan_date");
    const Value user = a.integer(5, "@user_id");
    const bool replace = a.flag(6, "@replace").to_int() == 1;
    if (when.is_null())
        a.refuse(QStringLiteral("A(z) count_phone_call_pickup 5. paramétereként meg kell adni a leolvasás idejét."));
    QDateTime minute = when.as_datetime();
    minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
    if (replace)
        c.execute(QStringLiteral("DELETE FROM package_history WHERE phone_call_id = ?"), {Value(order)});
    const db::exec_result marked =
        c.execute(replace ? QStringLiteral("UPDATE phone_call SET pickup_counted = 1 WHERE phone_call_id = ?")
                          : QStringLiteral("UPDATE phone_call SET pickup_counted = 1 WHERE phone_call_id = ? AND COALESCE(pickup_counted, 0) = 0"),
                  {Value(order)});
    const bool logged = marked.rows_affected > 0;
    if (logged)
        c.execute(QStringLiteral("INSERT INTO package_history (pickup_id, scan_type, scan_date, package_id, weight, shipment_packs, "
                                 "courier_id, depot_group, phone_call_id, exception_id, note, user_id) "
                                 "VALUES (?, 1, ?, NULL, NULL, NULL, ?, ?, ?, NULL, NULL, ?)"),
                  {pickup, Value(minute), courier, depot, Value(order), user});
    a.set_out(7, Value(logged ? 1 : 0));
    return {};
}

// A new open (not sealed) daily cost row of a subcontractor.
db::proc_result insert_subcontractor_cost(db::Connection &c, params &p)
{
    procedure_args a("insert_subcontractor_cost", p);
    const int subcontractor = a.required_integer(0, "@subcontractor_id");
    const Value day = a.day(1, "@cost_date");
    const Value area = a.integer(2, "@area_cost");
    const Value network = a.integer(3, "@network_cost");
    if (c.query(QStringLiteral("SELECT 1 FROM subcontractor WHERE subcontractor_id = ?"), {Value(subcontractor)}).rows.empty())
        a.refuse(QStringLiteral("Nincs %1 azonosítójú alvállalkozó.").arg(subcontractor));
    const db::result_set r = c.query(QStringLiteral("INSERT INTO subcontractor_cost (subcontractor_id, cost_date, area_cost, network_cost, sealed) "
                                                    "VALUES (?, ?, ?, ?, 0) RETURNING subcontractor_cost_id"),
                                     {Value(subcontractor), day, area, network});
    a.set_out(4, inserted_id(r));
    return {};
}

} // namespace

void register_party_procedures()
{
    db::register_procedure(QStringLiteral("insert_customer"), insert_customer);
    db::register_procedure(QStringLiteral("insert_consignee"), [](db::Connection &c, params &p) {
        return insert_address(c, p, "insert_consignee", "consignee", "consignee_id");
    });
    db::register_procedure(QStringLiteral("insert_shipper"), [](db::Connection &c, params &p) {
        return insert_address(c, p, "insert_shipper", "shipper", "shipper_id");
    });
    db::register_procedure(QStringLiteral("insert_third_party"), [](db::Connection &c, params &p) {
        return insert_address(c, p, "insert_third_party", "third_party", "third_party_id");
    });
    db::register_procedure(QStringLiteral("insert_phone_call"), insert_phone_call);
    db::register_procedure(QStringLiteral("count_phone_call_pickup"), count_phone_call_pickup);
    db::register_procedure(QStringLiteral("insert_subcontractor_cost"), insert_subcontractor_cost);
}

} // namespace server
