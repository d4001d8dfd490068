/*
 * Each statement passes one hook before it goes to the wrapped connection, so a hook that throws
 * keeps that statement from the test database. Transaction control, kind, alive and describe go
 * straight through without the hook.
 */
#pragma once

#include "db/connection.h"

#include <functional>

namespace test {

// A workstation's connection, passed through to the test database, with a hook
// that runs just before a statement reaches the server and may refuse it (throw).
class interposed_connection : public db::Connection {
public:
    explicit interposed_connection(db::Connection &inner) : inner_(inner) {}

    std::function<void(const QString &sql)> before_statement;

    db::backend kind() const override { return inner_.kind(); }
    db::exec_result execute(const QString &sql, const std::vector<core::Value> &params) override
    {
        interpose(sql);
        return inner_.execute(sql, params);
    }
    db::result_set query(const QString &sql, const std::vector<core::Value> &params) override
    {
        interpose(sql);
        return inner_.query(sql, params);
    }
    // The hook sees a script once, as its whole text, not once for each statement in it.
    void execute_script(const QString &sql) override
    {
        interpose(sql);
        inner_.execute_script(sql);
    }
    void query_each(const QString &sql, const std::vector<core::Value> &params,
                    const std::function<void(std::vector<core::Value> &&)> &row) override
    {
        interpose(sql);
        inner_.query_each(sql, params, row);
    }
    bool alive() override { return inner_.alive(); }
    QString describe() const override { return inner_.describe(); }

protected:
    // Forwards to the inner connection's begin rather than its begin_raw, so the inner connection
    // goes through its own begin too.
    void begin_raw() override { inner_.begin(); }
    void commit_raw() override { inner_.commit(); }
    void rollback_raw() override { inner_.rollback(); }

private:
    void interpose(const QString &sql)
    {
        // Calling an empty std::function throws, so without a hook the statement simply passes.
        if (before_statement)
            before_statement(sql);
    }
    // Not owned: the inner connection must outlive this object.
    db::Connection &inner_;
};

} // namespace test
