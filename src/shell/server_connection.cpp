/*
 * Stands in front of a replaceable connection, so that objects holding a reference to this one
 * keep working when the connection inside is opened, exchanged or closed. Statements are forwarded
 * through inner(), which throws when there is none; the state questions kind(), alive(),
 * describe() and notice_mark() answer without one.
 */
#include "shell/server_connection.h"

namespace shell {

void server_connection::open(const db::connection_string &cs)
{
    // Opened into a local first: if this throws, inner_ and kind_ are still the earlier ones.
    auto c = db::open(cs);
    inner_ = std::move(c);
    forget_kept();
    kind_ = inner_->kind();
}

void server_connection::adopt(std::unique_ptr<db::Connection> c)
{
    inner_ = std::move(c);
    forget_kept();
    // A null connection is accepted and leaves this one closed, with the last kind kept.
    if (inner_)
        kind_ = inner_->kind();
}

void server_connection::close()
{
    inner_.reset();
    forget_kept();
}

db::Connection &server_connection::inner() const
{
    if (!inner_)
        throw db::error(db::error::kind::connection, QStringLiteral("Nincs kapcsolat az SQL kiszolgálóval."));
    return *inner_;
}

db::backend server_connection::kind() const
{
    // After close() this still gives the last kind, and SQLite before the first opening.
    return inner_ ? inner_->kind() : kind_;
}

db::exec_result server_connection::execute(const QString &sql, const std::vector<core::Value> &params)
{
    return inner().execute(sql, params);
}

db::result_set server_connection::query(const QString &sql, const std::vector<core::Value> &params)
{
    return inner().query(sql, params);
}

void server_connection::execute_script(const QString &sql)
{
    inner().execute_script(sql);
}

void server_connection::query_each(const QString &sql, const std::vector<core::Value> &params,
                                   const std::function<void(std::vector<core::Value> &&)> &row)
{
    inner().query_each(sql, params, row);
}

void server_connection::query_into(const QString &sql, const std::vector<core::Value> &params, core::cell_sink &into)
{
    inner().query_into(sql, params, into);
}

std::optional<std::uint64_t> server_connection::notice_mark(const QString &channel)
{
    return inner_ ? inner_->notice_mark(channel) : std::nullopt;
}

bool server_connection::alive()
{
    return inner_ && inner_->alive();
}

QString server_connection::describe() const
{
    return inner_ ? inner_->describe() : QString();
}

// This object counts the nesting; the connection inside sees one level at most.
void server_connection::begin_raw()
{
    inner().begin();
}

void server_connection::begin_read_raw()
{
    inner().begin_read();
}

void server_connection::commit_raw()
{
    inner().commit();
}

void server_connection::rollback_raw()
{
    // Unlike begin and commit, a rollback with no connection does nothing, so it can follow
    // close() without throwing.
    if (inner_)
        inner_->rollback();
}

} // namespace shell
