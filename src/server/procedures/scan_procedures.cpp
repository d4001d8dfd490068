#include "db/procedures.h"
#include "server/procedures/procedure_args.h"

#include <algorithm>

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

int parcel_or_first(const procedure_args &a, int number)
{
    if (number < 0)
        a.refuse(QStringLiteral("A(z) %1 eljárás: a csomag sorszáma nem lehet negatív (%2).").arg(QString::fromLatin1(a.procedure())).arg(number));
    return number == 0 ? 1 : number;
}

// The ten parameters that arrival_scan3 and record_arrival share, in their order.
struct arrival_values {
    procedure_args::waybill w;
    Value arrived, weight, packs, x, y, z, dweight, depot, type;

    explicit arrival_values(const procedure_args &a)
        : w(a.tracking_number(0)), arrived(a.moment(1, "@arrival_date")), weight(a.decimal(2, "@weight", 10, 3)),
          packs(a.integer(3, "@packs")), x(a.integer(4, "@dimension_x")), y(a.integer(5, "@dimension_y")),
          z(a.integer(6, "@dimension_z")), dweight(a.decimal(7, "@dweight", 10, 3)), depot(a.text(8, "@depot_group", 3)),
          type(a.integer(9, "@shipment_type_id"))
    {
        if (w.empty())
            a.refuse(QStringLiteral("A fuvarlevélszám nem lehet üres."));
        if (!depot.is_null())
            depot = depot.as_text().trimmed().isEmpty() ? Value() : Value(depot.as_text().trimmed());
    }
};

// The arrival of a parcel at the depot, by waybill number. A number the office
// has not recorded yet gets a shipment row of its own, which keeps the scan for
// the new-package entry. The first arrival's time stays; the measured values are
// those of this scan (a following arrival_package_scan3 sums the parcels).
db::proc_result arrival_scan3(db::Connection &c, params &p)
{
    procedure_args a("arrival_scan3", p);
    const arrival_values v(a);
    const auto &[w, arrived, weight, packs, x, y, z, dweight, depot, type] = v;
    const int id = shipment_for_scan(c, w.number);
    c.execute(QStringLiteral("UPDATE pickup SET arrival_scan = COALESCE(arrival_scan, ?), shipment_weight_measured = ?, "
                             "shipment_weight_measured_count = ?, dimension_x = ?, dimension_y = ?, dimension_z = ?, "
                             "shipment_dweight_measured = ?, depot_group = COALESCE(depot_group, ?), "
                             "shipment_type_id = COALESCE(?, shipment_type_id), "
                             "shipment_packs = COALESCE(shipment_packs, ?) WHERE pickup_id = ?"),
              {arrived, weight, packs, x, y, z, dweight, depot, type, packs, Value(id)});
    const int own = shipment_packs_of(c, id);
    ensure_packages(c, id, std::max(own, 1));
    c.execute(QStringLiteral("UPDATE package SET last_scan_type = 3, last_scan_date = %1 WHERE pickup_id = ?").arg(server_now_sql(c)),
              {Value(id)});
    // A shipment of one parcel: the parcel is the one weighed.
    if (own <= 1 && (packs.is_null() || packs.as_int() <= 1))
        c.execute(QStringLiteral("UPDATE package SET weight = ?, dweight = ?, dimension_x = ?, dimension_y = ?, dimension_z = ? "
                                 "WHERE pickup_id = ? AND number = 1"),
                  {weight, dweight, x, y, z, Value(id)});
    return {};
}

