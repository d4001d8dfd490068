#pragma once

// The limit beside a figure: the program's own statements, recorded as it sends
// them, replayed through the bare C API (sqlite3, libpq) with the same values,
// every cell of every row read once. What the program spends above it is ours.
#include "db/connection.h"
#include "db/sqlite_connection.h"
#include "db/dialect.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <cstdlib>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace bare {

struct statement {
    QString sql;
    std::vector<core::Value> params;
    bool list_read = false;   // a list read into a cursor (PostgreSQL: never prepared)
};

// Passes everything to the program's connection and keeps each statement,
// the transactions' own among them.
class recording_connection : public db::Connection {
public:
    explicit recording_connection(db::Connection &inner) : inner_(inner) {}
    std::vector<statement> recorded;
    bool recording = true;

    db::backend kind() const override { return inner_.kind(); }
    db::exec_result execute(const QString &sql, const std::vector<core::Value> &params) override
    {
        keep(sql, params);
        return inner_.execute(sql, params);
    }
    db::result_set query(const QString &sql, const std::vector<core::Value> &params) override
    {
        keep(sql, params);
        return inner_.query(sql, params);
    }
    void execute_script(const QString &sql) override
    {
        keep(sql, {});
        inner_.execute_script(sql);
    }
    void query_each(const QString &sql, const std::vector<core::Value> &params,
                    const std::function<void(std::vector<core::Value> &&)> &row) override
    {
        keep(sql, params);
        inner_.query_each(sql, params, row);
    }
    // The column store's fill, as the program's own connection gives it.
    void query_into(const QString &sql, const std::vector<core::Value> &params, core::cell_sink &into) override
    {
        keep(sql, params, true);
        inner_.query_into(sql, params, into);
    }
    std::optional<std::uint64_t> notice_mark(const QString &channel) override { return inner_.notice_mark(channel); }
    bool alive() override { return inner_.alive(); }
    QString describe() const override { return inner_.describe(); }

protected:
    void begin_raw() override
    {
        keep(kind() == db::backend::sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {});
        inner_.begin();
    }
    void begin_read_raw() override
    {
        keep(kind() == db::backend::sqlite ? QStringLiteral("BEGIN DEFERRED") : QStringLiteral("BEGIN"), {});
        inner_.begin_read();
    }
    void commit_raw() override
    {
        keep(QStringLiteral("COMMIT"), {});
        inner_.commit();
    }
    void commit_read_raw() override { commit_raw(); }
    void rollback_raw() override
    {
        keep(QStringLiteral("ROLLBACK"), {});
        inner_.rollback();
    }

private:
    void keep(const QString &sql, const std::vector<core::Value> &params, bool list_read = false)
    {
        if (!recording)
            return;
        recorded.push_back({sql, params, list_read});
        // PAKRO_BENCH_SQL=1 shows what is recorded (the statements behind a figure).
        static const bool shown = qEnvironmentVariableIntValue("PAKRO_BENCH_SQL") > 0;
        if (shown)
            qInfo().noquote() << "sql:" << sql.left(400);
    }
    db::Connection &inner_;
};

inline QByteArray text_of(const core::Value &v)
{
    using k = core::Value::kind;
    switch (v.type()) {
    case k::date: return v.as_date().toString(Qt::ISODate).toUtf8();
    case k::datetime: return v.as_datetime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    case k::boolean: return v.as_bool() ? "1" : "0";
    default: return v.to_text().toUtf8();
    }
}

