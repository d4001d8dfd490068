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

void Connection::begin_savepoint()
{
    if (depth_ == 0) {
        begin();
        return;
    }
    execute_script(QStringLiteral("SAVEPOINT pakro_unit_%1").arg(savepoints_.size() + 1));
    ++depth_;
    savepoints_.push_back({depth_});
}

// The savepoint at the current depth ends: released, or rolled back to when
// asked or when a step inside it failed. False when its work was taken back.
bool Connection::end_savepoint(bool commit)
{
    const savepoint sp = savepoints_.back();
    savepoints_.pop_back();
    --depth_;
    const QString name = QStringLiteral("pakro_unit_%1").arg(savepoints_.size() + 1);
    const bool keep = commit && !sp.doomed;
    try {
        if (!keep)
            execute_script(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        execute_script(QStringLiteral("RELEASE SAVEPOINT ") + name);
    } catch (...) {
        // The transaction around it cannot be trusted any more.
        doomed_ = true;
        throw;
    }
    return keep;
}

void Connection::commit()
{
    if (depth_ == 0)
        throw error(error::kind::general, QStringLiteral("Nincs nyitott tranzakció."));
    if (!savepoints_.empty() && savepoints_.back().depth == depth_) {
        if (!end_savepoint(true))
            throw error(error::kind::general, QStringLiteral("A tranzakciót egy belső hiba miatt visszavontuk."));
        return;
    }
    if (--depth_ > 0)
        return;
    if (doomed_) {
        doomed_ = false;
        roll_back_and_tell();
        throw error(error::kind::general, QStringLiteral("A tranzakciót egy belső hiba miatt visszavontuk."));
    }
    try {
        if (reading_)
            commit_read_raw();
        else
            commit_raw();
    } catch (...) {
        try {
            roll_back_and_tell();
        } catch (...) {
        }
        throw;
    }
    transaction_ended(true);
}

void Connection::rollback()
{
    if (depth_ == 0)
        return;
    if (!savepoints_.empty() && savepoints_.back().depth == depth_) {
        end_savepoint(false);
        return;
    }
    if (--depth_ > 0) {
        // An inner step failed: the whole business step fails with it, at the
        // outer end (or at the end of the savepoint it lies in).
        if (!savepoints_.empty())
            savepoints_.back().doomed = true;
        else
            doomed_ = true;
        return;
    }
    doomed_ = false;
    savepoints_.clear();
    roll_back_and_tell();
}

void Connection::roll_back_and_tell()
{
    // The listeners hear of the rollback also when the server's rollback fails.
    try {
        rollback_raw();
    } catch (...) {
        transaction_ended(false);
        throw;
    }
    transaction_ended(false);
}

int Connection::on_transaction_end(std::function<void(bool committed)> told)
{
    if (depth_ == 0)
        return 0;
    end_listeners_.emplace_back(next_end_listener_, std::move(told));
    return next_end_listener_++;
}

void Connection::forget_transaction_end(int id)
{
    std::erase_if(end_listeners_, [id](const auto &l) { return l.first == id; });
}

void Connection::transaction_ended(bool committed)
{
    // A listener may start the next transaction and register again.
    auto listeners = std::move(end_listeners_);
    end_listeners_.clear();
    for (auto &l : listeners)
        l.second(committed);
}

proc_result Connection::call_procedure(const QString &name, std::vector<proc_param> &params)
{
    const registered_procedure *p = find_registered(name);
    if (!p)
        throw error(error::kind::not_found, QStringLiteral("Ismeretlen tárolt eljárás: %1").arg(name));
    if (p->transaction == procedure_transaction::own)
        return p->fn(*this, params);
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
