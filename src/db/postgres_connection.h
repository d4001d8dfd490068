#pragma once

#include "db/connection.h"

typedef struct pg_conn PGconn;

namespace db {

// The shared server. Parameters travel as text with their types named
// (numeric for decimals, so money stays exact); results are read by type.
class postgres_connection : public Connection {
public:
    explicit postgres_connection(const connection_string &cs);
    ~postgres_connection() override;

    backend kind() const override { return backend::postgres; }
    exec_result execute(const QString &sql, const std::vector<Value> &params = {}) override;
    result_set query(const QString &sql, const std::vector<Value> &params = {}) override;
    void query_each(const QString &sql, const std::vector<Value> &params,
                    const std::function<void(std::vector<Value> &&)> &row) override;
    void execute_script(const QString &sql) override;
    bool alive() override;
    QString describe() const override;

    int backend_pid() const;
    // The string it was opened with, for tools that connect on their own (pg_dump).
    const connection_string &opened_with() const { return cs_; }

protected:
    void begin_raw() override;
    void commit_raw() override;
    void rollback_raw() override;

private:
    void run(const QString &sql, const std::vector<Value> &params, result_set *out,
             const std::function<void(std::vector<Value> &&)> *row, exec_result *exec);

    connection_string cs_;
    PGconn *conn_ = nullptr;
    QString host_;
    QString database_;
};

} // namespace db