// SQLite: the file the program used (or a copy of it as it was before), with
// the one function of ours the statements call (md5).
class sqlite_replay {
public:
    explicit sqlite_replay(const QString &file)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // The page cache the program's connections have, so that both read the same pages from memory.
        sqlite3_exec(db_, ("PRAGMA cache_size=-" + std::to_string(db::sqlite_connection::page_cache_kib)).c_str(), nullptr,
                     nullptr, nullptr);
        sqlite3_create_function(db_, "md5", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, md5, nullptr, nullptr);
    }
    ~sqlite_replay()
    {
        for (auto &[text, st] : kept_)
            sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    sqlite_replay(const sqlite_replay &) = delete;
    sqlite_replay &operator=(const sqlite_replay &) = delete;

    // Runs them in order; the number of cells read.
    std::int64_t run(const std::vector<statement> &all)
    {
        std::int64_t cells = 0;
        for (const statement &s : all) {
            const QString sql = db::rewrite_sql(s.sql, db::backend::sqlite);
            if (s.params.empty() && db::split_statements(sql).size() > 1) {
                sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
                continue;
            }
            sqlite3_stmt *&st = kept_[sql];
            // A statement that calls a function of ours the bare handle lacks is left out and counted.
            if (!st && sqlite3_prepare_v3(db_, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
                ++skipped;
                continue;
            }
            for (size_t i = 0; i < s.params.size(); ++i)
                bind(st, static_cast<int>(i) + 1, s.params[i]);
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < n; ++c) {
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER: benchmark_keep(sqlite3_column_int64(st, c)); break;
                    case SQLITE_FLOAT: benchmark_keep(static_cast<std::int64_t>(sqlite3_column_double(st, c))); break;
                    case SQLITE_TEXT: benchmark_keep(sqlite3_column_bytes(st, c) + *sqlite3_column_text(st, c)); break;
                    default: break;
                    }
                    ++cells;
                }
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        return cells;
    }
    std::int64_t sink = 0;
    int skipped = 0;

private:
    void benchmark_keep(std::int64_t v) { sink += v; }
    static void bind(sqlite3_stmt *st, int i, const core::Value &v)
    {
        using k = core::Value::kind;
        switch (v.type()) {
        case k::null: sqlite3_bind_null(st, i); break;
        case k::integer: sqlite3_bind_int64(st, i, v.as_int()); break;
        case k::boolean: sqlite3_bind_int(st, i, v.as_bool() ? 1 : 0); break;
        case k::decimal:
            if (v.as_decimal().scale() == 0)
                sqlite3_bind_int64(st, i, v.as_decimal().mantissa());
            else
                sqlite3_bind_double(st, i, v.as_decimal().to_double());
            break;
        default: {
            const QByteArray b = text_of(v);
            sqlite3_bind_text(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
        }
    }
    static void md5(sqlite3_context *ctx, int, sqlite3_value **argv)
    {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const QByteArray in(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
        const QByteArray out = QCryptographicHash::hash(in, QCryptographicHash::Md5).toHex();
        sqlite3_result_text(ctx, out.constData(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    }
    sqlite3 *db_ = nullptr;
    std::map<QString, sqlite3_stmt *> kept_;
};

// PostgreSQL: the values bound as the program binds them (int4 or int8,
// numeric, text, date, timestamp, flags as int4), a statement prepared when it
// comes the second time as the program does (a list read never), a script of
// several statements sent whole; every cell read with PQgetvalue and PQgetlength.
class postgres_replay {
public:
    explicit postgres_replay(const QByteArray &conninfo, const QByteArray &schema = {})
    {
        conn_ = PQconnectdb(conninfo.constData());
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(conn_));
        PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
        PQclear(PQexec(conn_, "SET datestyle TO 'ISO, YMD'"));
        if (!schema.isEmpty())
            PQclear(PQexec(conn_, "SET search_path TO " + schema));
    }
    ~postgres_replay() { PQfinish(conn_); }
    postgres_replay(const postgres_replay &) = delete;
    postgres_replay &operator=(const postgres_replay &) = delete;

    std::int64_t run(const std::vector<statement> &all)
    {
        std::int64_t cells = 0;
        for (const statement &s : all) {
            const QString text = db::rewrite_sql(s.sql, db::backend::postgres);
            const QByteArray sql = text.toUtf8();
            PGresult *r = nullptr;
            if (s.params.empty() && db::split_statements(text).size() > 1) {
                r = PQexec(conn_, sql.constData());
            } else {
                std::vector<QByteArray> texts;
                std::vector<const char *> values;
                std::vector<Oid> types;
                for (const auto &v : s.params) {
                    types.push_back(type_of(v));
                    texts.push_back(text_of(v));
                }
                for (size_t i = 0; i < s.params.size(); ++i)
                    values.push_back(s.params[i].is_null() ? nullptr : texts[i].constData());
                const int n = static_cast<int>(values.size());
                kept &k = kept_[sql + '\0' + QByteArray(reinterpret_cast<const char *>(types.data()), n * int(sizeof(Oid)))];
                if (++k.uses == 2 && !s.list_read && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
                    k.name = "bare_" + QByteArray::number(++names_);
                    PGresult *p = PQprepare(conn_, k.name.constData(), sql.constData(), n, types.data());
                    if (PQresultStatus(p) != PGRES_COMMAND_OK)
                        k.name.clear();
                    PQclear(p);
                }
                r = k.name.isEmpty() ? PQexecParams(conn_, sql.constData(), n, types.data(), values.data(), nullptr, nullptr, 0)
                                     : PQexecPrepared(conn_, k.name.constData(), n, values.data(), nullptr, nullptr, 0);
            }
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
                ++skipped;
            const int rows = PQntuples(r), cols = PQnfields(r);
            for (int i = 0; i < rows; ++i)
                for (int c = 0; c < cols; ++c) {
                    sink += *PQgetvalue(r, i, c) + PQgetlength(r, i, c);
                    ++cells;
                }
            PQclear(r);
        }
        return cells;
    }
    std::int64_t sink = 0;
    int skipped = 0;   // statements the server refused

private:
    static Oid type_of(const core::Value &v)
    {
        using k = core::Value::kind;
        switch (v.type()) {
        case k::null: return 0;
        case k::integer: return v.as_int() >= INT32_MIN && v.as_int() <= INT32_MAX ? 23 : 20;
        case k::boolean: return 23;
        case k::decimal: return 1700;
        case k::text: return 25;
        case k::date: return 1082;
        case k::datetime: return 1114;
        }
        return 0;
    }
    struct kept {
        int uses = 0;
        QByteArray name;   // prepared under it
    };
    PGconn *conn_ = nullptr;
    std::map<QByteArray, kept> kept_;
    int names_ = 0;
};

// What libpq needs of a connection string to reach the same server.
inline QByteArray conninfo_of(const db::connection_string &cs)
{
    auto quoted = [](QString v) {
        return "'" + v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")).toUtf8() + "'";
    };
    QByteArray info = "host=" + quoted(cs.host()) + " port=" + QByteArray::number(cs.port()) + " dbname="
                      + quoted(cs.value(QStringLiteral("Initial Catalog"))) + " user=" + quoted(cs.value(QStringLiteral("Uid")));
    if (!cs.value(QStringLiteral("Pwd")).isEmpty())
        info += " password=" + quoted(cs.value(QStringLiteral("Pwd")));
    info += cs.encrypt() ? " sslmode=require" : " sslmode=disable";
    return info;
}

// The backend the running benchmark is for: SQLite, or PostgreSQL while a
// benchmark registered by on_postgres runs.
inline db::backend &running_backend()
{
    static db::backend b = db::backend::sqlite;
    return b;
}

// The server of the PostgreSQL runs: PAKRO_BENCH_PG, else PAKRO_TEST_PG; none
// when neither names one (the benchmarks then run on SQLite only).
inline std::optional<db::connection_string> postgres_server()
{
    QByteArray env = qgetenv("PAKRO_BENCH_PG");
    if (env.isEmpty())
        env = qgetenv("PAKRO_TEST_PG");
    if (env.isEmpty())
        return std::nullopt;
    return db::connection_string::parse(QString::fromUtf8(env));
}

// A benchmark's database on the running backend: the file named on SQLite, a
// schema of its own on PostgreSQL (as the tests make them), dropped again
// when this goes.
class database {
public:
    explicit database(const QString &sqlite_file) : backend(running_backend()), file(sqlite_file)
    {
        if (backend == db::backend::sqlite) {
            cs = *db::connection_string::parse(QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ"));
            cs.set(QStringLiteral("Data Source"), sqlite_file);
            return;
        }
        static int made = 0;
        schema = QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        server_ = *postgres_server();
        db::open(server_)->execute_script(QStringLiteral("CREATE SCHEMA ") + schema);
        cs = server_;
        cs.set(QStringLiteral("Schema"), schema);
    }
    // Through libpq alone: it may run while the program's statics go.
    ~database()
    {
        if (schema.isEmpty())
            return;
        PGconn *c = PQconnectdb(conninfo_of(server_).constData());
        PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
        PQclear(PQexec(c, ("DROP SCHEMA IF EXISTS " + schema + " CASCADE").toUtf8().constData()));
        PQfinish(c);
    }
    database(const database &) = delete;
    database &operator=(const database &) = delete;

    std::unique_ptr<db::Connection> open() const { return db::open(cs); }

    // PostgreSQL: statistics for the schema's tables, as a server that has run
    // for a while has them; without them the plans change whenever the
    // autovacuum comes round, in the middle of a run.
    void analyze() const
    {
        if (schema.isEmpty())
            return;
        PGconn *c = PQconnectdb(conninfo_of(server_).constData());
        const QByteArray name = schema.toUtf8();
        const char *values[] = {name.constData()};
        PGresult *tables = PQexecParams(c, "SELECT quote_ident(schemaname) || '.' || quote_ident(tablename) FROM pg_tables "
                                           "WHERE schemaname = $1",
                                        1, nullptr, values, nullptr, nullptr, 0);
        for (int i = 0; i < PQntuples(tables); ++i)
            PQclear(PQexec(c, (QByteArray("ANALYZE ") + PQgetvalue(tables, i, 0)).constData()));
        PQclear(tables);
        PQfinish(c);
    }

    const db::backend backend;
    const QString file;          // SQLite
    QString schema;              // PostgreSQL
    db::connection_string cs;

private:
    db::connection_string server_;
};

// Replays through the bare C API of the database's backend.
class replay {
public:
    explicit replay(const database &d)
    {
        if (d.backend == db::backend::sqlite)
            sqlite_ = std::make_unique<sqlite_replay>(d.file);
        else
            postgres_ = std::make_unique<postgres_replay>(conninfo_of(d.cs), d.schema.toUtf8());
    }
    // A SQLite file (a copy of the database as it was before).
    explicit replay(const QString &sqlite_file) : sqlite_(std::make_unique<sqlite_replay>(sqlite_file)) {}

    std::int64_t run(const std::vector<statement> &all) { return sqlite_ ? sqlite_->run(all) : postgres_->run(all); }
    // Statements left out (SQLite: a function of ours the bare handle lacks) or refused (PostgreSQL).
    int skipped() const { return sqlite_ ? sqlite_->skipped : postgres_->skipped; }

private:
    std::unique_ptr<sqlite_replay> sqlite_;
    std::unique_ptr<postgres_replay> postgres_;
};

// One fixture per backend, made when a benchmark first asks for it on the
// running backend, kept to the end of the program; its database (`where`) is
// analyzed once made. It goes at exit before the statics that its making set
// up (a PostgreSQL schema is dropped then).
template <class F>
F &per_backend()
{
    static std::unique_ptr<F> made[2];
    auto &f = made[running_backend() == db::backend::postgres ? 1 : 0];
    if (!f) {
        f = std::make_unique<F>();
        f->where.analyze();
        static const bool registered = [] {
            std::atexit([] {
                made[1].reset();
                made[0].reset();
            });
            return true;
        }();
        (void)registered;
    }
    return *f;
}

} // namespace bare

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace bare {

// The program's figure and the bare one, measured in turns within one run;
// told as counters beside the benchmark's own time.
struct beside {
    double program_ms = 0, bare_ms = 0;
    int turns = 0;
    template <typename F>
    void program(F &&f)
    {
        QElapsedTimer t;
        t.start();
        f();
        program_ms += static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    // The bare turn is not part of the benchmark's time.
    template <typename F>
    void reference(benchmark::State &state, F &&f)
    {
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        f();
        bare_ms += static_cast<double>(t.nsecsElapsed()) / 1e6;
        ++turns;
        state.ResumeTiming();
    }
    void report(benchmark::State &state) const
    {
        if (turns == 0)
            return;
        state.counters["bare_ms"] = bare_ms / turns;
        state.counters["ratio"] = bare_ms > 0 ? program_ms / bare_ms : 0;
    }
};

// Registers a benchmark once more under name + "/postgres", run with
// PostgreSQL as the running backend (its fixture from per_backend, its
// replay through libpq). Only when postgres_server() names a server.
inline benchmark::internal::Benchmark *on_postgres(const std::string &name, void (*fn)(benchmark::State &))
{
    return benchmark::RegisterBenchmark((name + "/postgres").c_str(), [fn](benchmark::State &state) {
        struct scope {
            db::backend before = running_backend();
            scope() { running_backend() = db::backend::postgres; }
            ~scope() { running_backend() = before; }
        } on;
        fn(state);
    });
}

} // namespace bare
