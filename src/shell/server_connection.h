#pragma once

#include "db/connection.h"

#include <memory>

namespace shell {

// The program's one server connection `poconn`: made before the service objects
// (which keep a reference to it) and opened later by the connect loop. Until it
// is open every statement fails with a connection error, as on a broken line.
class server_connection : public db::Connection {
public:
    server_connection() = default;

    // Opens a connection by the string and makes it this one's; throws db::error
    // and keeps the one it had when that fails.
    void open(const db::connection_string &cs);
    // Takes a connection opened elsewhere (tests, the first start).
    void adopt(std::unique_ptr<db::Connection> c);
    void close();
    bool is_open() const { return inner_ != nullptr; }

    db::backend kind() const override;
    db::exec_result execute(const QString &sql, const std::vector<core::Value> &params = {}) override;
    db::result_set query(const QString &sql, const std::vector<core::Value> &params = {}) override;
    void execute_script(const QString &sql) override;
    void query_each(const QString &sql, const std::vector<core::Value> &params,
                    const std::function<void(std::vector<core::Value> &&)> &row) override;
    void query_into(const QString &sql, const std::vector<core::Value> &params, core::cell_sink &into) override;
    bool alive() override;
    std::optional<std::uint64_t> notice_mark(const QString &channel) override;
    QString describe() const override;

protected:
    void begin_raw() override;
    void commit_raw() override;
    void rollback_raw() override;
    void begin_read_raw() override;

private:
    db::Connection &inner() const;

    std::unique_ptr<db::Connection> inner_;
    db::backend kind_ = db::backend::sqlite;
};

} // namespace shell
