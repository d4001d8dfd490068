#include "server/procedures/register.h"

#include "adapters/list_tables.h"
#include "adapters/order_tables.h"
#include "db/procedures.h"
#include "server/waybill_number.h"

#include <QDateTime>
#include <algorithm>
#include <QStringList>
#include <optional>

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

[[noreturn]] void refuse(const QString &message)
{
    throw db::error(db::error::kind::refused, message);
}

const Value &arg(const params &p, size_t i)
{
    static const Value none;
    return i < p.size() ? p[i].value : none;
}

// A moment as the callers send it, and how far it reaches: a bare day covers the
// whole day, a time to the minute its minute, a time to the second its second.
struct moment {
    QDateTime at;
    qint64 reach_ms;
};

std::optional<QTime> parse_time(const QString &t)
{
    for (const char *f : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(f));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

// yyyy-mm-dd[ hh:mm[:ss]] and yyyy.mm.dd[ hh:mm[:ss]], or a date or date-time
// value; null or blank is no moment at all.
std::optional<moment> parse_moment(const Value &v, const char *proc, int position)
{
    constexpr qint64 day_ms = 24LL * 3600 * 1000;
    switch (v.type()) {
    case Value::kind::null: return std::nullopt;
    case Value::kind::date: return moment{QDateTime(v.as_date(), QTime(0, 0)), day_ms};
    case Value::kind::datetime: return moment{v.as_datetime(), 1000};
    case Value::kind::text: {
        const QString t = v.as_text().trimmed();
        if (t.isEmpty())
            return std::nullopt;
        QString day = t.left(10);
        day.replace(u'.', u'-');
        const QDate d = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
        QString rest = t.mid(10).trimmed();
        if (rest.startsWith(u'T'))
            rest = rest.mid(1);
        if (d.isValid() && rest.isEmpty())
            return moment{QDateTime(d, QTime(0, 0)), day_ms};
        if (d.isValid() && (t.size() > 10 && (t[10] == u' ' || t[10] == u'T')))
            if (auto time = parse_time(rest))
                return moment{QDateTime(d, *time), rest.count(u':') == 1 ? 60000 : 1000};
        break;
    }
    default: break;
    }
    refuse(QStringLiteral("A(z) %1 %2. paramétere nem dátum: \"%3\". Elfogadott formák: éééé-hh-nn, éééé-hh-nn óó:pp:mm, éééé.hh.nn.")
               .arg(QString::fromLatin1(proc))
               .arg(position)
               .arg(v.to_text()));
}

struct period {
    std::optional<QDateTime> from;
    std::optional<QDateTime> until;  // exclusive
};

period period_of(const params &p, size_t first, const char *proc)
{
    period out;
    if (auto m = parse_moment(arg(p, first), proc, int(first) + 1))
        out.from = m->at;
    if (auto m = parse_moment(arg(p, first + 1), proc, int(first) + 2))
        out.until = m->at.addMSecs(m->reach_ms);
    return out;
}

// One required day: its start and the start of the next.
period day_of(const Value &v, const char *proc, int position, bool today_when_missing)
{
    auto m = parse_moment(v, proc, position);
    if (!m) {
        if (!today_when_missing)
            refuse(QStringLiteral("A(z) %1 %2. paramétereként meg kell adni a napot.").arg(QString::fromLatin1(proc)).arg(position));
        m = moment{QDateTime(QDate::currentDate(), QTime(0, 0)), 0};
    }
    const QDateTime start(m->at.date(), QTime(0, 0));
    return {start, start.addDays(1)};
}

// "col >= ? AND col < ?" for the bounds that are given; empty when none is.
QString range(const QString &column, const period &p, std::vector<Value> &bound)
{
    QStringList parts;
    if (p.from) {
        parts << column + QStringLiteral(" >= ?");
        bound.emplace_back(*p.from);
    }
    if (p.until) {
        parts << column + QStringLiteral(" < ?");
        bound.emplace_back(*p.until);
    }
    return parts.join(QStringLiteral(" AND "));
}

int courier_of(const Value &v, const char *proc, int position)
{
    bool ok = false;
    qint64 id = 0;
    switch (v.type()) {
    case Value::kind::integer: id = v.as_int(); ok = true; break;
    case Value::kind::decimal:
        ok = v.as_decimal().rounded(0) == v.as_decimal();
        id = ok ? v.as_decimal().to_int64() : 0;
        break;
    case Value::kind::text: id = v.as_text().trimmed().toLongLong(&ok); break;
    default: break;
    }
    if (v.is_null())
        refuse(QStringLiteral("A(z) %1 %2. paramétereként meg kell adni a futárt.").arg(QString::fromLatin1(proc)).arg(position));
    if (!ok || id < INT32_MIN || id > INT32_MAX)
        refuse(QStringLiteral("A(z) %1 %2. paramétere nem futárazonosító: \"%3\".")
                   .arg(QString::fromLatin1(proc))
                   .arg(position)
                   .arg(v.to_text()));
    return static_cast<int>(id);
}

std::optional<QString> text_of(const Value &v)
{
    if (v.is_null())
        return std::nullopt;
    const QString t = v.to_text().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

bool flag_of(const Value &v)
{
    return v.type() == Value::kind::text || v.type() == Value::kind::boolean || v.type() == Value::kind::integer ||
                   v.type() == Value::kind::decimal
               ? v.to_bool()
               : false;
}

QString names(const adapters::table_def &t, const QString &prefix = {})
{
    QStringList out;
    for (const auto &c : t.columns)
        out << prefix + QString::fromUtf8(c.name);
    return out.join(QStringLiteral(", "));
}

const QString not_deleted = QStringLiteral("COALESCE(deleted_record, 0) = 0");

// Orderings that come out the same on both backends: nulls first, and texts by
// their characters' codes whatever the PostgreSQL database's collation is.
QString nulls_first(const QString &expr)
{
    return QStringLiteral("CASE WHEN %1 IS NULL THEN 0 ELSE 1 END, %1").arg(expr);
}

QString by_code(db::Connection &c, const QString &expr)
{
    return c.kind() == db::backend::postgres ? expr + QStringLiteral(" COLLATE \"C\"") : expr;
}

db::proc_result rows(db::Connection &c, const QString &sql, const std::vector<Value> &bound)
{
    return db::list_rows(c, sql, bound);
}

// The shipment lists select from the view, so the three return the same columns:
// all of them, or those a narrow list names ("a, b, c", each a column of the
// view; the key pickup_id always comes). `own`: the procedure's own columns,
// which it always gives and which a narrow list may name as well.
QString shipment_columns(const Value &narrow, const char *proc, const QStringList &own = {})
{
    const auto wanted = text_of(narrow);
    if (!wanted)
        return names(adapters::pickups3);
    QStringList out{QStringLiteral("pickup_id")};
    for (const QString &part : wanted->split(u',')) {
        const QString name = part.trimmed();
        if (own.contains(name, Qt::CaseInsensitive))
            continue;
        const int c = adapters::pickups3.column_index(name.toUtf8().constData());
        if (c < 0)
            refuse(QStringLiteral("A(z) %1 oszloplistájában ismeretlen oszlop: \"%2\".").arg(QString::fromLatin1(proc), name));
        const QString known = QString::fromUtf8(adapters::pickups3.columns[static_cast<size_t>(c)].name);
        if (!out.contains(known, Qt::CaseInsensitive))
            out << known;
    }
    return out.join(QStringLiteral(", "));
}

QString shipments_select(const Value &narrow = {}, const char *proc = "")
{
    return QStringLiteral("SELECT ") + shipment_columns(narrow, proc) + QStringLiteral(" FROM pickups");
}

// Shipments whose pickup day falls in the period; with a depot group only those
// that group handles; with the active flag only those not deleted.
db::proc_result get_pickups(db::Connection &c, params &p)
{
    std::vector<Value> bound;
    QStringList where;
    const period per = period_of(p, 0, "get_pickups");
    // SQLite: where the period's shipments lie close together by key (as they
    // do, being registered day by day), they are read in key order along the
    // table between the period's first and last key, rather than looked up one
    // by one from the date index; the period still decides which rows come.
    bool by_key = false;
    if (c.kind() == db::backend::sqlite && (per.from || per.until)) {
        std::vector<Value> in_period;
        const QString r = range(QStringLiteral("pickup_date"), per, in_period);
        const db::result_set keys =
            c.query(QStringLiteral("SELECT MIN(pickup_id), MAX(pickup_id), COUNT(*) FROM pickup WHERE ") + r, in_period);
        const std::vector<Value> &k = keys.rows.front();
        const std::int64_t count = k[2].to_int(0);
        if (count > 0 && k[1].to_int(0) - k[0].to_int(0) < 2 * count) {
            where << QStringLiteral("pickup_id >= ? AND pickup_id <= ?");
            bound.push_back(k[0]);
            bound.push_back(k[1]);
            // The unary plus keeps SQLite from the date index for these bounds.
            where << range(QStringLiteral("+pickup_date"), per, bound);
            by_key = true;
        }
    }
    if (!by_key)
        if (const QString r = range(QStringLiteral("pickup_date"), per, bound); !r.isEmpty())
            where << r;
    if (auto depot = text_of(arg(p, 2))) {
        where << QStringLiteral("UPPER(TRIM(depot_group)) = UPPER(?)");
        bound.emplace_back(*depot);
    }
    if (flag_of(arg(p, 3)))
        where << not_deleted;
    QString sql = shipments_select(arg(p, 4), "get_pickups");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Otherwise the period comes through the index on pickup_date; rows that
    // this procedure hands back itself are put in the order of their key here,
    // so that the server sorts no wide rows (and spills none to disk).
    db::proc_result out = rows(c, sql, bound);
    auto &all = out.rows.rows;
    const size_t key = static_cast<size_t>(out.rows.column_index(QStringLiteral("pickup_id")));
    std::sort(all.begin(), all.end(), [key](const std::vector<Value> &a, const std::vector<Value> &b) {
        return a[key].to_int(0) < b[key].to_int(0);
    });
    return out;
}

// The shipment of one waybill number, unless it is deleted.
db::proc_result get_pickup(db::Connection &c, params &p)
{
    const auto number = text_of(arg(p, 0));
    return rows(c, shipments_select(arg(p, 1), "get_pickup") + QStringLiteral(" WHERE tracking_number = ? AND ") + not_deleted,
                {number ? Value(split_waybill(*number).number) : Value()});
}

// Delivered shipments (a receiver given, or finally returned) whose receipt, or
// for a final return without receipt its last exception, falls in the period.
db::proc_result get_delivered_pickups(db::Connection &c, params &p)
{
    const period per = period_of(p, 0, "get_delivered_pickups");
    std::vector<Value> bound;
    QStringList where;
    where << QStringLiteral("(TRIM(receiver) <> '' OR delivery_final_return = 1)");
    const QString received = range(QStringLiteral("receiver_date"), per, bound);
    const QString returned = range(QStringLiteral("exception_last"), per, bound);
    if (!received.isEmpty())
        where << QStringLiteral("((%1) OR (receiver_date IS NULL AND delivery_final_return = 1 AND %2))").arg(received, returned);
    if (auto depot = text_of(arg(p, 2))) {
        where << QStringLiteral("UPPER(TRIM(depot_group)) = UPPER(?)");
        bound.emplace_back(*depot);
    }
    if (flag_of(arg(p, 3)))
        where << not_deleted;
    return rows(c, shipments_select(arg(p, 4), "get_delivered_pickups") + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")) +
                       QStringLiteral(" ORDER BY ") + nulls_first(QStringLiteral("COALESCE(receiver_date, exception_last)")) +
                       QStringLiteral(", pickup_id"),
                bound);
}

// A courier's day: the shipments handed over to the courier for delivery that day
// (felvetel 0) and those the courier is to pick up that day and that have not
// arrived at the depot yet (felvetel 1); deleted shipments are left out.
// A narrow list (the third parameter) gets felvetel and the columns it names;
// no index gives the order of the union, so it sorts those narrow rows.
db::proc_result get_delivery(db::Connection &c, params &p)
{
    const period day = day_of(arg(p, 0), "get_delivery", 1, true);
    const int courier = courier_of(arg(p, 1), "get_delivery", 2);
    QString cols = shipment_columns(arg(p, 2), "get_delivery", {QStringLiteral("felvetel")});
    // the order's column comes whatever a narrow list names
    if (!cols.split(QStringLiteral(", ")).contains(QStringLiteral("tracking_number"), Qt::CaseInsensitive))
        cols += QStringLiteral(", tracking_number");
    std::vector<Value> bound{Value(courier)};
    const QString handed = range(QStringLiteral("prepared_for_delivery"), day, bound);
    bound.emplace_back(courier);
    const QString picked = range(QStringLiteral("pickup_date"), day, bound);
    const QString sql = QStringLiteral("SELECT * FROM ("
                                       "SELECT 0 AS felvetel, %1 FROM pickups WHERE prepared_for_delivery_courier_id = ? AND %2 AND %4 "
                                       "UNION ALL "
                                       "SELECT 1 AS felvetel, %1 FROM pickups WHERE pickup_courier_id = ? AND %3 AND arrival_scan IS NULL AND %4"
                                       ") stops ORDER BY %5, felvetel")
                            .arg(cols, handed, picked, not_deleted, by_code(c, QStringLiteral("tracking_number")));
    return rows(c, sql, bound);
}

// The shipments on the courier's printed delivery list of the day, in the list's order.
db::proc_result get_dispatches(db::Connection &c, params &p)
{
    const int courier = courier_of(arg(p, 0), "get_dispatches", 1);
    const period day = day_of(arg(p, 1), "get_dispatches", 2, false);
    std::vector<Value> bound{Value(courier)};
    const QString in_day = range(QStringLiteral("dispatch_date"), day, bound);
    return rows(c,
                QStringLiteral("SELECT p.pickup_id, p.tracking_number, cn.name AS name, cn.city AS city, p.receiver, p.receiver_date, "
                               "p.return_shipment_tracking_number, p.return_shipment_packs, p.delivery_replacement_receiver, "
                               "p.delivery_replacement_receiver_date, p.delivery_replacement_shipment, p.delivery_live_return, "
                               "p.delivery_final_return "
                               "FROM (SELECT pickup_id, MIN(dispatch_id) AS first_id FROM dispatch WHERE courier_id = ? AND %1 "
                               "GROUP BY pickup_id) d "
                               "JOIN pickup p ON p.pickup_id = d.pickup_id "
                               "LEFT JOIN consignee cn ON cn.consignee_id = p.consignee_id "
                               "ORDER BY d.first_id")
                    .arg(in_day),
                bound);
}

// Exceptions whose time falls in the period, with the courier's name.
db::proc_result get_exceptions(db::Connection &c, params &p)
{
    std::vector<Value> bound;
    const QString r = range(QStringLiteral("e.exception_date"), period_of(p, 0, "get_exceptions"), bound);
    return rows(c,
                QStringLiteral("SELECT %1, e.exception_date AS edate, co.name AS courier_name, p.tracking_number, ec.description, "
                               "ec.VV, ec.EV FROM exception e "
                               "LEFT JOIN courier co ON co.courier_id = e.courier_id "
                               "LEFT JOIN pickup p ON p.pickup_id = e.pickup_id "
                               "LEFT JOIN exception_code ec ON ec.exception_code = e.exception_code%2 "
                               "ORDER BY %3, e.exception_id")
                    .arg(names(adapters::exception, QStringLiteral("e.")), r.isEmpty() ? QString() : QStringLiteral(" WHERE ") + r,
                         nulls_first(QStringLiteral("e.exception_date"))),
                bound);
}

// Telephone orders whose pickup day (or, without one, the day of the call) falls
// in the period; the active ones are those not yet given to a courier.
db::proc_result get_phone_calls(db::Connection &c, params &p)
{
    const period per = period_of(p, 0, "get_phone_calls");
    std::vector<Value> bound;
    QStringList where;
    const QString on_pickup_day = range(QStringLiteral("pc.pickup_date"), per, bound);
    const QString on_call_day = range(QStringLiteral("pc.calling_date"), per, bound);
    if (!on_pickup_day.isEmpty())
        where << QStringLiteral("((%1) OR (pc.pickup_date IS NULL AND %2))").arg(on_pickup_day, on_call_day);
    if (flag_of(arg(p, 2)))
        where << QStringLiteral("pc.courier_id IS NULL");
    return rows(c,
                QStringLiteral("SELECT %1, c.name AS customer_name, c.postal_code AS customer_postal_code, c.city AS customer_city, "
                               "c.street AS customer_street, c.phone AS customer_phone, c.mobile_phone AS customer_mobile_phone, "
                               "sh.name AS shipper_name, sh.postal_code AS shipper_postal_code, sh.city AS shipper_city, "
                               "sh.street AS shipper_street, sh.phone AS shipper_phone, sh.mobile_phone AS shipper_mobile_phone, "
                               "pc.courier_id AS pickup_courier_id, co.name AS pickup_courier_name, "
                               "cab.name AS courier_assigned_by_user_name, ab.name AS assigned_by_user_name, p.delivery_pickup_request "
                               "FROM phone_call pc "
                               "LEFT JOIN customer c ON c.customer_id = pc.customer_id "
                               "LEFT JOIN shipper sh ON sh.shipper_id = pc.shipper_id "
                               "LEFT JOIN courier co ON co.courier_id = pc.courier_id "
                               "LEFT JOIN [user] cab ON cab.user_id = pc.courier_assigned_by "
                               "LEFT JOIN [user] ab ON ab.user_id = pc.assigned_by "
                               "LEFT JOIN pickup p ON p.tracking_number = pc.tracking_number%2 "
                               "ORDER BY pc.phone_call_id")
                    .arg(names(adapters::phone_call, QStringLiteral("pc.")),
                         where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))),
                bound);
}