// The arrival of one numbered parcel: its measures and last scan, then the
// shipment's measured weight and count from all of its weighed parcels.
db::proc_result arrival_package_scan3(db::Connection &c, params &p)
{
    procedure_args a("arrival_package_scan3", p);
    const int pickup_id = a.required_integer(0, "@pickup_id");
    const int number = a.required_integer(1, "@number");
    const Value weight = a.decimal(2, "@weight", 10, 3);
    const Value x = a.integer(3, "@dimension_x");
    const Value y = a.integer(4, "@dimension_y");
    const Value z = a.integer(5, "@dimension_z");
    const Value dweight = a.decimal(6, "@dweight", 10, 3);
    const Value last = a.integer(7, "@last_scan_type");
    if (number < 1)
        a.refuse(QStringLiteral("A(z) arrival_package_scan3 eljárás: a csomag sorszáma legalább 1 (most %1).").arg(number));
    if (!lock_shipment(c, pickup_id))
        a.refuse(QStringLiteral("Nincs %1 azonosítójú küldemény.").arg(pickup_id));
    ensure_packages(c, pickup_id, std::max(number, shipment_packs_of(c, pickup_id)));
    c.execute(QStringLiteral("UPDATE package SET weight = ?, dimension_x = ?, dimension_y = ?, dimension_z = ?, dweight = ?, "
                             "last_scan_type = ?, last_scan_date = %1 WHERE pickup_id = ? AND number = ?")
                  .arg(server_now_sql(c)),
              {weight, x, y, z, dweight, last, Value(pickup_id), Value(number)});
    c.execute(QStringLiteral("UPDATE pickup SET "
                             "shipment_weight_measured = (SELECT SUM(weight) FROM package WHERE pickup_id = ?), "
                             "shipment_weight_measured_count = (SELECT COUNT(weight) FROM package WHERE pickup_id = ?), "
                             "shipment_dweight_measured = (SELECT SUM(dweight) FROM package WHERE pickup_id = ?) "
                             "WHERE pickup_id = ?"),
              {Value(pickup_id), Value(pickup_id), Value(pickup_id), Value(pickup_id)});
    return {};
}

// A statement text that names the server's time, built once per backend: the
// scans are the station's most frequent calls.
class timed_text {
public:
    explicit timed_text(const char *text) : text_(text) {}
    const QString &of(const db::Connection &c)
    {
        QString &built = built_[c.kind() == db::backend::postgres ? 1 : 0];
        if (built.isEmpty())
            built = QString::fromUtf8(text_).arg(server_now_sql(c));
        return built;
    }

private:
    const char *text_;
    QString built_[2];
};

