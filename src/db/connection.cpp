/*
 * Holds what a connection does alike on both backends: nested transactions and savepoints, the
 * listeners told of a transaction's end, procedure calls and the choice of backend. depth_ counts
 * the open levels, and only a move between 0 and 1 reaches the raw begin, commit and rollback. A
 * rollback further in dooms the nearest savepoint, or the whole transaction when there is none,
 * and the commit at that level then takes the work back and throws. call_with runs a registered
 * procedure on top of this and steers its rows to a result set or a sink.
 */
#include "db/connection.h"

#include "db/dialect.h"
#include "db/postgres_connection.h"
#include "db/procedures.h"
#include "db/sqlite_connection.h"

namespace db {

void refuse_nul_text(const QString &sql, const std::vector<Value> &params)
{
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].type() != Value::kind::text || !params[i].as_text().contains(QChar(0)))
            continue;
        const QString column = marker_column(sql, static_cast<int>(i));
        // Places are counted from 1 for the reader: index 0 without a known column gives "1.
        // paraméter".
        const QString field = column.isEmpty() ? QStringLiteral("%1. paraméter").arg(i + 1) : column + QStringLiteral(" mező");
        throw error(error::kind::refused, nul_text_message(field), sql);
    }
}

void Connection::begin()
{
    // Only the outermost level resets the flags; a nested begin must keep a doomed mark set before
    // it.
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
    // The number follows the count of open savepoints: the first is pakro_unit_1, one inside it
    // pakro_unit_2. end_savepoint gets the same name by counting after its pop.
    execute_script(QStringLiteral("SAVEPOINT pakro_unit_%1").arg(savepoints_.size() + 1));
    ++depth_;
    savepoints_.push_back({depth_});
}

// The savepoint at the current depth ends: released, or rolled back to when
// asked or when a step inside it failed. False when its work was taken back.
bool Connection::end_savepoint(bool commit)
{
    const savepoint sp = savepoints_.back();
    // Taken off before the SQL runs, so the level counts as ended even when a statement throws.
    savepoints_.pop_back();
    --depth_;
    const QString name = QStringLiteral("pakro_unit_%1").arg(savepoints_.size() + 1);
    const bool keep = commit && !sp.doomed;
    try {
        if (!keep)
            execute_script(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        // ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE is needed in
        // both cases.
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
    // The depth tells a savepoint's own commit from that of a begin nested in it. With a
    // transaction at 1, a savepoint at 2 and a begin at 3, a rollback at 3 dooms the savepoint,
    // the commit at 2 throws, and the transaction at 1 goes on.
    if (!savepoints_.empty() && savepoints_.back().depth == depth_) {
        if (!end_savepoint(true))
            throw error(error::kind::general, QStringLiteral("A tranzakciót egy belső hiba miatt visszavontuk."));
        return;
    }
    // Once at 0 the depth stays there even when the commit fails, so the handler in in_transaction
    // does not roll back a second time.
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
        // A failure of this rollback is swallowed, so that the caller gets the commit's own error.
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
    // Ids start at 1, so the 0 given here matches no listener when it is handed to
    // forget_transaction_end.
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
    return call_with(name, params, nullptr);
}

proc_result Connection::call_procedure(const QString &name, std::vector<proc_param> &params, core::cell_sink &rows_into)
{
    return call_with(name, params, &rows_into);
}

proc_result Connection::call_with(const QString &name, std::vector<proc_param> &params, core::cell_sink *rows_into)
{
    // Each call sees only its own caller's sink, never an outer procedure's.
    struct sink_scope {
        Connection &c;
        core::cell_sink *before;
        ~sink_scope() { c.list_sink_ = before; }
    } scope{*this, std::exchange(list_sink_, rows_into)};
    auto run = [&]() -> proc_result {
        const registered_procedure *p = find_registered(name);
        if (!p)
            throw error(error::kind::not_found, QStringLiteral("Ismeretlen tárolt eljárás: %1").arg(name));
        if (p->transaction == procedure_transaction::own)
            return p->fn(*this, params);
        const bool reads = p->access == procedure_access::reads;
        if (!reads && depth_ > 0 && reading_)
            throw error(error::kind::refused, QStringLiteral("A(z) %1 eljárás ír, egy csak olvasó eljárásból nem hívható.").arg(name));
        // A reading procedure called inside an open transaction joins it; only at depth 0 does it
        // get a read transaction of its own.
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
    };
    proc_result r = run();
    // The procedure built its rows itself rather than through list_rows.
    if (rows_into && list_sink_ == rows_into) {
        // The sink is still set because the procedure did not call take_list_sink, which empties
        // it; rows already streamed are thus not sent twice.
        list_sink_ = nullptr;
        give_rows(r.rows, *rows_into);
        r.rows = {};
    }
    return r;
}

void give_rows(const result_set &r, core::cell_sink &into)
{
    std::vector<QString> names;
    names.reserve(r.columns.size());
    for (const auto &c : r.columns)
        names.push_back(c.name);
    // The columns go first, also for a result without rows; then come each row's cells by index,
    // closed by end_row.
    into.columns(names);
    for (const auto &row : r.rows) {
        for (size_t c = 0; c < row.size(); ++c)
            into.value(static_cast<int>(c), Value(row[c]));
        into.end_row();
    }
}

void Connection::query_into(const QString &sql, const std::vector<Value> &params, core::cell_sink &into)
{
    // The whole result is read first, so a failing query throws before the sink gets anything.
    give_rows(query(sql, params), into);
}

std::unique_ptr<Connection> open(const connection_string &cs)
{
    const auto p = cs.provider();
    if (!p)
        throw error(error::kind::connection,
                    QStringLiteral("Ismeretlen adatbázis-kiszolgáló: \"%1\"").arg(cs.value(QStringLiteral("Provider"))));
    if (*p == backend::sqlite)
        return std::make_unique<sqlite_connection>(cs);
    // Every provider other than SQLite ends here, so a further backend needs its own branch above.
    return std::make_unique<postgres_connection>(cs);
}

} // namespace db
