/*
 * Reads and checks the positional arguments of a server procedure and holds the SQL helpers that
 * the procedures share. The typed readers go through typed(), which conforms the raw value to a
 * field type and turns a misfit into a refusal naming the procedure and the parameter. The helpers
 * below find, lock or create a shipment row and fill in its package rows, with the SQL adapted to
 * PostgreSQL or SQLite where the two differ. A scan typically gets its shipment's key first and
 * then calls ensure_packages, so that its later updates find rows to change.
 */
#include "server/procedures/procedure_args.h"

#include "server/waybill_number.h"

#include <algorithm>

namespace server {

using core::Value;
namespace type = core::type;

// An argument the caller left off reads as null, the same as one passed as null. The result is a
// reference into the caller's vector, so it must not be held across set_out(), which may resize
// that vector.
const Value &procedure_args::raw(size_t i) const
{
    static const Value none;
    return i < p_.size() ? p_[i].value : none;
}

// The kind "refused" marks a call rejected for its input, unlike the "general" kind that
// shipment_for_scan throws.
void procedure_args::refuse(const QString &message) const
{
    throw db::error(db::error::kind::refused, message);
}

// The catch branch needs no return because refuse() always throws.
Value procedure_args::typed(size_t i, const char *name, const core::field_type &t) const
{
    try {
        return core::conform(raw(i), t);
    } catch (const core::value_error &e) {
        refuse(QStringLiteral("A(z) %1 eljárás %2 paramétere: %3").arg(QString::fromLatin1(proc_), QString::fromLatin1(name), e.message()));
    }
}

Value procedure_args::integer(size_t i, const char *name) const
{
    return typed(i, name, type::I);
}

int procedure_args::required_integer(size_t i, const char *name) const
{
    const Value v = integer(i, name);
    if (v.is_null())
        refuse(QStringLiteral("A(z) %1 eljárás %2 paraméterét meg kell adni.").arg(QString::fromLatin1(proc_), QString::fromLatin1(name)));
    return static_cast<int>(v.as_int());
}

Value procedure_args::decimal(size_t i, const char *name, int precision, int scale) const
{
    return typed(i, name, type::N(precision, scale));
}

Value procedure_args::text(size_t i, const char *name, int length) const
{
    return typed(i, name, type::V(length));
}

// The value is conformed as a logical one first, then handed on as the integer 1 or 0, so callers
// can bind it directly or compare it with 1.
Value procedure_args::flag(size_t i, const char *name) const
{
    const Value v = typed(i, name, type::L);
    return v.is_null() ? v : Value(v.as_bool() ? 1 : 0);
}

Value procedure_args::moment(size_t i, const char *name) const
{
    return typed(i, name, type::T);
}

Value procedure_args::day(size_t i, const char *name) const
{
    return typed(i, name, type::D);
}

procedure_args::waybill procedure_args::tracking_number(size_t i, const char *name) const
{
    const Value v = text(i, name, 32);
    // A missing number is no error here; callers that need one test empty() and refuse by
    // themselves.
    if (v.is_null())
        return {};
    const waybill_number split = split_waybill(v.as_text());
    waybill w{split.number, split.parcel};
    // The two length limits are separate: a number of 20 characters with the suffix "_12" is 23
    // long and passes both, while 21 characters without a suffix pass the 32 above and are refused
    // here.
    if (w.number.size() > tracking_number_width)
        refuse(QStringLiteral("A fuvarlevélszám legfeljebb %1 karakter lehet (most %2): %3")
                   .arg(tracking_number_width)
                   .arg(w.number.size())
                   .arg(w.number));
    return w;
}

// The vector grows when the caller passed no slot for the output: insert_customer reads arguments
// 0 to 15 and stores the new key at 16.
void procedure_args::set_out(size_t i, Value v)
{
    if (i >= p_.size())
        p_.resize(i + 1);
    p_[i].value = std::move(v);
}

QString server_now_sql(const db::Connection &c)
{
    // The result is spliced into statements through QString::arg, which replaces only % followed
    // by a digit, so format codes such as %Y survive. %f gives the seconds with their fraction.
    return c.kind() == db::backend::postgres ? QStringLiteral("server_local_now()")
                                             : QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
}

QString server_today_sql(const db::Connection &c)
{
    // The cast to DATE drops the time of day and the cast back gives midnight; SQLite writes the
    // zeros straight into the text.
    return c.kind() == db::backend::postgres ? QStringLiteral("CAST(CAST(server_local_now() AS DATE) AS TIMESTAMP)")
                                             : QStringLiteral("strftime('%Y-%m-%d 00:00:00', 'now', 'localtime')");
}

std::optional<int> shipment_by_number(db::Connection &c, const QString &number)
{
    const db::result_set r = c.query(QStringLiteral("SELECT pickup_id FROM pickup WHERE tracking_number = ?") + c.for_update(), {Value(number)});
    if (r.rows.empty())
        return std::nullopt;
    return static_cast<int>(r.rows.front().front().to_int());
}

// Callers take this lock before they count or add package rows, so the shipment does not change
// under them.
bool lock_shipment(db::Connection &c, int pickup_id)
{
    return !c.query(QStringLiteral("SELECT pickup_id FROM pickup WHERE pickup_id = ?") + c.for_update(), {Value(pickup_id)}).rows.empty();
}

int shipment_for_scan(db::Connection &c, const QString &number)
{
    if (auto id = shipment_by_number(c, number))
        return *id;
    // Two stations scanning the same unknown parcel at once make one row: the
    // unique index on the number decides, and the loser reads the winner's row.
    c.execute(QStringLiteral("INSERT INTO pickup (tracking_number, deleted_record) VALUES (?, 0) ON CONFLICT (tracking_number) DO NOTHING"),
              {Value(number)});
    // An insert that met a conflict yields no key, so the number is looked up again; this also
    // locks the row, whichever station made it.
    if (auto id = shipment_by_number(c, number))
        return *id;
    throw db::error(db::error::kind::general, QStringLiteral("A(z) %1 fuvarlevélszámú küldemény nem hozható létre.").arg(number));
}

// Existing package rows stay as they are. With n = 3 and parcels 1 and 2 present, the count gives
// 2, the insert offers 1, 2 and 3, and only 3 is stored.
void ensure_packages(db::Connection &c, int pickup_id, int n, bool known_missing)
{
    n = std::min(n, 10000);
    // The recursive list starts with 1 whatever its bound, so without this return n = 0 would
    // still create parcel 1.
    if (n < 1)
        return;
    // Most scans meet parcels that exist: one count on the unique index spares
    // the insert, which would fire the stamp trigger for every candidate row.
    if (!known_missing
        && c.query(QStringLiteral("SELECT COUNT(*) FROM package WHERE pickup_id = ? AND number >= 1 AND number <= ?"),
                   {Value(pickup_id), Value(n)})
                   .scalar()
                   .to_int()
            >= n)
        return;
    // "WHERE true" keeps SQLite from reading ON CONFLICT as a join's ON. The
    // insert stamps the rows itself: SQLite's stamp trigger would write each
    // new row a second time.
    c.execute(QStringLiteral("WITH RECURSIVE parcel(number) AS (SELECT 1 UNION ALL SELECT number + 1 FROM parcel WHERE number < ?) "
                             "INSERT INTO package (pickup_id, number, active, insert_date) "
                             "SELECT CAST(? AS INTEGER), number, 1, %1 FROM parcel WHERE true "
                             "ON CONFLICT (pickup_id, number) DO NOTHING")
                  .arg(server_now_sql(c)),
              {Value(n), Value(pickup_id)});
}

int shipment_packs_of(db::Connection &c, int pickup_id)
{
    const db::result_set r = c.query(QStringLiteral("SELECT shipment_packs FROM pickup WHERE pickup_id = ?"), {Value(pickup_id)});
    // A missing shipment and a negative count both give 0, which callers can pass to std::max
    // beside a parcel number without a special case.
    return r.rows.empty() ? 0 : static_cast<int>(std::max<std::int64_t>(0, r.rows.front().front().to_int()));
}

} // namespace server
