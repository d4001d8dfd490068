// Filling a cursor with 100 000 consignees (integers, texts, decimals, flags, a
// date-time) through the table adapter, against the bare C API loop that steps
// the same statement and reads the same cells into plain local variables; and
// the bytes the filled cursor holds against the raw text of the same rows.
//
// SQLite always; PostgreSQL when PAKRO_BENCH_PG (or PAKRO_TEST_PG) names a
// server, in a schema of its own that is dropped at the end. The bare loop of
// the same backend runs in turns with the fill, and the ratio to it is printed
// beside each fill (bare_ratio on the
// wall clock; bare_cpu_ratio on this process's CPU time, which leaves out the
// server's work and a busy machine's waits), the memory ratio as held_over_raw.
#include "adapters/party_tables.h"
#include "adapters/table_adapter.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "server/schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>

namespace {

using core::Value;

constexpr int row_count = 100000;

struct fixture {
    QTemporaryDir dir;
    db::connection_string cs;
    std::unique_ptr<db::Connection> conn;
    QString schema;
    QByteArray sql;   // the statement as the adapter sends it to this backend

    explicit fixture(const db::connection_string &where, const QString &own_schema = {}) : cs(where), schema(own_schema)
    {
        if (!schema.isEmpty()) {
            db::open(cs)->execute_script(QStringLiteral("CREATE SCHEMA ") + schema);
            cs.set(QStringLiteral("Schema"), schema);
        } else {
            cs.set(QStringLiteral("Data Source"), dir.filePath(QStringLiteral("bench.db")));
        }
        conn = db::open(cs);
        server::create_tables(*conn, {&adapters::consignee});
        db::in_transaction(*conn, [&] {
            for (int i = 0; i < row_count; ++i)
                conn->execute("INSERT INTO consignee (name, city, contact, email, phone, postal_code, street, active, customer_id, "
                              "last_activity_date, online, code, ltd, lng) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              {Value(QStringLiteral("Címzett Kft. %1").arg(i)), Value(i % 3 ? QStringLiteral("Győr") : QStringLiteral("Székesfehérvár")),
                               Value(QStringLiteral("Kovács Péter")), Value(QStringLiteral("c%1@pelda.hu").arg(i)),
                               Value(QStringLiteral("+36 1 234 5678")), Value(1000 + i % 9000),
                               Value(QStringLiteral("Fő utca %1.").arg(i % 200)), Value(i % 7 != 0), Value(i % 500),
                               i % 10 ? Value(QDateTime(QDate(2012, 1, 1), QTime(8, 0)).addSecs(i)) : Value(), Value(i % 2 == 0),
                               Value(QStringLiteral("K%1").arg(i)), Value(core::Decimal(4768749812LL + i, 8)),
                               Value(core::Decimal(1763512345LL - i, 8))});
        });
        conn->execute_script(QStringLiteral("ANALYZE"));
        sql = db::rewrite_sql(QStringLiteral("SELECT ") + adapters::consignee.select_text(), conn->kind()).toUtf8();
    }
    ~fixture()
    {
        conn.reset();
        if (!schema.isEmpty()) {
            db::connection_string admin = cs;
            admin.remove(QStringLiteral("Schema"));
            db::open(admin)->execute_script(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
        }
    }
};

std::unique_ptr<fixture> sqlite_fixture, postgres_fixture;

double cpu_ms()
{
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Wall clock and CPU time over a benchmark's iterations.
struct stopwatch {
    double wall = 0, cpu = 0;
    std::chrono::steady_clock::time_point t0;
    double c0 = 0;
    void start()
    {
        t0 = std::chrono::steady_clock::now();
        c0 = cpu_ms();
    }
    void stop()
    {
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpu_ms() - c0;
    }
};

// The cells' types as the adapter's schema has them, for the bare loops' reads.
std::vector<core::field_kind> kinds()
{
    std::vector<core::field_kind> out;
    const core::Schema s = adapters::consignee.schema();
    for (int c = 0; c < s.size(); ++c)
        out.push_back(s.at(c).type.kind);
    return out;
}

// One bare pass of a backend: the same statement through its C API, every
// cell read into locals.
struct bare_pass {
    virtual ~bare_pass() = default;
    virtual void run() = 0;
};

// Steps the statement and reads every cell into locals: integers as integers,
// decimals as doubles, texts and date-times as their bytes.
struct bare_sqlite_pass : bare_pass {
    sqlite3 *h = nullptr;
    fixture *f;
    std::vector<core::field_kind> k = kinds();
    explicit bare_sqlite_pass(fixture *fx) : f(fx)
    {
        sqlite3_open_v2(f->cs.value(QStringLiteral("Data Source")).toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    }
    ~bare_sqlite_pass() override { sqlite3_close(h); }
    void run() override
    {
        const int ncol = static_cast<int>(k.size());
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, f->sql.constData(), -1, &st, nullptr);
        std::int64_t ints = 0, bytes = 0;
        double reals = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < ncol; ++c) {
                switch (k[static_cast<size_t>(c)]) {
                case core::field_kind::I:
                case core::field_kind::L: ints += sqlite3_column_int64(st, c); break;
                case core::field_kind::N: reals += sqlite3_column_double(st, c); break;
                default: {
                    const unsigned char *p = sqlite3_column_text(st, c);
                    bytes += sqlite3_column_bytes(st, c) + (p ? p[0] : 0);
                }
                }
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(ints + bytes + static_cast<std::int64_t>(reals));
    }
};

PGconn *bare_connection(fixture *f)
{
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=disable")
                                .arg(f->cs.host())
                                .arg(f->cs.port())
                                .arg(f->cs.value(QStringLiteral("Initial Catalog")), f->cs.value(QStringLiteral("Uid")))
                                .toUtf8();
    PGconn *pg = PQconnectdb(info.constData());
    PQclear(PQexec(pg, ("SET search_path = " + f->schema.toUtf8()).constData()));
    return pg;
}

struct bare_postgres_pass : bare_pass {
    PGconn *pg;
    fixture *f;
    explicit bare_postgres_pass(fixture *fx) : pg(bare_connection(fx)), f(fx) {}
    ~bare_postgres_pass() override { PQfinish(pg); }
    void run() override
    {
        PGresult *r = PQexecParams(pg, f->sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        const int nrow = PQntuples(r), ncol = PQnfields(r);
        std::int64_t bytes = 0;
        for (int i = 0; i < nrow; ++i)
            for (int c = 0; c < ncol; ++c) {
                if (PQgetisnull(r, i, c))
                    continue;
                const char *p = PQgetvalue(r, i, c);
                bytes += PQgetlength(r, i, c) + p[0];
            }
        PQclear(r);
        benchmark::DoNotOptimize(bytes);
    }
};

std::unique_ptr<bare_pass> bare_for(fixture *f)
{
    if (f->schema.isEmpty())
        return std::make_unique<bare_sqlite_pass>(f);
    return std::make_unique<bare_postgres_pass>(f);
}

void bare_c_api(benchmark::State &state, fixture *f)
{
    const auto bare = bare_for(f);
    for (auto _ : state)
        bare->run();
    state.SetItemsProcessed(state.iterations() * row_count);
}

// The fill and the bare pass in turns, so that both see the same machine; only
// the fill is the benchmark's time. The ratios are of the sums over the turns.
// Cold (1): every fill as a first load, without the blocks an earlier load let go.
void cursor_fill(benchmark::State &state, fixture *f)
{
    const auto bare = bare_for(f);
    const bool cold = state.range(0) != 0;
    stopwatch w, b;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            core::cursor_store::spare::release();
            malloc_trim(0);
            state.ResumeTiming();
        }
        w.start();
        {
            core::DataSession s;
            adapters::table_adapter a(*f->conn, s, adapters::consignee);
            benchmark::DoNotOptimize(a.cursor().count());
            w.stop();
        }
        state.PauseTiming();
        b.start();
        bare->run();
        b.stop();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = b.wall / n;
    state.counters["bare_ratio"] = w.wall / b.wall;
    state.counters["bare_cpu_ratio"] = w.cpu / b.cpu;
    state.counters["limit_ratio"] = 1.2;
    state.SetItemsProcessed(state.iterations() * row_count);
}

// Bytes in use on the heap, mapped blocks included.
std::int64_t heap_in_use()
{
    const auto m = mallinfo2();
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

// The heap the filled cursor holds (malloc's count of bytes in use, before and
// after), against the raw text: every cell's text (ISO date-times).
void cursor_memory(benchmark::State &state, fixture *f)
{
    std::int64_t raw = 0;
    {
        core::DataSession s;
        adapters::table_adapter a(*f->conn, s, adapters::consignee);
        const core::Cursor &c = a.cursor();
        for (int r = 0; r < c.physical_count(); ++r)
            for (int col = 0; col < c.schema().size(); ++col) {
                const Value v = c.value(r, col);
                if (!v.is_null())
                    raw += v.type() == Value::kind::datetime ? 19 : v.to_text().toUtf8().size();
            }
    }
    std::int64_t held = 0;
    for (auto _ : state) {
        // Fresh pages only: no block kept from an earlier load counts as free.
        core::cursor_store::spare::release();
        malloc_trim(0);
        const auto before = heap_in_use();
        {
            core::DataSession s;
            adapters::table_adapter a(*f->conn, s, adapters::consignee);
            held = heap_in_use() - before;
            benchmark::DoNotOptimize(a.cursor().count());
        }
    }
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
    state.counters["raw_MB"] = static_cast<double>(raw) / 1e6;
    state.counters["held_over_raw"] = static_cast<double>(held) / static_cast<double>(raw);
    state.counters["limit_ratio"] = 3.0;
}

void register_for(const char *name, fixture *f)
{
    const std::string b = std::string("cursor_fill/") + name;
    benchmark::RegisterBenchmark((b + "/bare_c_api").c_str(), bare_c_api, f)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
    benchmark::RegisterBenchmark((b + "/cursor").c_str(), cursor_fill, f)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
    benchmark::RegisterBenchmark((b + "/memory").c_str(), cursor_memory, f)->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sqlite_fixture = std::make_unique<fixture>(*db::connection_string::parse(QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ")));
    register_for("sqlite", sqlite_fixture.get());
    QByteArray server = qgetenv("PAKRO_BENCH_PG");
    if (server.isEmpty())
        server = qgetenv("PAKRO_TEST_PG");
    if (!server.isEmpty()) {
        postgres_fixture = std::make_unique<fixture>(*db::connection_string::parse(QString::fromUtf8(server)),
                                                     QStringLiteral("bench_cursor_fill_%1").arg(QCoreApplication::applicationPid()));
        register_for("postgres", postgres_fixture.get());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    postgres_fixture.reset();
    sqlite_fixture.reset();
    return 0;
}
