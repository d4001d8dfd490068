// The shipment register over a period of 50 000 shipments on SQLite: the
// opening (get_pickups into the list, the grid built with its colours and fitted
// columns), the list's load alone, a column filter and a "Keresés:" search that
// finds nothing (the whole list is read) or finds the last row. The opening and
// the load have the limit beside them: the statements they sent, replayed
// through the bare sqlite3 API in turns with them (counters bare_ms and ratio).
#include "bare_replay.h"
#include "db/connection.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/list_grid/list_grid.h"
#include "waybills/nyilvantartas_sql.h"
#include "waybills/nyilvantartas_sql_rules.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

constexpr int shipments = 50000;

// Answers no to a yes/no question and ok to anything else, without waiting, so no dialogue can
// stop a run and no question is agreed to.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::no : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

// catables is built on the recorder and the recorder on the connection, so they are declared in
// that order and destroyed in the reverse one.
struct fixture {
    QTemporaryDir dir;
    bare::database where{dir.filePath("register.db")};   // SQLite file, or a schema of its own on PostgreSQL
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<bare::recording_connection> recorder;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;

    fixture()
    {
        platform::install_messages(&messages);
        // Set before the first grid is created, so the grids' store file lies in the temporary
        // directory.
        ui::list_grid::set_store_file(dir.filePath("grids.ini"));
        conn = where.open();
        server::register_procedures();
        server::init_db(*conn);
        // Runs an INSERT and reads the generated key from its result, so the statement passed in
        // has to end in RETURNING with one column.
        auto id = [&](const QString &sql, const std::vector<Value> &p) { return static_cast<int>(conn->query(sql, p).scalar().to_int()); };
        db::in_transaction(*conn, [&] {
            for (int i = 1; i <= 40; ++i)
                conn->execute("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (?, ?, 1, 'BP')",
                              {Value(i), Value(QStringLiteral("Futár %1").arg(i))});
            // The generated keys are collected rather than assumed. This gives 2 000 customers
            // and, with five each, 10 000 consignees.
            std::vector<int> customers, consignees;
            for (int i = 0; i < 2000; ++i) {
                const int c = id("INSERT INTO customer (name, postal_code, city, street) VALUES (?, 1111, 'Budapest', 'Fő utca 1.') "
                                 "RETURNING customer_id",
                                 {Value(QStringLiteral("Ügyfél %1 Kft.").arg(i))});
                customers.push_back(c);
                for (int k = 0; k < 5; ++k)
                    consignees.push_back(id("INSERT INTO consignee (customer_id, name, postal_code, city, street, phone, contact) "
                                            "VALUES (?, ?, 9021, 'Győr', 'Híd utca 3.', '96/123456', 'Kovács') RETURNING consignee_id",
                                            {Value(c), Value(QStringLiteral("Címzett %1-%2 Bt.").arg(i).arg(k))}));
            }
            const QDate days[] = {QDate(2024, 3, 4), QDate(2024, 3, 5), QDate(2024, 3, 6)};
            // Customers repeat every 2 000 shipments and consignees every 10 000, so each
            // consignee gets 5 shipments. The two indexes run independently: shipment 1 has
            // customer 1 but the consignee named 0-1. Pickup days rotate over 4, 5 and 6 March.
            for (int i = 0; i < shipments; ++i) {
                const size_t n = static_cast<size_t>(i);
                // Courier numbers stay within the 40 inserted above: shipment 0 has 1 for pickup
                // and 8 for delivery, shipment 33 has 34 and 1. Every fourth shipment has a note
                // and every second an arrival scan; the others hold null.
                conn->execute("INSERT INTO pickup (tracking_number, customer_id, consignee_id, pickup_date, delivery_date, "
                              "shipment_packs, shipment_weight, shipment_type_id, service_id, pickup_courier_id, delivery_courier_id, "
                              "depot_group, note, arrival_scan, shipment_weight_measured_count) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, 2, 3, ?, ?, 'BP', ?, ?, ?)",
                              {Value(QStringLiteral("R%1").arg(i, 8, 10, QLatin1Char('0'))), Value(customers[n % customers.size()]),
                               Value(consignees[n % consignees.size()]), Value(core::wall_clock(days[i % 3], QTime(8, i % 60))),
                               Value(core::wall_clock(days[i % 3].addDays(1), QTime(0, 0))), Value(1 + i % 3),
                               Value(core::Decimal(1000 + i % 9000, 3)), Value(1 + i % 40), Value(1 + (i + 7) % 40),
                               i % 4 ? Value() : Value(QStringLiteral("Hívja a címzettet %1").arg(i)),
                               i % 2 ? Value(core::wall_clock(days[i % 3], QTime(9, 0))) : Value(), Value(i % 3)});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        // The rows above were inserted through the bare connection. From here on catables talks to
        // the recorder instead, which stays switched off until recorded() needs it.
        recorder = std::make_unique<bare::recording_connection>(*conn);
        recorder->recording = false;
        ca = std::make_unique<services::catables>(*recorder, session, *ini);
        services::program_globals &g = services::globals();
        g.alk_jog = 3;
        // Today is fixed to the middle one of the three pickup days.
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 5), QTime(10, 0)); };
    }
};

fixture &shared()
{
    return bare::per_backend<fixture>();
}

// What a run of f sent to the server, recorded once.
template <typename F>
std::vector<bare::statement> recorded(F &&f)
{
    // f has to work through the catables of this same fixture, because only that one's recorder is
    // switched on here.
    fixture &fx = shared();
    // The previous call moved the list out, which leaves a vector in an unspecified state, so it
    // is cleared before anything is recorded.
    fx.recorder->recorded.clear();
    fx.recorder->recording = true;
    f();
    fx.recorder->recording = false;
    return std::move(fx.recorder->recorded);
}

