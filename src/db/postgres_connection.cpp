#include "db/postgres_connection.h"

#include "db/dialect.h"

#include <libpq-fe.h>
#include <memory>

namespace db {
namespace {

// Type OIDs of the server's catalogue.
constexpr Oid oid_bool = 16, oid_int8 = 20, oid_int2 = 21, oid_int4 = 23, oid_text = 25, oid_float4 = 700,
              oid_float8 = 701, oid_bpchar = 1042, oid_varchar = 1043, oid_date = 1082, oid_timestamp = 1114,
              oid_timestamptz = 1184, oid_numeric = 1700;

struct result_guard {
    PGresult *r = nullptr;
    ~result_guard() { PQclear(r); }
};

error::kind kind_of(const QString &state, PGconn *c)
{
    if (PQstatus(c) == CONNECTION_BAD || state.startsWith(u"08") || state == u"57P01")
        return error::kind::connection;
    if (state.startsWith(u"23"))
        return error::kind::constraint;
    if (state == u"40001" || state == u"40P01")
        return error::kind::conflict;
    if (state == u"55P03")
        return error::kind::busy;
    return error::kind::general;
}

std::optional<core::field_type> declared_type(Oid t, int mod)
{
    switch (t) {
    case oid_int2: return core::type::L;   // flags are the only smallint columns of the schema
    case oid_int4:
    case oid_int8: return core::type::I;
    case oid_bool: return core::type::L;
    case oid_numeric:
        if (mod >= 4)
            return core::type::N(((mod - 4) >> 16) & 0xffff, (mod - 4) & 0xffff);
        return std::nullopt;
    case oid_varchar: return mod >= 4 ? std::optional(core::type::V(mod - 4)) : std::optional(core::type::M);
    case oid_bpchar: return mod >= 4 ? std::optional(core::type::C(mod - 4)) : std::nullopt;
    case oid_text: return core::type::M;
    case oid_date: return core::type::D;
    case oid_timestamp:
    case oid_timestamptz: return core::type::T;
    default: return std::nullopt;
    }
}

Value read_value(const char *p, int len, Oid t, const std::optional<core::field_type> &ft)
{
    switch (t) {
    case oid_bool: return Value(p[0] == 't');
    case oid_int2: return Value(std::strtoll(p, nullptr, 10) != 0);
    case oid_int4:
    case oid_int8: return Value(static_cast<std::int64_t>(std::strtoll(p, nullptr, 10)));
    case oid_numeric: {
        auto d = core::Decimal::parse(QString::fromLatin1(p, len));
        if (!d)
            return Value(QString::fromLatin1(p, len));
        return Value(ft ? d->rounded(ft->scale) : *d);
    }
    case oid_float4:
    case oid_float8: return Value(core::Decimal::from_double(std::strtod(p, nullptr)));
    case oid_date: {
        if (auto d = core::parse_date(QString::fromLatin1(p, len)))
            return Value(*d);
        return Value(QString::fromLatin1(p, len));
    }
    case oid_timestamp:
    case oid_timestamptz: {
        QString s = QString::fromLatin1(p, len);
        if (t == oid_timestamptz) {
            // "2012-01-13 08:30:00+01": the zone is the server's; the program keeps local times
            const int plus = static_cast<int>(std::max(s.lastIndexOf(u'+'), s.lastIndexOf(u'-')));
            if (plus > 10)
                s.truncate(plus);
        }
        if (auto dt = core::parse_datetime(s))
            return Value(*dt);
        return Value(s);
    }
    default: return Value(QString::fromUtf8(p, len));
    }
}

struct bound_params {
    std::vector<QByteArray> data;
    std::vector<const char *> values;
    std::vector<Oid> types;
};

bound_params bind(const std::vector<Value> &params)
{
    bound_params b;
    b.data.reserve(params.size());
    for (const Value &v : params) {
        Oid t = 0;
        QByteArray d;
        switch (v.type()) {
        case Value::kind::null: break;
        case Value::kind::integer: {
            // int4 where it fits: it widens implicitly wherever a bigint is wanted, while
            // an int8 would not narrow into an integer function argument.
            const auto n = v.as_int();
            t = (n >= INT32_MIN && n <= INT32_MAX) ? oid_int4 : oid_int8;
            d = QByteArray::number(static_cast<qlonglong>(n));
            break;
        }
        case Value::kind::boolean: t = oid_int4; d = v.as_bool() ? "1" : "0"; break;
        case Value::kind::decimal: t = oid_numeric; d = v.as_decimal().to_string().toLatin1(); break;
        case Value::kind::text: t = oid_text; d = v.as_text().toUtf8(); break;
        case Value::kind::date: t = oid_date; d = v.as_date().toString(Qt::ISODate).toLatin1(); break;
        case Value::kind::datetime:
            t = oid_timestamp;
            d = v.as_datetime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
            break;
        }
        b.types.push_back(t);
        b.data.push_back(d);
        b.values.push_back(nullptr);
    }
    for (size_t i = 0; i < params.size(); ++i)
        b.values[i] = params[i].is_null() ? nullptr : b.data[i].constData();
    return b;
}

} // namespace

postgres_connection::postgres_connection(const connection_string &cs) : cs_(cs)
{
    host_ = cs.host();
    database_ = cs.value(QStringLiteral("Initial Catalog"));
    std::vector<QByteArray> keys, values;
    auto add = [&](const char *k, const QString &v) {
        if (!v.isEmpty()) {
            keys.emplace_back(k);
            values.push_back(v.toUtf8());
        }
    };
    add("host", host_);
    add("port", QString::number(cs.port()));
    add("dbname", database_);
    add("user", cs.value(QStringLiteral("Uid")));
    add("password", cs.value(QStringLiteral("Pwd")));
    add("sslmode", cs.encrypt() ? QStringLiteral("require") : QStringLiteral("disable"));
    add("application_name", cs.value(QStringLiteral("Application Name")));
    add("connect_timeout", QStringLiteral("15"));
    add("client_encoding", QStringLiteral("UTF8"));
    const QString schema = cs.value(QStringLiteral("Schema"));
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    conn_ = PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const QString msg = conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QStringLiteral("out of memory");
        PQfinish(conn_);
        conn_ = nullptr;
        throw error(error::kind::connection, msg);
    }
    // The server's notices (cascades, existing objects) are not the program's messages.
    PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    // Times stay the server's wall clock, as every workstation sees them.
    execute_script(QStringLiteral("SET datestyle = ISO, YMD"));
    if (!schema.isEmpty())
        execute(QStringLiteral("SELECT set_config('search_path', ?, false)"), {Value(schema)});
}

