// Filling a cursor of 100 000 consignees through the adapter, against a bare
// loop over SQLite's C API and against QSqlQuery over the same file; and
// saving 10 000 changed rows.
#include "adapters/party_tables.h"
#include "adapters/table_adapter.h"
#include "db/connection.h"
#include "server/schema.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// The fill, the reserves and the rates of the three reading benchmarks share this number, so it
// can be changed in one place. save_changed_rows counts on at least 10 000 rows.
constexpr int row_count = 100000;

// dir is declared first and so destroyed last: the connection closes before the directory holding
// its file is removed.
struct fixture {
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<db::Connection> conn;

    fixture()
    {
        file = dir.filePath("bench.db");
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", file);
        conn = db::open(cs);
        server::create_tables(*conn, {&adapters::consignee});
        // One transaction around all the inserts; otherwise SQLite would commit each row by itself
        // and the setup would take far longer.
        db::in_transaction(*conn, [&] {
            // The values repeat at different rates: the postal code starts again at 1000 when i is
            // 9000, and each of the 500 customer ids gets 200 rows. The activity dates are one
            // second apart.
            for (int i = 0; i < row_count; ++i)
                conn->execute("INSERT INTO consignee (name, city, contact, email, phone, postal_code, street, active, customer_id, "
                              "last_activity_date, online, code, ltd, lng) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, 0, ?, ?, ?)",
                              {core::Value(QStringLiteral("Címzett Kft. %1").arg(i)), core::Value(QStringLiteral("Győr")),
                               core::Value(QStringLiteral("Kovács Péter")), core::Value(QStringLiteral("c%1@pelda.hu").arg(i)),
                               core::Value(QStringLiteral("+36 1 234 5678")), core::Value(1000 + i % 9000),
                               core::Value(QStringLiteral("Fő utca %1.").arg(i % 200)), core::Value(i % 500),
                               core::Value(QDateTime(QDate(2012, 1, 1), QTime(8, 0)).addSecs(i)),
                               core::Value(QStringLiteral("K%1").arg(i)), core::Value(*core::Decimal::parse("47.68749812")),
                               core::Value(*core::Decimal::parse("17.63512345"))});
        });
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so the inserts are in
// no figure. All later calls get the same database.
fixture &shared()
{
    static fixture f;
    return f;
}

void adapter_fill(benchmark::State &state)
{
    auto &f = shared();
    for (auto _ : state) {
        // Session and adapter are made anew in each pass, so no pass can reuse the rows of the one
        // before. Their destruction is timed too.
        core::DataSession s;
        adapters::table_adapter a(*f.conn, s, adapters::consignee);
        benchmark::DoNotOptimize(a.cursor().count());
    }
    state.SetItemsProcessed(state.iterations() * row_count);
}

// Reads every column into owned values, as any cursor must.
void bare_c_api(benchmark::State &state)
{
    auto &f = shared();
    sqlite3 *h = nullptr;
    // Opened once, outside the loop: the figure holds preparing, stepping and copying, but not the
    // opening of the file.
    sqlite3_open_v2(f.file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = ("SELECT " + adapters::consignee.select_text()).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        std::vector<std::vector<std::string>> rows;
        rows.reserve(row_count);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> r;
            r.reserve(18);
            // 18 columns are read here and in qsqlquery, 1 800 000 cells a pass in both. The
            // number has to follow the column list of select_text.
            for (int c = 0; c < 18; ++c) {
                // The pointer holds only until the next step, hence the copy into a string. It is
                // null for an SQL NULL, which becomes an empty string because std::string cannot
                // be built from a null pointer.
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                r.emplace_back(p ? p : "");
            }
            rows.push_back(std::move(r));
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(rows.size());
    }
    sqlite3_close(h);
    state.SetItemsProcessed(state.iterations() * row_count);
}

void qsqlquery(benchmark::State &state)
{
    auto &f = shared();
    {
        // The inner block ends the life of d before removeDatabase is called; Qt warns of a
        // connection still in use while a handle to it exists.
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "bench");
        d.setDatabaseName(f.file);
        d.open();
        for (auto _ : state) {
            QSqlQuery q(d);
            // Set before exec: a forward-only query lets Qt drop the rows already passed instead
            // of caching them beside our own copy.
            q.setForwardOnly(true);
            q.exec("SELECT " + adapters::consignee.select_text());
            std::vector<std::vector<QVariant>> rows;
            rows.reserve(row_count);
            while (q.next()) {
                std::vector<QVariant> r;
                r.reserve(18);
                for (int c = 0; c < 18; ++c)
                    r.push_back(q.value(c));
                rows.push_back(std::move(r));
            }
            benchmark::DoNotOptimize(rows.size());
        }
        d.close();
    }
    QSqlDatabase::removeDatabase("bench");
    state.SetItemsProcessed(state.iterations() * row_count);
}

void save_changed_rows(benchmark::State &state)
{
    auto &f = shared();
    int round = 0;
    for (auto _ : state) {
        // Loading the rows and editing them happen with the clock stopped; timing resumes just
        // before the save.
        state.PauseTiming();
        core::DataSession s;
        adapters::table_adapter a(*f.conn, s, adapters::consignee, db::filter("where consignee_id <= 10000"));
        auto &c = a.cursor();
        c.hold_writes(true);
        // round makes the city differ from one pass of the loop to the next (Pécs 0, then Pécs 1),
        // so there is a new value to save.
        for (c.go_top(); !c.eof(); c.skip())
            c.set("city", core::Value(QStringLiteral("Pécs %1").arg(round)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(a.save(true, true));
        ++round;
    }
    // The same 10 000 as the upper bound in the filter above; the two must be changed together.
    state.SetItemsProcessed(state.iterations() * 10000);
}

} // namespace

// Benchmarks run in the order of registration by default, so the save changes the shared file only
// after the three reads have been measured.
BENCHMARK(adapter_fill)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_c_api)->Unit(benchmark::kMillisecond);
BENCHMARK(qsqlquery)->Unit(benchmark::kMillisecond);
BENCHMARK(save_changed_rows)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
