// The invoice register over 50 000 issued invoices of one business line on
// SQLite: the opening of "Számlák" (both pages loaded, the grids built), the
// issued list's load alone, a column filter on the customer name and the
// "Ma lejáró" reload. The opening and the load have the limit beside them: the
// statements they sent, replayed through the bare sqlite3 API in turns with
// them (counters bare_ms and ratio).
#include "bare_replay.h"
#include "db/connection.h"
#include "invoicing/bejovo_szamlak_rules.h"
#include "invoicing/szamlak.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

// Both the issued and the incoming invoices are filled up to this count, and the checks in the
// loops compare the loaded lists with it.
constexpr int invoices = 50000;

// Answers in place of a user, so that no box holds up a run: no to a yes/no question, ok to any
// other.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::no : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

struct fixture {
    QTemporaryDir dir;
    bare::database where{dir.filePath("register.db")};   // SQLite file, or a schema of its own on PostgreSQL
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<db::Connection> local;
    std::unique_ptr<bare::recording_connection> recorder;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;

    fixture()
    {
        platform::install_messages(&messages);
        // Points the grids' store at the temporary directory before the first form is built.
        ui::list_grid::set_store_file(dir.filePath("grids.ini"));
        conn = where.open();
        // The local database is a SQLite file of its own on either backend, as its provider is
        // fixed here. The register form takes it as its second connection.
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("local.db"));
        local = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        const QDate first(2024, 1, 1);
        db::in_transaction(*conn, [&] {
            conn->execute("INSERT INTO division (name) VALUES ('Belföld')");
            conn->execute("INSERT INTO division (name) VALUES ('Export')");
            // Creation dates run from 1 January (i % 60 = 0) to 29 February 2024 (59), and the
            // deadline is 8 days later. Invoices due on 1 March, the day the clock below is set
            // to, are those with i % 60 = 52, created on 22 February: 833 of them. The sums agree:
            // i = 950 has net 1050, VAT 270 and gross 1320. The division 1 + i % 2 counts on the
            // two rows inserted above having the ids 1 and 2.
            for (int i = 1; i <= invoices; ++i) {
                const QDate created = first.addDays(i % 60);
                conn->execute("INSERT INTO invoice_header (invoice_header_id, customer_name, creation_date, actual_date, "
                              "payment_deadline, payment_type_id, net_sum, vat_sum, gross_sum, total, division_id, zub) "
                              "VALUES (?, ?, ?, ?, ?, 2, ?, ?, ?, ?, ?, 1)",
                              {Value(i), Value(QStringLiteral("Vevő %1 Kft.").arg(i % 3000)), Value(core::wall_clock(created, QTime(9, 0))),
                               Value(core::wall_clock(created, QTime(0, 0))), Value(core::wall_clock(created.addDays(8), QTime(0, 0))),
                               Value(core::Decimal(1000 + i % 900, 0)), Value(core::Decimal(270, 0)),
                               Value(core::Decimal(1270 + i % 900, 0)), Value(core::Decimal(1270 + i % 900, 0)), Value(1 + i % 2)});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        recorder = std::make_unique<bare::recording_connection>(*conn);
        recorder->recording = false;
        ca = std::make_unique<services::catables>(*recorder, session, *ini);
        services::program_globals &g = services::globals();
        g.alk_jog = 3;
        g.zub = true;
        // A fixed day just after the last creation date, so that code asking this clock gets the
        // same answer whenever the benchmark is run.
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 1), QTime(10, 0)); };
    }
};

fixture &shared()
{
    return bare::per_backend<fixture>();
}

// Runs f once with the recorder on and hands over the statements it sent, for the replay. The
// recorder is shared by the benchmarks, hence the clear at the start. Statements sent straight
// through conn or local are not in the result, because the recorder sees what goes through ca.
template <typename F>
std::vector<bare::statement> recorded(F &&f)
{
    fixture &fx = shared();
    fx.recorder->recorded.clear();
    fx.recorder->recording = true;
    f();
    fx.recorder->recording = false;
    return std::move(fx.recorder->recorded);
}

