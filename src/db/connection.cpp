#include "db/connection.h"

#include "db/postgres_connection.h"
#include "db/procedures.h"
#include "db/sqlite_connection.h"

namespace db {

void Connection::begin()
{
    if (depth_ == 0) {
        begin_raw();
        doomed_ = false;
        reading_ = false;
    }
    ++depth_;
}

void Connection::begin_read()
{
    if (depth_ == 0) {
        begin_read_raw();
        doomed_ = false;
        reading_ = true;
    }
    ++depth_;
}

void Connection::commit()
{
    if (depth_ == 0)
        throw error(error::kind::general, QStringLiteral("Nincs nyitott tranzakció."));
    if (--depth_ > 0)
        return;
    if (doomed_) {
        doomed_ = false;
        rollback_raw();
        throw error(error::kind::general, QStringLiteral("A tranzakciót egy belső hiba miatt visszavontuk."));
    }
    try {
        if (reading_)
            commit_read_raw();
        else
            commit_raw();
    } catch (...) {
        try {
            rollback_raw();
        } catch (...) {
        }
        throw;
    }
}

void Connection::rollback()
{
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        // An inner step failed: the whole business step fails with it, at the outer end.
        doomed_ = true;
        return;
    }
    doomed_ = false;
    rollback_raw();
}

proc_result Connection::call_procedure(const QString &name, std::vector<proc_param> &params)
{
    const registered_procedure *p = find_procedure(name);
    if (!p)
        throw error(error::kind::not_found, QStringLiteral("Ismeretlen tárolt eljárás: %1").arg(name));
    const bool reads = p->access == procedure_access::reads;
    if (!reads && depth_ > 0 && reading_)
        throw error(error::kind::refused, QStringLiteral("A(z) %1 eljárás ír, egy csak olvasó eljárásból nem hívható.").arg(name));
    if (!reads || depth_ > 0)
        return db::in_transaction(*this, [&] { return p->fn(*this, params); });
    begin_read();
    try {
        proc_result r = p->fn(*this, params);
        commit();
        return r;
    } catch (...) {
        if (in_transaction())
            rollback();
        throw;
    }
}

std::unique_ptr<Connection> open(const connection_string &cs)
{
    const auto p = cs.provider();
    if (!p)
        throw error(error::kind::connection,
                    QStringLiteral("Ismeretlen adatbázis-kiszolgáló: \"%1\"").arg(cs.value(QStringLiteral("Provider"))));
    if (*p == backend::sqlite)
        return std::make_unique<sqlite_connection>(cs);
    return std::make_unique<postgres_connection>(cs);
}

} // namespace db
