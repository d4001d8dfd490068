// Cash on delivery and the accounting export on SQLite: the COD list of
// 50 000 shipments loaded into "Utánvét kezelés" and filtered per keystroke,
// 10 000 invoices written to the accounting file, and the unbilled shipments
// feeder over 10 000 delivered shipments. The list's load has the limit beside
// it: the statements it sent, replayed through the bare sqlite3 API in turns
// with it (counters bare_ms and ratio).
#include "bare_replay.h"
#include "db/connection.h"
#include "invoicing/exportalas_kontir2000_rules.h"
#include "invoicing/riport_szamlazasi_tetelek.h"
#include "invoicing/utanvet.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/list_grid/list_grid.h"
#include "ui/list_grid/list_grid_model.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

// The checks below compare against this, so changing the number changes the loading and the
// expected row counts together.
constexpr int shipments = 50000;
constexpr int fed = 10000;  // of them on the user's line, uninvoiced
constexpr int invoices = 10000;

// Answers every message at once, so no box waits for a user during a run. A yes/no question gets
// no, anything else gets ok.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::no : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

// One database and one set of services for all the benchmarks here. The order of the members
// matters: they are destroyed in reverse, so ca goes before the settings, session and recorder it
// was built from, and the directory goes last, after the connections to the files in it.
struct fixture {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<bare::recording_connection> recorder;
    std::unique_ptr<db::Connection> local;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;

    fixture()
    {
        platform::install_messages(&messages);
        // The grid store lies in the new temporary directory, so a run starts without one left by
        // an earlier run.
        ui::list_grid::set_store_file(dir.filePath("grids.ini"));
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("cod.db"));
        conn = db::open(cs);
        // The same connection string with only the file changed: conn is already open on cod.db,
        // and local becomes a second database, which the feeder takes beside ca.
        cs.set("Data Source", dir.filePath("local.db"));
        local = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        // Days are spread by i % 60, from 1 January (i = 60) to 29 February 2024 (i = 59), so no
        // pick-up or invoice is later than the fixed clock set below.
        const QDate first(2024, 1, 1);
        // One transaction for all 60 500 inserts; otherwise SQLite would commit each of them
        // separately.
        db::in_transaction(*conn, [&] {
            for (int c = 1; c <= 500; ++c)
                conn->execute("INSERT INTO customer (customer_id, name, active, postal_code, pay_at_delivery_mode_id, vat_id) "
                              "VALUES (?, ?, 1, 1111, ?, '12345678-2-42')",
                              {Value(c), Value(QStringLiteral("Feladó %1 Kft.").arg(c)), Value(1 + c % 3)});
            // Customer 1 + i % 500 runs over the 500 ids inserted above, so each has 100
            // shipments, 20 of them among the first 10 000. The amount due and the amount
            // collected come from the same expression and are equal in every row.
            for (int i = 1; i <= shipments; ++i) {
                const QDate picked = first.addDays(i % 60);
                conn->execute("INSERT INTO pickup (tracking_number, customer_id, receiver, receiver_date, pickup_date, insert_date, "
                              "delivery_pay_at_delivery, shipment_pay_at_delivery_amount, pay_at_delivery_collected, "
                              "pay_at_delivery_collected_amount, transportation_cost, expense_incuring_shipper, zub) "
                              "VALUES (?, ?, 'Átvevő', ?, ?, ?, 1, ?, 1, ?, 2000, 1, ?)",
                              {Value(QStringLiteral("UT%1").arg(i, 8, 10, QLatin1Char('0'))), Value(1 + i % 500),
                               Value(core::wall_clock(picked.addDays(1), QTime(14, 0))), Value(core::wall_clock(picked, QTime(9, 0))),
                               Value(core::wall_clock(picked, QTime(8, 0))), Value(core::Decimal(500000 + i, 2)),
                               Value(core::Decimal(500000 + i, 2)), Value(i <= fed ? 1 : 0)});
            }
            // The sums agree in each row: i = 1 gives net 1001, VAT 270 and gross 1271. The names
            // repeat after 3000, so a name has three or four invoices.
            for (int i = 1; i <= invoices; ++i) {
                const QDate created = first.addDays(i % 60);
                conn->execute("INSERT INTO invoice_header (invoice_header_id, customer_name, creation_date, payment_deadline, "
                              "payment_type_id, net_sum, vat_sum, gross_sum, total, vat_category_3, vat_category_3_value, zub) "
                              "VALUES (?, ?, ?, ?, 2, ?, 270, ?, ?, '27%', 270, 1)",
                              {Value(i), Value(QStringLiteral("Vevő %1 Kft.").arg(i % 3000)), Value(core::wall_clock(created, QTime(9, 0))),
                               Value(core::wall_clock(created.addDays(8), QTime(0, 0))), Value(core::Decimal(1000 + i % 900, 0)),
                               Value(core::Decimal(1270 + i % 900, 0)), Value(core::Decimal(1270 + i % 900, 0))});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        // ca gets the recorder instead of conn, so what the program sends through ca can be
        // captured. Recording stays off except around the one load that is to be replayed.
        recorder = std::make_unique<bare::recording_connection>(*conn);
        recorder->recording = false;
        ca = std::make_unique<services::catables>(*recorder, session, *ini);
        services::program_globals &g = services::globals();
        g.alk_jog = 3;
        g.zub = true;
        // A fixed time, so that code asking this clock gets the same answer on any day the
        // benchmark runs.
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 1), QTime(10, 0)); };
    }
};

