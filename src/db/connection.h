#pragma once

#include "db/connection_string.h"
#include "db/error.h"
#include "db/result.h"

#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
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

    // Transactions nest: only the outermost begin and commit reach the server; a
    // rollback at any depth rolls the whole transaction back, and the outer commit
    // then fails.
    void begin();
    void commit();
    void rollback();
    bool in_transaction() const { return depth_ > 0; }
    // Told once how the transaction that is open now ends at its outermost level:
    // true when it committed, false when it rolled back (also a failed or doomed
    // commit). Work done inside it, such as a cursor's saved rows, counts only then.
    // Returns an id for forget_transaction_end; nothing is registered outside a transaction.
    int on_transaction_end(std::function<void(bool committed)> told);
    void forget_transaction_end(int id);

    // Runs the server procedure registered under name ("dbo." is dropped, case
    // ignored), in one transaction (unless it was registered to run its own),
    // with in and out parameters by position.
    proc_result call_procedure(const QString &name, std::vector<proc_param> &params);

    // Locks rows for the rest of the transaction where the backend can
    // ("FOR UPDATE" on PostgreSQL; SQLite's write transaction already holds the file).
    QString for_update() const { return kind() == backend::postgres ? QStringLiteral(" FOR UPDATE") : QString(); }
    // Whether the connection still answers.
    virtual bool alive() = 0;
    // What the title may show: server and database, never the string.
    virtual QString describe() const = 0;

protected:
    virtual void begin_raw() = 0;
    virtual void commit_raw() = 0;
    virtual void rollback_raw() = 0;

private:
    void roll_back_and_tell();
    void transaction_ended(bool committed);

    int depth_ = 0;
    bool doomed_ = false;
    std::vector<std::pair<int, std::function<void(bool)>>> end_listeners_;
    int next_end_listener_ = 1;
};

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
