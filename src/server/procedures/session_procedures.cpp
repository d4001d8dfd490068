#include "server/procedures/session_procedures.h"

#include "db/procedures.h"

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

// One row per login. The logout closes the newest open session of the same
// workstation and user; a logout that finds none (its login was not recorded,
// or the row was deleted meanwhile) is recorded as a closed session of its own.
db::proc_result login_to(db::Connection &c, params &p)
{
    if (p.size() != 6)
        throw db::error(db::error::kind::refused,
                        QStringLiteral("A(z) dbo.LoginTo eljárás 6 paramétert vár, %1 érkezett.").arg(p.size()));
    const Value &workstation = p[0].value;
    const Value &version = p[1].value;
    const Value &user = p[2].value;
    const Value &level = p[3].value;
    const Value when = p[4].value.is_null() ? Value(core::now()) : p[4].value;
    const bool active = !p[5].value.is_null() && p[5].value.to_bool();
    if (active) {
        c.execute(QStringLiteral("INSERT INTO login_to (gep_nev, verzio, alk_kod, alk_jog, datum, aktiv) VALUES (?, ?, ?, ?, ?, 1)"),
                  {workstation, version, user, level, when});
        return {};
    }
    const db::exec_result closed = c.execute(
        QStringLiteral("UPDATE login_to SET aktiv = 0, logout_datum = ? WHERE login_to_id = "
                       "(SELECT MAX(login_to_id) FROM login_to WHERE gep_nev = ? AND alk_kod = ? AND aktiv = 1)"),
        {when, workstation, user});
    if (closed.rows_affected == 0)
        c.execute(QStringLiteral("INSERT INTO login_to (gep_nev, verzio, alk_kod, alk_jog, datum, aktiv, logout_datum) "
                                 "VALUES (?, ?, ?, ?, ?, 0, ?)"),
                  {workstation, version, user, level, when, when});
    return {};
}

} // namespace

void register_session_procedures()
{
    db::register_procedure(QStringLiteral("LoginTo"), login_to);
}

} // namespace server
