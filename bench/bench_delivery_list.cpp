// A courier's day of 400 stops on SQLite: preparing the run, merging it and
// replacing the day's dispatch rows (the preview left out), and staging it for DPD.
// The print run and the download have the limit beside them: the statements
// they sent, replayed through the bare sqlite3 API in turns with them
// (counters bare_ms and ratio).
#include "bare_replay.h"
#include "db/connection.h"
#include "depot/riport_kiszallitasi_lista.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

constexpr int stops = 400;
constexpr int courier = 7;

// A yes/no question gets yes here and anything else ok, so no box holds up a run.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::yes : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

// Members are destroyed in reverse order: ca before the settings, session and recorder it was made
// from, the connection after them, and the directory with the database file last.
struct fixture {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<bare::recording_connection> recorder;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;
    // The day in every benchmark's arguments. The shipments below are prepared for it at 7:00, so
    // the two must stay the same for the run to find its 400 rows.
    QDate day{2024, 3, 6};

    fixture()
    {
        platform::install_messages(&messages);
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("lista.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        ini = std::make_unique<services::settings_record>(session, dir.path());
        // ca works through the recorder, while the inserts below go straight to conn and can never
        // land among the recorded statements.
        recorder = std::make_unique<bare::recording_connection>(*conn);
        recorder->recording = false;
        ca = std::make_unique<services::catables>(*recorder, session, *ini);
        auto &g = services::globals();
        g.home = dir.path();
        g.alk_kod = 1;
        g.couriername = QStringLiteral("Kiss Péter");
        db::in_transaction(*conn, [&] {
            conn->execute("INSERT INTO courier (courier_id, name, active) VALUES (?, 'Kiss Péter', 1)", {Value(courier)});
            conn->execute("INSERT INTO customer (customer_id, name, postal_code, city, street) VALUES (88, 'Alfa Kft.', 1111, "
                          "'Budapest', 'Fő utca 1.')");
            // two shipments to every third consignee, so that a part of the stops merge
            for (int i = 0; i < stops; ++i) {
                // Numbers the consignees without gaps while i skips every third: i = 0, 1, 3, 4
                // insert the ids 1, 2, 3, 4. The 400 shipments thus go to 267 consignees, 133 of
                // them with two shipments and 134 with one.
                const int consignee = i - i / 3;
                // For i = 2 the formula gives 2, and id 3 would be taken here although i = 3
                // inserts it. So this round adds no consignee, and its shipment goes to id 2, the
                // one i = 1 inserted.
                if (i % 3 != 2)
                    conn->execute("INSERT INTO consignee (consignee_id, customer_id, name, postal_code, city, street, phone) "
                                  "VALUES (?, 88, ?, ?, 'Budapest', ?, '1/222')",
                                  {Value(consignee + 1), Value(QStringLiteral("Címzett %1").arg(consignee)), Value(1000 + consignee % 250),
                                   Value(QStringLiteral("Fő utca %1.").arg(consignee))});
                // Every shipment has the same courier and preparation time, so all 400 belong to
                // one run. Every tenth is marked as a return, 40 in all.
                conn->execute("INSERT INTO pickup (tracking_number, customer_id, consignee_id, pickup_date, service_id, shipment_type_id, "
                              "shipment_packs, shipment_weight, deleted_record, prepared_for_delivery, prepared_for_delivery_courier_id, "
                              "delivery_return) VALUES (?, 88, ?, ?, 3, 2, 1, 1.5, 0, ?, ?, ?)",
                              {Value(QStringLiteral("BX%1").arg(i, 6, 10, QChar(u'0'))), Value(i % 3 == 2 ? consignee : consignee + 1),
                               Value(QDateTime(QDate(2024, 3, 4), QTime(9, 0))), Value(QDateTime(day, QTime(7, 0))), Value(courier),
                               Value(i % 10 == 0 ? 1 : 0)});
            }
        });
    }
};

fixture &shared()
{
    static fixture f;
    return f;
}

// The statements one turn sends.
template <typename F>
std::vector<bare::statement> recorded(fixture &f, F &&turn)
{
    // Whatever an earlier benchmark recorded is dropped first. The turn really runs once here,
    // before any timing, so its changes to the database are in place when the loop starts.
    f.recorder->recorded.clear();
    f.recorder->recording = true;
    turn();
    f.recorder->recording = false;
    return std::move(f.recorder->recorded);
}

// The run's download alone (the work cursor made from it included).
void prepare_the_run(benchmark::State &state)
{
    fixture &f = shared();
    depot::riport_kiszallitasi_lista program(*f.ca);
    const depot::riport_kiszallitasi_lista::arguments a{f.day, courier};
    // A missing cursor or one without exactly 400 rows is an error, so an empty download cannot
    // pass for a fast one.
    auto prepare = [&] {
        auto tmp = program.prepare(a);
        if (!tmp || tmp->count() != stops)
            state.SkipWithError("unexpected run");
    };
    // One recorded turn serves all the replays, which works because every turn asks for the same
    // day and courier.
    const std::vector<bare::statement> sent = recorded(f, prepare);
    bare::sqlite_replay replay(f.dir.filePath("lista.db"));
    bare::beside b;
    for (auto _ : state) {
        b.program(prepare);
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
}
// Without a fixed number of iterations the library may call the function several times with a
// growing count, and each call records its statements anew.
BENCHMARK(prepare_the_run)->Unit(benchmark::kMillisecond);

void prepare_merge_and_dispatch(benchmark::State &state)
{
    fixture &f = shared();
    depot::riport_kiszallitasi_lista program(*f.ca);
    const depot::riport_kiszallitasi_lista::arguments a{f.day, courier};
    // Merging works on the downloaded cursor, but replace_dispatches gets the run itself and not
    // the merged one. The recorded turn has already written the day's rows, so the timed turns
    // replace existing ones.
    auto print_run = [&] {
        auto tmp = program.prepare(a);
        auto merged = depot::riport_kiszallitasi_lista::merge(*tmp);
        if (!program.replace_dispatches(*tmp, a))
            state.SkipWithError("the dispatch rows were not replaced");
        // The merged cursor is not used for anything else; reading its count keeps the compiler
        // from dropping the result.
        benchmark::DoNotOptimize(merged->count());
    };
    const std::vector<bare::statement> sent = recorded(f, print_run);
    bare::sqlite_replay replay(f.dir.filePath("lista.db"));
    bare::beside b;
    for (auto _ : state) {
        b.program(print_run);
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
}
BENCHMARK(prepare_merge_and_dispatch)->Unit(benchmark::kMillisecond);

void stage_for_dpd(benchmark::State &state)
{
    fixture &f = shared();
    depot::riport_kiszallitasi_lista program(*f.ca);
    const depot::riport_kiszallitasi_lista::arguments a{f.day, courier};
    for (auto _ : state) {
        // Emptying the table and downloading the run are not timed. Each round so stages onto an
        // empty table; otherwise the parcels of earlier rounds would still be there.
        state.PauseTiming();
        f.conn->execute("DELETE FROM dpd_parcel");
        auto tmp = program.prepare(a);
        state.ResumeTiming();
        // Only the staging is meant to be measured, though tmp is also released at the end of the
        // round, while the timer runs.
        benchmark::DoNotOptimize(program.stage(*tmp, a).deliveries);
    }
}
BENCHMARK(stage_for_dpd)->Unit(benchmark::kMillisecond);

} // namespace

// This main creates no Qt application object, so whatever is measured here has to work without
// one.
BENCHMARK_MAIN();
