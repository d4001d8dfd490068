// Reading a Varnik file of 10 000 lines into its work table and importing every
// row into an address and a shipment on SQLite, as "Beolvas" and "Importál" do:
// with fees (over the example tariff of docs/fees.md) and without. Beside it,
// the limit: the server statements the import sent, replayed through the bare
// sqlite3 API on a copy of the database as it was before (bare_ms, ratio).
#include "bare_replay.h"
#include "../tests/server/test_fees_tariff.h"
#include "db/connection.h"
#include "imports/importalas_rules.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "shell/local_database.h"
#include "shell/local_tables.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

const int lines = qEnvironmentVariableIntValue("PAKRO_BENCH_LINES") > 0 ? qEnvironmentVariableIntValue("PAKRO_BENCH_LINES") : 10000;

class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &text, buttons b) override
    {
        if (++shown <= 3)
            qWarning().noquote() << text;
        return b == buttons::yes_no ? answer::no : answer::ok;
    }
    int shown = 0;
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

struct fixture {
    QTemporaryDir dir;
    bare::database where{dir.filePath("import.db")};   // SQLite file, or a schema of its own on PostgreSQL
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<db::Connection> local;
    std::unique_ptr<bare::recording_connection> recorder;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;
    int run = 0;

    fixture()
    {
        platform::install_messages(&messages);
        conn = where.open();
        server::register_procedures();
        server::init_db(*conn);
        db::in_transaction(*conn, [&] {
            fees_example::write(*conn);
            conn->execute("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (5, 'Futár', 1, 'VP')");
            conn->execute("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES (8200, 'Veszprém', 'VP', 5)");
        });
        local = shell::local_database::open(dir.path());
        for (const shell::local_table &t : shell::staging_tables())
            local->execute(shell::create_local_table_sql(t));
        ini = std::make_unique<services::settings_record>(session, dir.path());
        recorder = std::make_unique<bare::recording_connection>(*conn);
        recorder->recording = false;
        ca = std::make_unique<services::catables>(*recorder, session, *ini);
        services::globals().alk_kod = 1;
        services::globals().clock = [] { return core::wall_clock(QDate(2024, 3, 5), QTime(10, 0)); };
    }

    QString file()
    {
        ++run;
        QByteArray bytes;
        for (int i = 0; i < lines; ++i) {
            const QString line = QStringLiteral("D;B%1-%2;24H;8200;Veszprém;Fő utca %3.;V;Címzett %3 Kft.;Kiss Anna;88/111;"
                                                "%4;%5;1;2,5;0;SZ-%3;Megjegyzés")
                                     .arg(run)
                                     .arg(i)
                                     .arg(i % 500)
                                     .arg(i % 3 == 0 ? 1 : 0)
                                     .arg(i % 3 == 0 ? 12500 : 0);
            bytes += platform::encode(line, platform::code_page::ibm852).bytes + "\r\n";
        }
        const QString path = dir.filePath(QStringLiteral("varnik%1.txt").arg(run));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

// PostgreSQL's replay goes to a twin of the fixture: made as it is, and given
// every import replayed, so that it stands where the fixture stood before.
struct twin_fixture : fixture {};

void BM_varnik_read_and_import(benchmark::State &state)
{
    fixture &f = bare::per_backend<fixture>();
    fixture *twin = f.where.backend == db::backend::postgres ? &bare::per_backend<twin_fixture>() : nullptr;
    const bool fees = state.range(0) != 0;
    bare::beside b;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = f.file();
        imports::importalas_rules rules(*f.ca, *f.local);
        rules.choose_layout(imports::layout::varnik);
        rules.file = path;
        rules.crlf = true;
        rules.tarifalassal = fees;
        rules.take_customer(fees_example::base_weight);
        if (!rules.read())
            state.SkipWithError("the file was not read");
        const QString before = f.dir.filePath(QStringLiteral("before%1.db").arg(f.run));
        if (!twin)
            f.conn->execute_script(QStringLiteral("VACUUM INTO '%1'").arg(before));
        f.recorder->recorded.clear();
        f.recorder->recording = true;
        state.ResumeTiming();
        b.program([&] { rules.import_first(); });
        f.recorder->recording = false;
        if (rules.imported() != lines)
            state.SkipWithError("not every row was imported");
        int skipped = 0;
        b.reference(state, [&] {
            bare::replay replay = twin ? bare::replay(twin->where) : bare::replay(before);
            replay.run(f.recorder->recorded);
            skipped = replay.skipped();
        });
        state.counters["statements"] = static_cast<double>(f.recorder->recorded.size());
        state.counters["left_out"] = skipped;
    }
    b.report(state);
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_varnik_read_and_import)->Arg(0)->Arg(1)->ArgName("tarifalassal")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

// The same on PostgreSQL when a server is named (a fixture in a schema of its
// own, the limit replayed through libpq into its twin).
static void register_postgres()
{
    if (!bare::postgres_server())
        return;
    bare::on_postgres("BM_varnik_read_and_import", BM_varnik_read_and_import)
        ->Arg(0)->Arg(1)->ArgName("tarifalassal")->Unit(benchmark::kSecond)->Iterations(1);
}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_postgres();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