postgres_connection::~postgres_connection()
{
    PQfinish(conn_);
}

int postgres_connection::backend_pid() const
{
    return PQbackendPID(conn_);
}

void postgres_connection::run(const QString &sql_in, const std::vector<Value> &params, result_set *out,
                              const std::function<void(std::vector<Value> &&)> *row, exec_result *exec)
{
    const QString sql = rewrite_sql(sql_in, backend::postgres);
    const int expected = count_markers(sql_in);
    if (expected != static_cast<int>(params.size()))
        throw error(error::kind::refused,
                    QStringLiteral("A parancs %1 paramétert vár, %2 érkezett.").arg(expected).arg(params.size()), sql);
    bound_params b = bind(params);
    result_guard g;
    g.r = PQexecParams(conn_, sql.toUtf8().constData(), static_cast<int>(params.size()), b.types.data(),
                       b.values.data(), nullptr, nullptr, 0);
    const ExecStatusType st = g.r ? PQresultStatus(g.r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const QString state = g.r ? QString::fromLatin1(PQresultErrorField(g.r, PG_DIAG_SQLSTATE)) : QString();
        QString msg = g.r ? QString::fromUtf8(PQresultErrorField(g.r, PG_DIAG_MESSAGE_PRIMARY)) : QString();
        if (msg.isEmpty())
            msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        throw error(kind_of(state, conn_), msg, sql, state);
    }
    const int ncol = PQnfields(g.r);
    const int nrow = PQntuples(g.r);
    std::vector<Oid> oids(static_cast<size_t>(ncol));
    std::vector<std::optional<core::field_type>> types(static_cast<size_t>(ncol));
    for (int c = 0; c < ncol; ++c) {
        oids[static_cast<size_t>(c)] = PQftype(g.r, c);
        types[static_cast<size_t>(c)] = declared_type(oids[static_cast<size_t>(c)], PQfmod(g.r, c));
    }
    if (out)
        for (int c = 0; c < ncol; ++c)
            out->columns.push_back({QString::fromUtf8(PQfname(g.r, c)), types[static_cast<size_t>(c)]});
    for (int r = 0; r < nrow; ++r) {
        std::vector<Value> values;
        values.reserve(static_cast<size_t>(ncol));
        for (int c = 0; c < ncol; ++c) {
            if (PQgetisnull(g.r, r, c))
                values.emplace_back();
            else
                values.push_back(read_value(PQgetvalue(g.r, r, c), PQgetlength(g.r, r, c), oids[static_cast<size_t>(c)],
                                            types[static_cast<size_t>(c)]));
        }
        if (exec && r == 0 && !values.empty())
            exec->new_id = values.front();
        if (row)
            (*row)(std::move(values));
        else if (out)
            out->rows.push_back(std::move(values));
    }
    if (exec) {
        const char *n = PQcmdTuples(g.r);
        exec->rows_affected = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
    }
}

exec_result postgres_connection::execute(const QString &sql, const std::vector<Value> &params)
{
    exec_result r;
    run(sql, params, nullptr, nullptr, &r);
    return r;
}

result_set postgres_connection::query(const QString &sql, const std::vector<Value> &params)
{
    result_set r;
    run(sql, params, &r, nullptr, nullptr);
    return r;
}

void postgres_connection::query_each(const QString &sql, const std::vector<Value> &params,
                                     const std::function<void(std::vector<Value> &&)> &row)
{
    run(sql, params, nullptr, &row, nullptr);
}

void postgres_connection::execute_script(const QString &sql)
{
    result_guard g;
    g.r = PQexec(conn_, rewrite_sql(sql, backend::postgres).toUtf8().constData());
    const ExecStatusType st = g.r ? PQresultStatus(g.r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) {
        const QString state = g.r ? QString::fromLatin1(PQresultErrorField(g.r, PG_DIAG_SQLSTATE)) : QString();
        QString msg = g.r ? QString::fromUtf8(PQresultErrorField(g.r, PG_DIAG_MESSAGE_PRIMARY)) : QString();
        if (msg.isEmpty())
            msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        throw error(kind_of(state, conn_), msg, sql, state);
    }
}

bool postgres_connection::alive()
{
    if (PQstatus(conn_) != CONNECTION_OK)
        return false;
    try {
        query(QStringLiteral("SELECT 1"));
        return true;
    } catch (const error &) {
        return false;
    }
}

QString postgres_connection::describe() const
{
    return host_ + u'/' + database_;
}

void postgres_connection::begin_raw()
{
    execute_script(QStringLiteral("BEGIN"));
}

void postgres_connection::commit_raw()
{
    execute_script(QStringLiteral("COMMIT"));
}

void postgres_connection::rollback_raw()
{
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE && PQstatus(conn_) == CONNECTION_OK)
        execute_script(QStringLiteral("ROLLBACK"));
}

} // namespace db