void register_of_50000_opens(benchmark::State &state)
{
    fixture &f = shared();
    auto open = [&] { return std::make_unique<invoicing::szamlak>(*f.ca, *f.local); };
    // The opening alone, in the figure and in the replay; the closing is left out of both.
    auto close = [](std::unique_ptr<invoicing::szamlak> &form) {
        form->done(0);
        form.reset();
    };
    // Declared outside the timed lambda so that the form outlives it and can be closed apart. Each
    // opening is closed before the next; the assignment alone would build the new form while the
    // old one was still open.
    std::unique_ptr<invoicing::szamlak> form;
    const std::vector<bare::statement> sent = recorded([&] { form = open(); });
    close(form);
    bare::replay replay(f.where);
    bare::beside b;
    for (auto _ : state) {
        b.program([&] { form = open(); });
        // A list of another length would make the time meaningless, so the run is marked as
        // failed.
        if (form->h->model()->rowCount() != invoices)
            state.SkipWithError("unexpected list");
        state.PauseTiming();
        close(form);
        state.ResumeTiming();
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
}

void issued_list_alone(benchmark::State &state)
{
    fixture &f = shared();
    invoicing::szamlak_rules r(*f.ca);
    // The period takes in every creation date of the fixture, 1 January to 29 February 2024, which
    // is why the count below has to equal invoices.
    auto load = [&] { r.load(QDate(2023, 12, 1), QDate(2024, 3, 1), false); };
    const std::vector<bare::statement> sent = recorded(load);
    bare::replay replay(f.where);
    bare::beside b;
    for (auto _ : state) {
        b.program(load);
        if (r.invoice_count() != invoices)
            state.SkipWithError("unexpected list");
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
    // Closes what the last load left open, as the fixture goes on to serve other benchmarks.
    r.close();
}

// Keeps a register open for one benchmark call, so that the opening stays out of the timed loop.
// The destructor's body calls done(0) while the form still exists; the member itself is destroyed
// after that.
struct open_register {
    std::unique_ptr<invoicing::szamlak> form;
    open_register() { form = std::make_unique<invoicing::szamlak>(*shared().ca, *shared().local); }
    ~open_register() { form->done(0); }
};

void name_filter_over_50000(benchmark::State &state)
{
    open_register r;
    ui::list_grid *g = r.form->h;
    for (auto _ : state) {
        // Names repeat every 3000 invoices, so this text fits 17 of them: i = 1234, 4234 and so on
        // up to 49234.
        g->set_column_filter(1, QStringLiteral("Vevő 1234 "));
        if (g->model()->rowCount() == 0)
            state.SkipWithError("nothing filtered");
        state.PauseTiming();
        // Taking the filter off is not timed but needed: the next iteration has to filter the full
        // list again, not the one already narrowed.
        g->set_column_filter(1, QString());
        state.ResumeTiming();
    }
}

void due_today_reload(benchmark::State &state)
{
    open_register r;
    QCheckBox *due = r.form->issued_period.chkMaLejaroSzamlak;
    for (auto _ : state) {
        due->setChecked(true);
        state.PauseTiming();
        // The box has to be cleared for the next iteration, because setChecked(true) on a checked
        // box changes nothing and emits no signal. The reload that the clearing may cause stays
        // out of the figure.
        due->setChecked(false);
        state.ResumeTiming();
    }
}

// The incoming page's list over 50 000 incoming invoices of the business line,
// narrow and wide, the limit beside each. Its rows go into the shared database at its first run,
// after the issued page's benchmarks above, whose figures they leave alone.
void incoming_list_alone(benchmark::State &state)
{
    fixture &f = shared();
    // The static initialiser runs once in the process, although the function is called for both
    // arguments. A second fill would double the rows and the count check below would fail. The
    // inserts go through conn and so stay out of the recorder.
    static const bool filled = [&] {
        const QDate first(2024, 1, 1);
        db::in_transaction(*f.conn, [&] {
            for (int i = 1; i <= invoices; ++i) {
                const QDate created = first.addDays(i % 60);
                f.conn->execute("INSERT INTO invoice_incoming (invoice_number, customer_name, actual_date, creation_date, "
                                "payment_deadline, net_sum, vat_sum, gross_sum, paid_sum, cost_account, description, "
                                "division_id, zub) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, 1)",
                                {Value(QStringLiteral("B-%1/2024").arg(i)), Value(QStringLiteral("Szállító %1 Kft.").arg(i % 3000)),
                                 Value(core::wall_clock(created, QTime(0, 0))), Value(core::wall_clock(created, QTime(9, 0))),
                                 Value(core::wall_clock(created.addDays(8), QTime(0, 0))), Value(core::Decimal(1000 + i % 900, 0)),
                                 Value(core::Decimal(270, 0)), Value(core::Decimal(1270 + i % 900, 0)),
                                 Value(QStringLiteral("K%1").arg(i % 40)), Value(QStringLiteral("Üzemanyag %1").arg(i % 7)),
                                 Value(1 + i % 2)});
            }
        });
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    invoicing::bejovo_szamlak_rules r(*f.ca, QString());
    // narrow:0 loads the same rows wide, in the same order, as before.
    auto load = [&] {
        if (state.range(0)) {
            r.load(QDate(2023, 12, 1), QDate(2024, 3, 1), false);
            return;
        }
        // The wide load closes the table itself before it opens it again. The upper bound is
        // 23:59:59, so that the whole of 1 March belongs to the period.
        f.ca->close(QStringLiteral("invoice_incoming"));
        f.ca->open_table(QStringLiteral("invoice_incoming"),
                         db::filter("where (creation_date between ? and ? or creation_date is null) and coalesce(zub, 0) = ?",
                                    {Value(core::wall_clock(QDate(2023, 12, 1), QTime(0, 0))),
                                     Value(core::wall_clock(QDate(2024, 3, 1), QTime(23, 59, 59))), Value(1)}));
        r.invoices()->set_order(QStringLiteral("nev"));
    };
    const std::vector<bare::statement> sent = recorded(load);
    // Opens the SQLite file by the name the fixture gave it, so the two names have to agree. It
    // also ties this benchmark to SQLite, and register_postgres leaves it out.
    bare::sqlite_replay replay(f.dir.filePath("register.db"));
    bare::beside b;
    for (auto _ : state) {
        b.program(load);
        if (r.invoice_count() != invoices)
            state.SkipWithError("unexpected list");
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
    r.close();
}

} // namespace

// By default the library runs benchmarks in the order of their registration, which
// incoming_list_alone relies on to come last. A fixed number of iterations spares the slow ones
// the repeated trial calls with which the library would otherwise look for a count.
BENCHMARK(register_of_50000_opens)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(issued_list_alone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(name_filter_over_50000)->Unit(benchmark::kMillisecond);
BENCHMARK(due_today_reload)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(incoming_list_alone)->Arg(1)->Arg(0)->ArgName("narrow")->Unit(benchmark::kMillisecond)->Iterations(5);

// The same on PostgreSQL when a server is named (a fixture in a schema of its
// own, the limit replayed through libpq).
static void register_postgres()
{
    if (!bare::postgres_server())
        return;
    bare::on_postgres("register_of_50000_opens", register_of_50000_opens)->Unit(benchmark::kMillisecond)->Iterations(5);
    bare::on_postgres("issued_list_alone", issued_list_alone)->Unit(benchmark::kMillisecond)->Iterations(5);
    bare::on_postgres("name_filter_over_50000", name_filter_over_50000)->Unit(benchmark::kMillisecond);
    bare::on_postgres("due_today_reload", due_today_reload)->Unit(benchmark::kMillisecond)->Iterations(10);
}

int main(int argc, char **argv)
{
    // Qt reads this while the application object is constructed, so it has to be set before;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The register is built of widgets, and Qt requires a QApplication to exist before the first
    // widget is made.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Adds to the benchmarks that the macros registered before main, and has to be done before
    // they are run.
    register_postgres();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
