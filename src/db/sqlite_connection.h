#pragma once

#include "db/connection.h"

#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// The embedded database: one file. Decimals are stored with numeric affinity
// and come back rounded to their column's scale; texts are checked against
// their width by the schema; lower(), upper() and LIKE fold Unicode case, and
// the collation HU orders texts in Hungarian.
class sqlite_connection : public Connection {
public:
    // The page cache of a connection, in KiB. SQLite's default of 2 MiB holds
    // only a part of a year's shipments, so that a long list read through an
    // index read most pages from the file again for every row it joined.
    static constexpr int page_cache_kib = 65536;

    explicit sqlite_connection(const connection_string &cs);
    ~sqlite_connection() override;

    backend kind() const override { return backend::sqlite; }
    exec_result execute(const QString &sql, const std::vector<Value> &params = {}) override;
    result_set query(const QString &sql, const std::vector<Value> &params = {}) override;
    void query_each(const QString &sql, const std::vector<Value> &params,
                    const std::function<void(std::vector<Value> &&)> &row) override;
    void query_into(const QString &sql, const std::vector<Value> &params, core::cell_sink &into) override;
    void execute_script(const QString &sql) override;
    bool alive() override;
    QString describe() const override;

    // How long a statement waits for another workstation's lock (ms).
    void set_busy_timeout(int ms);
    sqlite3 *handle() const { return db_; }

protected:
    void begin_raw() override;
    void commit_raw() override;
    void rollback_raw() override;
    void begin_read_raw() override;

private:
    void run(const QString &sql, const std::vector<Value> &params, result_set *columns_out,
             const std::function<void(std::vector<Value> &&)> *row, exec_result *exec, core::cell_sink *into = nullptr);
    [[noreturn]] void fail(int rc, const QString &sql) const;
    void install_sql_functions();

    // Prepared statements kept by the program's SQL text: most of a short
    // statement's cost is its preparation, and the same texts come again and
    // again (fees, lookups, adapters). A statement still running when its text
    // comes again (from inside an SQL function) is prepared anew for that run.
    struct cached_statement {
        sqlite3_stmt *st = nullptr;
        QString sql;  // as SQLite runs it, for messages
        std::vector<std::optional<core::field_type>> types;
        int prepared = 0;  // SQLite's count of its own re-preparations when `types` were read
        bool insert = false;
        bool busy = false;
        unsigned long long last_use = 0;
    };
    cached_statement &keep_statement(const QString &text, sqlite3_stmt *st, const QString &sql);
    std::unordered_map<QString, cached_statement> statements_;
    unsigned long long uses_ = 0;

    // The transaction statements, prepared once: every procedure call runs two of them.
    enum control { begin_write, begin_read, commit_work, rollback_work, control_count };
    void run_control(control which);
    sqlite3_stmt *control_[control_count] = {};

    sqlite3 *db_ = nullptr;
    int installed_functions_ = 0;  // the generation of db::sql_functions() installed
    QString file_;
};

} // namespace db
