// A courier given to every postal code from 1000 to 9999 on the settings
// screen's postal-code page, over 3 000 codes on SQLite: one write per code, as
// the page does it. Our target: under 2 s.
#include "db/connection.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "shell/beallitasok_rules.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The codes are 1000, 1003 and so on up to 1000 + 2999 x 3 = 9997. One more would be 10000,
// outside the assigned range, and the check on the written count would fail.
constexpr int codes = 3000;

struct fixture {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;

    fixture()
    {
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("range.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        db::in_transaction(*conn, [&] {
            for (int id : {7, 8})
                conn->execute("INSERT INTO courier (courier_id, name, active) VALUES (?, ?, 1)",
                              {core::Value(id), core::Value(QStringLiteral("Futár %1").arg(id))});
            for (int i = 0; i < codes; ++i)
                conn->execute("INSERT INTO postal_code (postal_code, city) VALUES (?, ?)",
                              {core::Value(1000 + i * 3), core::Value(QStringLiteral("Település %1").arg(i))});
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        ca->open_postal_code();
        // The cursor exists in the session only once open_postal_code has run, and the result of
        // find is used directly, so these two lines cannot change places.
        session.find("cPostal_Code")->hold_writes(true);
    }
};

void courier_over_the_whole_range(benchmark::State &state)
{
    // Static, so the 3 000 codes are inserted once, before the timed loop.
    static fixture f;
    shell::iranyitoszamok_rules rules(*f.ca);
    int courier = 7;
    for (auto _ : state) {
        // The first pass assigns 8, the next 7, and both couriers exist in the fixture. The codes
        // start without a courier, so the first pass changes them all too.
        courier = courier == 7 ? 8 : 7;   // every code changes on every run
        const int written = rules.assign_range(1000, 9999, shell::range_target::courier, core::Value(courier), {});
        if (written != codes)
            state.SkipWithError("not every code was written");
    }
    state.counters["codes"] = codes;
}
BENCHMARK(courier_over_the_whole_range)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// No screen is created here, so the stock main without a Qt application object is enough.
BENCHMARK_MAIN();