// A whole arrival scan of the depot station in one transaction: the lookup of
// the scanned identifier (a parcel suffix names the parcel), the arrival and
// measures on the shipment and its parcels, the pallet type, and the event
// "arrival saved" (29). All or nothing; a shipment whose delivery has been
// written back is refused with nothing stored. The result row tells the
// station how to go on (see docs/server-procedures.md).
db::proc_result record_arrival(db::Connection &c, params &p)
{
    procedure_args a("record_arrival", p);
    const arrival_values v(a);
    const auto &[w, arrived, weight, packs, x, y, z, dweight, depot, type] = v;
    const Value pallet_arg = a.integer(10, "@pallet_type");
    const Value user = a.integer(11, "@user_id");
    if (arrived.is_null())
        a.refuse(QStringLiteral("A(z) record_arrival eljárás @arrival_date paraméterét meg kell adni."));
    // The pallet type belongs to pallet shipments only.
    const Value pallet = !type.is_null() && type.as_int() == 3 ? pallet_arg : Value();
    const int parcel = w.parcel;
    const Value first_of(std::max(parcel, 1));

    // One read finds the shipment and says what the scan meets: the parcel rows
    // that exist of those the scan needs, and the parcel's last scan. On
    // PostgreSQL the row is locked by a statement of its own first: the
    // sub-selects of a locking read keep the snapshot taken before the lock was
    // granted, and would tell two stations scanning one parcel at once that
    // each was the first. SQLite's write transaction holds the file already.
    const bool pg = c.kind() == db::backend::postgres;
    static const auto lookup_sql = [](bool postgres) {
        return QStringLiteral("SELECT p.pickup_id, p.receiver, p.arrival_scan, p.shipment_packs, p.invoice_header_id, "
                              "p.delivery_email_notification, p.delivery_sms_notification, "
                              "(SELECT k.last_scan_type FROM package k WHERE k.pickup_id = p.pickup_id AND k.number = ?), "
                              "(SELECT COUNT(*) FROM package k WHERE k.pickup_id = p.pickup_id AND k.number >= 1 "
                              "AND k.number <= %1(COALESCE(p.shipment_packs, ?), ?, 1)) "
                              "FROM pickup p WHERE p.tracking_number = ?")
            .arg(postgres ? QStringLiteral("GREATEST") : QStringLiteral("max"));
    };
    // Built once: a scan is the station's most frequent call.
    static const QString lookup_texts[] = {lookup_sql(false), lookup_sql(true)};
    static const QString lock_text = QStringLiteral("SELECT pickup_id FROM pickup WHERE tracking_number = ? FOR UPDATE");
    const QString &lookup = lookup_texts[pg ? 1 : 0];
    const std::vector<Value> lookup_params = {first_of, packs, first_of, Value(w.number)};
    const auto locked_lookup = [&] {
        if (pg && c.query(lock_text, {Value(w.number)}).rows.empty())
            return db::result_set{};
        return c.query(lookup, lookup_params);
    };
    db::result_set found = locked_lookup();
    bool unexpected = false;
    if (found.rows.empty()) {
        // A number the office has not recorded: a row of its own keeps the scan
        // for the new-package entry. Of two stations scanning it at once the
        // unique index lets one insert, and the other reads that row.
        const db::result_set made = c.query(QStringLiteral("INSERT INTO pickup (tracking_number, deleted_record) VALUES (?, 0) "
                                                           "ON CONFLICT (tracking_number) DO NOTHING RETURNING pickup_id"),
                                            {Value(w.number)});
        if (!made.rows.empty()) {
            unexpected = true;
            found.rows.push_back({made.scalar(), {}, {}, {}, {}, {}, {}, {}, Value(0)});
        } else {
            found = locked_lookup();
            if (found.rows.empty())
                throw db::error(db::error::kind::general, QStringLiteral("A(z) %1 fuvarlevélszámú küldemény nem hozható létre.").arg(w.number));
        }
    }
    const std::vector<Value> &row = found.rows.front();
    const Value id = row[0];
    auto outcome = [&](int code, const Value &history, bool already, bool extra) {
        static const std::vector<db::result_column> columns = [] {
            std::vector<db::result_column> out;
            for (const char *name : {"outcome", "pickup_id", "parcel", "history_id", "already_arrived", "extra_parcel",
                                     "invoice_header_id", "delivery_email_notification", "delivery_sms_notification"})
                out.push_back({QString::fromLatin1(name), core::type::I});
            return out;
        }();
        db::result_set r;
        r.columns = columns;
        auto flag = [](const Value &v) { return Value(!v.is_null() && v.to_bool() ? 1 : 0); };
        r.rows.push_back({Value(code), id, Value(parcel), history, Value(already ? 1 : 0), Value(extra ? 1 : 0),
                          Value(row[4].is_null() ? 0 : row[4].to_int()), flag(row[5]), flag(row[6])});
        return db::proc_result{std::move(r), {}};
    };
    if (!row[1].is_null() && !row[1].to_text().trimmed().isEmpty())
        return outcome(2, Value(), !row[2].is_null(), false);

    const std::int64_t own = row[3].is_null() ? (packs.is_null() ? 0 : packs.as_int()) : row[3].to_int();
    const int needed = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>({own, parcel, 1}), 10000));
    if (row[8].to_int() < needed)
        ensure_packages(c, static_cast<int>(id.to_int()), needed, true);
    static timed_text weighed_one("UPDATE package SET last_scan_type = 3, last_scan_date = %1, "
                                  "pallet_type = COALESCE(?, pallet_type), "
                                  "weight = CASE WHEN number = 1 THEN ? ELSE weight END, "
                                  "dweight = CASE WHEN number = 1 THEN ? ELSE dweight END, "
                                  "dimension_x = CASE WHEN number = 1 THEN ? ELSE dimension_x END, "
                                  "dimension_y = CASE WHEN number = 1 THEN ? ELSE dimension_y END, "
                                  "dimension_z = CASE WHEN number = 1 THEN ? ELSE dimension_z END WHERE pickup_id = ?");
    static timed_text all_arrived("UPDATE package SET last_scan_type = 3, last_scan_date = %1, pallet_type = COALESCE(?, pallet_type) "
                                  "WHERE pickup_id = ?");
    static timed_text parcel_arrived("UPDATE package SET weight = ?, dimension_x = ?, dimension_y = ?, dimension_z = ?, dweight = ?, "
                                     "last_scan_type = 3, last_scan_date = %1, pallet_type = COALESCE(?, pallet_type) "
                                     "WHERE pickup_id = ? AND number = ?");
    static const QString whole_pickup = QStringLiteral(
        "UPDATE pickup SET arrival_scan = COALESCE(arrival_scan, ?), shipment_weight_measured = ?, "
        "shipment_weight_measured_count = ?, dimension_x = ?, dimension_y = ?, dimension_z = ?, "
        "shipment_dweight_measured = ?, depot_group = COALESCE(depot_group, ?), shipment_type_id = COALESCE(?, shipment_type_id), "
        "shipment_packs = COALESCE(shipment_packs, ?) WHERE pickup_id = ?");
    // The shipment's measures over its parcels with this parcel's new values, so
    // that the sums hold whether the parcel's update comes before (SQLite) or
    // beside it in one statement (PostgreSQL).
    static const QString parcel_pickup = QStringLiteral(
        "UPDATE pickup SET arrival_scan = COALESCE(arrival_scan, ?), dimension_x = ?, dimension_y = ?, dimension_z = ?, "
        "depot_group = COALESCE(depot_group, ?), shipment_type_id = COALESCE(?, shipment_type_id), "
        "shipment_packs = COALESCE(shipment_packs, ?), "
        "shipment_weight_measured = (SELECT SUM(CASE WHEN number = ? THEN ? ELSE weight END) FROM package WHERE pickup_id = ?), "
        "shipment_weight_measured_count = (SELECT COUNT(CASE WHEN number = ? THEN ? ELSE weight END) FROM package WHERE pickup_id = ?), "
        "shipment_dweight_measured = (SELECT SUM(CASE WHEN number = ? THEN ? ELSE dweight END) FROM package WHERE pickup_id = ?) "
        "WHERE pickup_id = ?");
    static const QString event_sql = QStringLiteral("INSERT INTO package_history (pickup_id, scan_type, scan_date, user_id) VALUES (?, 29, ?, ?)");
    const QDateTime &at = arrived.as_datetime();
    const Value minute(core::wall_clock(at.date(), QTime(at.time().hour(), at.time().minute())));

    struct write {
        const QString &sql;
        std::vector<Value> params;
    };
    std::vector<write> writes;
    int form = 0;   // which texts, for the combined statement of PostgreSQL
    bool already = false;
    bool extra = false;
    if (parcel == 0) {
        already = !row[2].is_null();
        writes.push_back({whole_pickup, {arrived, weight, packs, x, y, z, dweight, depot, type, packs, id}});
        // The whole shipment arrived; a shipment of one parcel: the parcel is the one weighed.
        if (own <= 1 && (packs.is_null() || packs.as_int() <= 1)) {
            writes.push_back({weighed_one.of(c), {pallet, weight, dweight, x, y, z, id}});
        } else {
            writes.push_back({all_arrived.of(c), {pallet, id}});
            form = 1;
        }
    } else {
        // One parcel arrived: its measures, then the shipment's from all of its weighed parcels.
        already = !row[7].is_null() && row[7].to_int() == 3;
        extra = !row[3].is_null() && parcel > row[3].to_int();
        const Value n(parcel);
        writes.push_back({parcel_arrived.of(c), {weight, x, y, z, dweight, pallet, id, n}});
        writes.push_back({parcel_pickup, {arrived, x, y, z, depot, type, packs, n, weight, id, n, weight, id, n, dweight, id, id}});
        form = 2;
    }
    Value history;
    if (pg) {
        // The writes and the event in one statement: one round trip instead of three.
        static QString combined[3];
        QString &sql = combined[form];
        if (sql.isEmpty())
            sql = QStringLiteral("WITH first_write AS (%1 RETURNING 1), second_write AS (%2 RETURNING 1) %3 RETURNING id")
                      .arg(writes[0].sql, writes[1].sql, event_sql);
        std::vector<Value> all = writes[0].params;
        all.insert(all.end(), writes[1].params.begin(), writes[1].params.end());
        all.insert(all.end(), {id, minute, user});
        history = c.query(sql, all).scalar();
    } else {
        for (const write &w : writes)
            c.execute(w.sql, w.params);
        // SQLite hands the new key over without RETURNING, which costs it a fifth of the scan.
        history = c.execute(event_sql, {id, minute, user}).new_id;
    }
    return outcome(unexpected ? 1 : 0, history, already, extra);
}

