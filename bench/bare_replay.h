#pragma once

// The limit beside a figure: the program's own statements, recorded as it sends
// them, replayed through the bare C API (sqlite3, libpq) with the same values,
// every cell of every row read once. What the program spends above it is ours.
#include "db/connection.h"
#include "db/dialect.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace bare {

struct statement {
    QString sql;
    std::vector<core::Value> params;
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
    void keep(const QString &sql, const std::vector<core::Value> &params)
    {
        if (!recording)
            return;
        recorded.push_back({sql, params});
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

// PostgreSQL: text parameters through PQexecParams, every cell read with PQgetvalue.
class postgres_replay {
public:
    explicit postgres_replay(const QByteArray &conninfo, const QByteArray &schema = {})
    {
        conn_ = PQconnectdb(conninfo.constData());
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(conn_));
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
            const QByteArray sql = db::rewrite_sql(s.sql, db::backend::postgres).toUtf8();
            std::vector<QByteArray> texts;
            std::vector<const char *> values;
            for (const auto &v : s.params)
                texts.push_back(text_of(v));
            for (size_t i = 0; i < s.params.size(); ++i)
                values.push_back(s.params[i].is_null() ? nullptr : texts[i].constData());
            PGresult *r = PQexecParams(conn_, sql.constData(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                       nullptr, 0);
            const int rows = PQntuples(r), cols = PQnfields(r);
            for (int i = 0; i < rows; ++i)
                for (int c = 0; c < cols; ++c) {
                    sink += *PQgetvalue(r, i, c);
                    ++cells;
                }
            PQclear(r);
        }
        return cells;
    }
    std::int64_t sink = 0;

private:
    PGconn *conn_ = nullptr;
};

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

} // namespace bare