db::proc_result get_backup_log(db::Connection &c, params &)
{
    return rows(c, QStringLiteral("SELECT id, backup_date, file_name, note FROM backup_log ORDER BY backup_date DESC, id DESC"), {});
}

// Per courier, the shipments handed over for delivery on the day and how they ended.
db::proc_result get_daily_operation_delivery_report(db::Connection &c, params &p)
{
    const period day = day_of(arg(p, 0), "get_daily_operation_delivery_report", 1, true);
    std::vector<Value> bound;
    const QString in_day = range(QStringLiteral("p.prepared_for_delivery"), day, bound);
    return rows(c,
                QStringLiteral("SELECT co.courier_id, co.name AS courier_name, co.depot_group, COUNT(*) AS handed_over, "
                               "SUM(CASE WHEN TRIM(p.receiver) <> '' THEN 1 ELSE 0 END) AS delivered, "
                               "SUM(CASE WHEN p.delivery_live_return = 1 THEN 1 ELSE 0 END) AS live_returns, "
                               "SUM(CASE WHEN p.delivery_final_return = 1 THEN 1 ELSE 0 END) AS final_returns "
                               "FROM pickup p JOIN courier co ON co.courier_id = p.prepared_for_delivery_courier_id "
                               "WHERE %1 AND COALESCE(p.deleted_record, 0) = 0 "
                               "GROUP BY co.courier_id, co.name, co.depot_group ORDER BY %2, co.courier_id")
                    .arg(in_day, by_code(c, QStringLiteral("COALESCE(co.name, '')"))),
                bound);
}

} // namespace

void register_list_procedures()
{
    db::register_procedure(QStringLiteral("get_exceptions"), get_exceptions, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_phone_calls"), get_phone_calls, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_pickups"), get_pickups, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_pickup"), get_pickup, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_delivered_pickups"), get_delivered_pickups, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_delivery"), get_delivery, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_backup_log"), get_backup_log, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_dispatches"), get_dispatches, db::procedure_access::reads);
    db::register_procedure(QStringLiteral("get_daily_operation_delivery_report"), get_daily_operation_delivery_report, db::procedure_access::reads);
}

} // namespace server