// A parcel leaves for another depot: the target depot, the day, the start mark
// and the server's time of the scan, on the parcel and on its shipment.
db::proc_result depot_out_package_scan(db::Connection &c, params &p)
{
    procedure_args a("depot_out_package_scan", p);
    const int pickup_id = a.required_integer(0, "@pickup_id");
    const int number = parcel_or_first(a, a.required_integer(1, "@number"));
    Value depot = a.text(2, "@depot_move_depot_group", 3);
    const Value day = a.moment(3, "@date");
    depot = depot.is_null() || depot.as_text().trimmed().isEmpty() ? Value() : Value(depot.as_text().trimmed());
    if (depot.is_null())
        a.refuse(QStringLiteral("A(z) depot_out_package_scan eljárás: meg kell adni a cél depót."));
    if (!lock_shipment(c, pickup_id))
        a.refuse(QStringLiteral("Nincs %1 azonosítójú küldemény.").arg(pickup_id));
    ensure_packages(c, pickup_id, std::max(number, shipment_packs_of(c, pickup_id)));
    const QString set = QStringLiteral("SET depot_move_depot_group = ?, depot_move_date = ?, depot_move_start = 1, depot_move_start_date = %1 ")
                            .arg(server_now_sql(c));
    c.execute(QStringLiteral("UPDATE package ") + set + QStringLiteral("WHERE pickup_id = ? AND number = ?"),
              {depot, day, Value(pickup_id), Value(number)});
    c.execute(QStringLiteral("UPDATE pickup ") + set + QStringLiteral("WHERE pickup_id = ?"), {depot, day, Value(pickup_id)});
    return {};
}

