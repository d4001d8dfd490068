#include "db/procedures.h"
#include "server/procedures/procedure_args.h"
#include "server/procedures/register.h"

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

// How long a claim of a run that never ended (a workstation that went down
// during its upload) keeps other runs away from the parcel.
QString stale_claim_sql(const db::Connection &c)
{
    return c.kind() == db::backend::postgres ? QStringLiteral("server_local_now() - INTERVAL '10 minutes'")
                                             : QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-10 minutes')");
}

// A run takes a staged parcel before it posts it: the parcel must still be as
// the run's list loaded it (pending, or with the upload_date it was listed
// with), and no other run may hold a claim younger than ten minutes. The test
// and the claim are one statement, so two workstations never both win.
// @claimed is 1 when the run holds the parcel now, else 0.
db::proc_result dpd_parcel_claim(db::Connection &c, params &p)
{
    procedure_args a("dpd_parcel_claim", p);
    const Value id(a.required_integer(0, "@id"));
    const Value token = a.text(1, "@token", 40);
    if (token.is_null() || token.as_text().trimmed().isEmpty())
        a.refuse(QStringLiteral("A(z) dbo.dpd_parcel_claim eljárás @token paramétere nem lehet üres."));
    const Value user = a.integer(2, "@user_id");
    const Value listed_upload_date = a.moment(3, "@upload_date");
    const QString as_listed = listed_upload_date.is_null() ? QStringLiteral("p.upload_date IS NULL")
                                                           : QStringLiteral("p.upload_date = ?");
    std::vector<Value> values = {token, user, id};
    if (!listed_upload_date.is_null())
        values.push_back(listed_upload_date);
    const long long n =
        c.execute(QStringLiteral("INSERT INTO dpd_parcel_claim (id, token, claimed_by, claimed_at) "
                                 "SELECT p.id, CAST(? AS VARCHAR(40)), CAST(? AS INTEGER), %1 FROM dpd_parcel p "
                                 "WHERE p.id = ? AND %2 "
                                 "ON CONFLICT (id) DO UPDATE SET token = excluded.token, claimed_by = excluded.claimed_by, "
                                 "claimed_at = excluded.claimed_at "
                                 "WHERE dpd_parcel_claim.token = excluded.token OR dpd_parcel_claim.claimed_at < %3")
                      .arg(server_now_sql(c), as_listed, stale_claim_sql(c)),
                  values)
            .rows_affected;
    a.set_out(4, Value(n > 0 ? 1 : 0));
    return {};
}

// The end of a run: every claim it holds goes. Returns the number released.
db::proc_result dpd_parcel_release(db::Connection &c, params &p)
{
    procedure_args a("dpd_parcel_release", p);
    const Value token = a.text(0, "@token", 40);
    if (token.is_null())
        return {.rows = {}, .return_value = Value(0)};
    const long long n = c.execute(QStringLiteral("DELETE FROM dpd_parcel_claim WHERE token = ?"), {token}).rows_affected;
    return {.rows = {}, .return_value = Value(n)};
}

// The first moment that the DPD form's archive lists: the server's today and
// the 30 days before it, counted in calendar days, from 00:00 of the first.
db::proc_result dpd_parcel_archive_start(db::Connection &c, params &p)
{
    procedure_args a("dpd_parcel_archive_start", p);
    const QString sql = c.kind() == db::backend::postgres
                            ? QStringLiteral("SELECT CAST(CAST(server_local_now() AS DATE) - 30 AS TIMESTAMP)")
                            : QStringLiteral("SELECT strftime('%Y-%m-%d 00:00:00', 'now', 'localtime', '-30 days')");
    const Value v = c.query(sql).scalar();
    if (v.type() == Value::kind::datetime) {
        a.set_out(0, v);
    } else if (const auto moment = core::parse_datetime(v.to_text())) {
        a.set_out(0, Value(*moment));
    } else {
        a.refuse(QStringLiteral("A kiszolgáló dátuma nem olvasható: %1").arg(v.to_text()));
    }
    return {};
}

} // namespace

void register_dpd_procedures()
{
    db::register_procedure(QStringLiteral("dpd_parcel_claim"), dpd_parcel_claim);
    db::register_procedure(QStringLiteral("dpd_parcel_release"), dpd_parcel_release);
    db::register_procedure(QStringLiteral("dpd_parcel_archive_start"), dpd_parcel_archive_start);
}

} // namespace server
