#pragma once

#include "core/cell_sink.h"
#include "db/connection_string.h"
#include "db/error.h"
#include "db/result.h"

#include <QString>
#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace db {

struct proc_param {
    Value value;
    bool out = false;   // an out parameter: the procedure writes value back
    proc_param(Value v = {}, bool is_out = false) : value(std::move(v)), out(is_out) {}
};

struct proc_result {
    result_set rows;    // a list procedure's result set, empty for the others
    Value return_value; // the procedure's RETURN value, null when it has none
};

// One server connection. SQL text uses "?" markers; values are always bound,
// money as exact decimals. Every method throws db::error with the server's message.
class Connection {
public:
    virtual ~Connection() = default;

    virtual backend kind() const = 0;
    virtual exec_result execute(const QString &sql, const std::vector<Value> &params = {}) = 0;
    virtual result_set query(const QString &sql, const std::vector<Value> &params = {}) = 0;
    // Several statements without parameters, run as they stand (schema scripts).
    virtual void execute_script(const QString &sql) = 0;
    // Streams rows to a callback instead of holding them all twice (cursor fills).
    virtual void query_each(const QString &sql, const std::vector<Value> &params,
                            const std::function<void(std::vector<Value> &&)> &row) = 0;
    // Gives the result's cells to a sink as the C API reads them, without a
    // Value per cell (a cursor's column store); by default through query().
    virtual void query_into(const QString &sql, const std::vector<Value> &params, core::cell_sink &into);

    // Transactions nest: only the outermost begin and commit reach the server; a
    // rollback at any depth rolls the whole transaction back, and the outer commit
    // then fails.
    void begin();
    void commit();
    void rollback();
    bool in_transaction() const { return depth_ > 0; }
    // A unit inside the open transaction that stands or falls alone (an import
    // line in a chunk of lines): a rollback inside it, at any depth, takes back
    // its work only, and its own commit then fails; the transaction around it
    // goes on. Ended by commit() or rollback() like a nested begin(). Outside a
    // transaction it is a plain begin().
    void begin_savepoint();
    // An outermost transaction that only reads (see begin_read_raw); statements
    // nested in it take part in it as in any other.
    void begin_read();
    // Told once how the transaction that is open now ends at its outermost level:
    // true when it committed, false when it rolled back (also a failed or doomed
    // commit). Work done inside it, such as a cursor's saved rows, counts only then.
    // Returns an id for forget_transaction_end; nothing is registered outside a transaction.
    int on_transaction_end(std::function<void(bool committed)> told);
    void forget_transaction_end(int id);

    // Runs the server procedure registered under name ("dbo." is dropped, case
    // ignored), in one transaction (unless it was registered to run its own),
    // with in and out parameters by position. A procedure registered as reading
    // only runs in a read transaction.
    proc_result call_procedure(const QString &name, std::vector<proc_param> &params);
    // The same for a list procedure whose rows go to a sink: what the procedure
    // returns as its result set (whether through list_rows or built) reaches
    // `rows_into`, and the result's rows stay empty.
    proc_result call_procedure(const QString &name, std::vector<proc_param> &params, core::cell_sink &rows_into);
    // Where the running list procedure's rows go, once (list_rows takes it); none
    // when its caller wants a result set.
    core::cell_sink *take_list_sink() { return std::exchange(list_sink_, nullptr); }

    // Inside a transaction that may write (not a read transaction): what it reads
    // may be its own uncommitted rows.
    bool in_write_transaction() const { return depth_ > 0 && !reading_; }

    // What a layer above keeps for this connection alone (a cache of its
    // reads), under a key of its own; it goes with the connection, or when the
    // connection is made to another database.
    std::shared_ptr<void> &kept(const void *key) { return kept_[key]; }
    void forget_kept() { kept_.clear(); }

    // Locks rows for the rest of the transaction where the backend can
    // ("FOR UPDATE" on PostgreSQL; SQLite's write transaction already holds the file).
    QString for_update() const { return kind() == backend::postgres ? QStringLiteral(" FOR UPDATE") : QString(); }
    // A number that moves whenever the server signals the channel to this
    // connection (PostgreSQL's LISTEN and NOTIFY) and whenever the connection
    // is made again; a cache of this connection's reads may trust itself while
    // it stays. None where the backend has no such signals, inside a
    // transaction, and at the first ask of a channel (which starts listening).
    virtual std::optional<std::uint64_t> notice_mark(const QString &channel) { return std::nullopt; }
    // Whether the connection still answers.
    virtual bool alive() = 0;
    // What the title may show: server and database, never the string.
    virtual QString describe() const = 0;

protected:
    virtual void begin_raw() = 0;
    virtual void commit_raw() = 0;
    virtual void rollback_raw() = 0;
    // A transaction that only reads; by default a whole one. commit_read_raw
    // ends it, rollback_raw ends it after a failure.
    virtual void begin_read_raw() { begin_raw(); }
    virtual void commit_read_raw() { commit_raw(); }

private:
    proc_result call_with(const QString &name, std::vector<proc_param> &params, core::cell_sink *rows_into);
    void roll_back_and_tell();
    void transaction_ended(bool committed);

    // The open savepoints, innermost last: the depth each opened at, and whether
    // a step inside it rolled back.
    struct savepoint {
        int depth;
        bool doomed = false;
    };
    std::vector<savepoint> savepoints_;
    bool end_savepoint(bool commit);
    int depth_ = 0;
    core::cell_sink *list_sink_ = nullptr;
    bool doomed_ = false;
    bool reading_ = false;   // the outermost transaction is a read transaction
    std::map<const void *, std::shared_ptr<void>> kept_;
    std::vector<std::pair<int, std::function<void(bool)>>> end_listeners_;
    int next_end_listener_ = 1;
};

// Gives a result set's columns and cells to a sink.
void give_rows(const result_set &r, core::cell_sink &into);

// Before binding, on both backends: a text value holding a NUL is refused
// (db::error of kind refused) with the column it was meant for, where the
// statement says, else the parameter's place.
void refuse_nul_text(const QString &sql, const std::vector<Value> &params);

// Opens a connection by its string; throws db::error when it cannot.
std::unique_ptr<Connection> open(const connection_string &cs);

// Runs f in a transaction: commits when it returns, rolls back when it throws.
template <typename F>
auto in_transaction(Connection &c, F &&f) -> decltype(f())
{
    c.begin();
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            c.commit();
        } else {
            auto r = f();
            c.commit();
            return r;
        }
    } catch (...) {
        if (c.in_transaction())
            c.rollback();
        throw;
    }
}

} // namespace db