// Built on the first call, which comes before the timed loop of the benchmark that makes it; later
// benchmarks get the same data.
fixture &shared()
{
    static fixture f;
    return f;
}

void cod_list_of_50000_loads(benchmark::State &state)
{
    fixture &f = shared();
    invoicing::utanvet_rules r(*f.ca);
    // The row count is checked on every load, so a failed or partial load is reported as an error
    // and not as a good time.
    auto load = [&] {
        if (!r.load() || r.list()->count() != shipments)
            state.SkipWithError("unexpected list");
    };
    // Clearing first and recording a single load leaves exactly one load's statements in sent, so
    // one replay stands against one load.
    f.recorder->recorded.clear();
    f.recorder->recording = true;
    load();
    f.recorder->recording = false;
    const std::vector<bare::statement> sent = std::move(f.recorder->recorded);
    bare::sqlite_replay replay(f.dir.filePath("cod.db"));
    bare::beside b;
    // Load and replay alternate, so a slow spell of the machine touches both sides of the ratio.
    for (auto _ : state) {
        b.program(load);
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
    r.close();
}

void cod_screen_of_50000_opens(benchmark::State &state)
{
    fixture &f = shared();
    for (auto _ : state) {
        // The constructor alone has to fill the list, since the rows are counted right after it
        // without showing the form.
        auto form = std::make_unique<invoicing::utanvet>(*f.ca);
        if (form->g->model()->rowCount() != shipments)
            state.SkipWithError("unexpected list");
        // Closing and destroying the form are kept out of the time. The timer must run again
        // before the next round.
        state.PauseTiming();
        form->reject();
        form.reset();
        state.ResumeTiming();
    }
}

void cod_filter_per_keystroke(benchmark::State &state)
{
    fixture &f = shared();
    invoicing::utanvet form(*f.ca);
    QLineEdit *box = form.txtSzallitolevel;
    const QString typed = QStringLiteral("UT0001234");
    int at = 0;
    for (auto _ : state) {
        // The text grows from one character to nine and starts over: at = 0 gives "U", at = 8 the
        // whole text, at = 9 "U" again. Each text differs from the one before, so every setText
        // signals a change. Ten tracking numbers begin with the whole text, UT00012340 to
        // UT00012349.
        box->setText(typed.left(at % typed.size() + 1));
        ++at;
    }
    form.reject();
}

void export_of_10000_invoices(benchmark::State &state)
{
    fixture &f = shared();
    invoicing::exportalas_kontir2000_rules r(*f.ca);
    // Loaded once, outside the time, so only export_to is measured. The range covers every
    // invoice, as they were created from 1 January to 29 February.
    r.load(QDate(2023, 12, 1), QDate(2024, 3, 1));
    const QString path = f.dir.filePath("kontir.txt");
    for (auto _ : state) {
        if (!r.export_to(path))
            state.SkipWithError("export failed");
    }
    r.close();
}

void feeder_of_10000_shipments(benchmark::State &state)
{
    fixture &f = shared();
    for (auto _ : state) {
        // The count must be the same in every round, so this also fails if one round changes what
        // the next one finds.
        if (invoicing::riport_szamlazasi_tetelek(*f.ca, *f.local, Value(), Value(), Value(0)) != fed)
            state.SkipWithError("unexpected rows");
    }
}

} // namespace

BENCHMARK(cod_list_of_50000_loads)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(cod_screen_of_50000_opens)->Unit(benchmark::kMillisecond)->Iterations(3);
// 18 rounds are two full passes over the nine prefixes; a number that is not a multiple of nine
// would weigh short and long texts unevenly.
BENCHMARK(cod_filter_per_keystroke)->Unit(benchmark::kMillisecond)->Iterations(18);
BENCHMARK(export_of_10000_invoices)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(feeder_of_10000_shipments)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, as Qt picks its platform plugin there.
    // The forms can then be built without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
