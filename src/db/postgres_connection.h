#pragma once

#include "db/connection.h"

#include <QByteArray>
#include <unordered_map>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace db {

// The shared server. Parameters travel as text with their types named
// (numeric for decimals, so money stays exact); results are read by type.
//
// Statements are prepared on the server once their text comes a second time,
// and kept by text and parameter types, as the SQLite connection keeps its own.
// A connection that the server dropped (a restart, a broken line) is noticed:
// the failing statement reports it in Hungarian, and the connection is made
// again, with its session settings, at once or at the next statement after
// the server answers; what was lost is the open transaction, which the caller
// rolls back.
class postgres_connection : public Connection {
public:
    explicit postgres_connection(const connection_string &cs);
    ~postgres_connection() override;

    backend kind() const override { return backend::postgres; }
    exec_result execute(const QString &sql, const std::vector<Value> &params = {}) override;
    result_set query(const QString &sql, const std::vector<Value> &params = {}) override;
    void query_each(const QString &sql, const std::vector<Value> &params,
                    const std::function<void(std::vector<Value> &&)> &row) override;
    void query_into(const QString &sql, const std::vector<Value> &params, core::cell_sink &into) override;
    void execute_script(const QString &sql) override;
    bool alive() override;
    QString describe() const override;
    std::optional<std::uint64_t> notice_mark(const QString &channel) override;

    int backend_pid() const;
    // How many statements are prepared on the server now.
    size_t prepared_statements() const;
    // The string it was opened with, for tools that connect on their own (pg_dump).
    const connection_string &opened_with() const { return cs_; }

protected:
    void begin_raw() override;
    void commit_raw() override;
    void rollback_raw() override;
    // Reading needs no transaction of its own: each statement sees committed rows.
    void begin_read_raw() override {}
    void commit_read_raw() override {}

private:
    void run(const QString &sql, const std::vector<Value> &params, result_set *out,
             const std::function<void(std::vector<Value> &&)> *row, exec_result *exec, core::cell_sink *into = nullptr);
    void control(const char *sql);
    // Settings every session of the program has: date style, schema, lock timeout.
    void set_up_session();
    // Before a statement: a dropped connection is made again, unless a
    // transaction was lost with it and its caller has not ended it yet.
    void make_usable();
    bool reconnect();
    // Throws the error of a failed result; notices a dropped connection.
    [[noreturn]] void fail(PGresult *r, const QString &sql);

    struct prepared {
        std::vector<unsigned int> types;  // parameter type OIDs
        QByteArray name;
    };
    struct statement_text {
        QByteArray sql;       // as the server runs it
        int markers = 0;
        int uses = 0;
        unsigned long long last_use = 0;
        std::vector<prepared> forms;   // one per combination of parameter types
    };
    statement_text &text_of(const QString &sql);
    void forget_statements();

    connection_string cs_;
    PGconn *conn_ = nullptr;
    QString host_;
    QString database_;
    QString schema_;
    int lock_timeout_ms_ = 10000;
    bool lost_ = false;
    bool drop_prepared_ = false;   // the session's prepared statements go before the next one is made
    std::unordered_map<QString, statement_text> statements_;
    size_t prepared_count_ = 0;
    std::map<QString, std::uint64_t> channels_;   // listened to, with the signals heard
    std::uint64_t sessions_ = 0;                  // times the connection was made again
    unsigned long long uses_ = 0;
    unsigned long long names_ = 0;
};

} // namespace db