void period_of_50000_opens(benchmark::State &state)
{
    // The first call builds the whole database. It stands before the loop, so the inserts are not
    // part of the time.
    fixture &f = shared();
    auto open = [&] {
        auto form = std::make_unique<waybills::nyilvantartas_sql>(*f.ca);
        form->open(Value());
        return form;
    };
    // One opening before the loop collects the statements to replay. Its form is destroyed at
    // once, and the first opening in the process is thereby not among the timed ones.
    const std::vector<bare::statement> sent = recorded([&] { open(); });
    bare::replay replay(f.where);
    bare::beside b;
    for (auto _ : state) {
        // Declared outside the lambda, so the form outlives the measured opening: its rows can be
        // checked, and it is destroyed below with the timer paused.
        std::unique_ptr<waybills::nyilvantartas_sql> form;
        b.program([&] { form = open(); });
        // The fixture inserts exactly this many shipments, so any other count means that the
        // opening did not read the whole period and its time would mislead.
        if (form->grdLista->model()->rowCount() != shipments)
            state.SkipWithError("unexpected list");
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
    state.counters["statements"] = static_cast<double>(sent.size());
}

// The list alone: get_pickups read into cpickups through the facade, narrow
// as the register asks for it (1) or every column of the view (0).
void period_list_alone(benchmark::State &state)
{
    fixture &f = shared();
    const adapters::list_columns narrow = state.range(0) ? waybills::nyilvantartas_sql_rules::list_columns() : adapters::list_columns{};
    auto load = [&] {
        // Closing first lets the same function serve the recording and every pass, each of which
        // reads the list afresh.
        f.ca->close_pickups();
        // The upper bound carries a time because pickups do too, from 8:00 to 8:59. A bare date
        // taken as midnight would lose the 16 666 shipments of 6 March.
        f.ca->open_pickups(Value("2024-03-04"), Value("2024-03-06 23:59:59"), true, narrow);
    };
    const std::vector<bare::statement> sent = recorded(load);
    bare::replay replay(f.where);
    bare::beside b;
    for (auto _ : state) {
        b.program(load);
        // The cursor is looked up in the fixture's session, the same one that catables was given.
        if (f.session.find(QStringLiteral("cpickups"))->count() != shipments)
            state.SkipWithError("unexpected list");
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
    f.ca->close_pickups();
}

// Opens the register in its constructor, so a benchmark that declares it before the loop times
// only work on a list already loaded.
struct open_register {
    std::unique_ptr<waybills::nyilvantartas_sql> form;
    open_register()
    {
        form = std::make_unique<waybills::nyilvantartas_sql>(*shared().ca);
        form->open(Value());
    }
};

void column_filter_over_50000(benchmark::State &state)
{
    open_register r;
    ui::list_grid *g = r.form->grdLista;
    for (auto _ : state) {
        // Customer 1234 has five consignees whose names start this way, each with 5 shipments, so
        // 25 rows carry the text. The closing hyphen keeps longer numbers out.
        g->set_column_filter(4, QStringLiteral("Címzett 1234-"));
        if (g->model()->rowCount() == 0)
            state.SkipWithError("nothing filtered");
        state.PauseTiming();
        // The filter is removed with the timer paused, so the next pass filters all 50 000 rows
        // again.
        g->set_column_filter(4, QString());
        state.ResumeTiming();
    }
}

void search_over_50000(benchmark::State &state)
{
    open_register r;
    for (auto _ : state)
        if (r.form->rules().search(QStringLiteral("NINCS ILYEN SZÖVEG")))
            state.SkipWithError("found");
}

void search_found_at_the_end(benchmark::State &state)
{
    open_register r;
    // The number sought is R00049999, that of the shipment inserted last: 50 000 - 1, padded to
    // eight digits as in the fixture.
    for (auto _ : state)
        if (!r.form->rules().search(QStringLiteral("R%1").arg(shipments - 1, 8, 10, QLatin1Char('0'))))
            state.SkipWithError("not found");
}

} // namespace

BENCHMARK(period_of_50000_opens)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(period_list_alone)->Arg(1)->Arg(0)->ArgName("narrow")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(column_filter_over_50000)->Unit(benchmark::kMillisecond);
BENCHMARK(search_over_50000)->Unit(benchmark::kMillisecond);
BENCHMARK(search_found_at_the_end)->Unit(benchmark::kMillisecond);

// The same on PostgreSQL when a server is named (a fixture in a schema of its
// own, the limit replayed through libpq).
static void register_postgres()
{
    if (!bare::postgres_server())
        return;
    // These registrations repeat the arguments and iteration counts of the BENCHMARK lines above.
    // Keep the two sets in step, or the figures of the two servers cannot be compared.
    bare::on_postgres("period_of_50000_opens", period_of_50000_opens)->Unit(benchmark::kMillisecond)->Iterations(5);
    bare::on_postgres("period_list_alone", period_list_alone)->Arg(1)->Arg(0)->ArgName("narrow")->Unit(benchmark::kMillisecond)->Iterations(3);
    bare::on_postgres("column_filter_over_50000", column_filter_over_50000)->Unit(benchmark::kMillisecond);
    bare::on_postgres("search_over_50000", search_over_50000)->Unit(benchmark::kMillisecond);
    bare::on_postgres("search_found_at_the_end", search_found_at_the_end)->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The BENCHMARK macros register before main starts, these at run time. They have to be in
    // place before RunSpecifiedBenchmarks, which runs only what is registered by then.
    register_postgres();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