// A stock check of a parcel, named by its identifier (a bare waybill number is
// its first parcel): the day and the courier on the parcel, the courier's depot
// beside them, and the day on the shipment.
db::proc_result warehouse_check(db::Connection &c, params &p)
{
    procedure_args a("warehouse_check", p);
    const auto w = a.tracking_number(0);
    const Value courier = a.integer(1, "@courier");
    const Value day = a.moment(2, "@date");
    if (w.empty())
        a.refuse(QStringLiteral("A fuvarlevélszám nem lehet üres."));
    const int id = shipment_for_scan(c, w.number);
    const int number = std::max(w.parcel, 1);
    ensure_packages(c, id, std::max(number, shipment_packs_of(c, id)));
    c.execute(QStringLiteral("UPDATE package SET warehouse_check = ?, warehouse_courier = ?, "
                             "warehouse_depot = (SELECT TRIM(depot_group) FROM courier WHERE courier_id = ?) "
                             "WHERE pickup_id = ? AND number = ?"),
              {day, courier, courier, Value(id), Value(number)});
    c.execute(QStringLiteral("UPDATE pickup SET warehouse_check = ? WHERE pickup_id = ?"), {day, Value(id)});
    return {};
}

// A parcel handed over to a delivery courier for a day: the hand-over on the
// parcel (with the courier's depot, which the deviation lists compare with the
// shipment's), and with @update_shipment 1 on the shipment too, by which the
// delivery list selects it.
db::proc_result delivery_package_scan(db::Connection &c, params &p)
{
    procedure_args a("delivery_package_scan", p);
    const auto w = a.tracking_number(0);
    const Value courier = a.integer(1, "@courier_id");
    const Value day = a.moment(2, "@date");
    const Value by = a.integer(3, "@prepared_by");
    const Value number_arg = a.integer(4, "@number");
    Value depot = a.text(5, "@depot_group", 3);
    const Value update = a.flag(6, "@update_shipment");
    if (w.empty())
        a.refuse(QStringLiteral("A fuvarlevélszám nem lehet üres."));
    depot = depot.is_null() || depot.as_text().trimmed().isEmpty() ? Value() : Value(depot.as_text().trimmed());
    int number = number_arg.is_null() ? std::max(w.parcel, 1) : parcel_or_first(a, static_cast<int>(number_arg.as_int()));
    const int id = shipment_for_scan(c, w.number);
    ensure_packages(c, id, std::max(number, shipment_packs_of(c, id)));
    c.execute(QStringLiteral("UPDATE package SET prepared_for_delivery = ?, prepared_for_delivery_courier_id = ?, prepared_by = ?, "
                             "depot_move_depot_group = ? WHERE pickup_id = ? AND number = ?"),
              {day, courier, by, depot, Value(id), Value(number)});
    // A shipment without a depot group (a number the office has not recorded,
    // whose row this scan made) takes the courier's, as a recorded one has its own.
    if (!update.is_null() && update.as_int() == 1)
        c.execute(QStringLiteral("UPDATE pickup SET prepared_for_delivery = ?, prepared_for_delivery_courier_id = ?, prepared_by = ?, "
                                 "depot_group = COALESCE(depot_group, ?) WHERE pickup_id = ?"),
                  {day, courier, by, depot, Value(id)});
    return {};
}

} // namespace

void register_scan_procedures()
{
    db::register_procedure(QStringLiteral("arrival_scan3"), arrival_scan3);
    db::register_procedure(QStringLiteral("arrival_package_scan3"), arrival_package_scan3);
    db::register_procedure(QStringLiteral("record_arrival"), record_arrival);
    db::register_procedure(QStringLiteral("depot_out_package_scan"), depot_out_package_scan);
    db::register_procedure(QStringLiteral("warehouse_check"), warehouse_check);
    db::register_procedure(QStringLiteral("delivery_package_scan"), delivery_package_scan);
}

} // namespace server
