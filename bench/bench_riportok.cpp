// The delivered-shipments sheet and the delivery-confirmation file of a period
// of 50 000 delivered shipments on SQLite: the download, the selection and the write.
// The sheet has the limit beside it: the statements it sent, replayed through
// the bare sqlite3 API in turns with it (counters bare_ms and ratio).
#include "bare_replay.h"
#include "db/connection.h"
#include "platform/messages.h"
#include "reporting/riportok_rules.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/dialogs/list_output.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

constexpr int shipments = 50000;

// Answers in place of a user, so that no message box holds up a timed run: box returns ok at once
// and the other two do nothing.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons) override { return answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

// Replaces the steps of an export that need a user or another program: the file choice returns the
// path stored in answer, and opening or browsing the result does nothing.
struct quiet_shell : ui::list_output_shell {
    QString answer;
    QString choose_export_file(QWidget *) override { return answer; }
    void open_file(const QString &) override {}
    void browse(core::Cursor &, const QString &, QWidget *) override {}
};

// The order of the members matters, as they are destroyed from the last to the first: ca goes
// before the ini, session and recorder it was built from, the recorder before conn, and dir, which
// removes the files, comes last.
struct fixture {
    QTemporaryDir dir;
    bare::database where{dir.filePath("riport.db")};   // SQLite file, or a schema of its own on PostgreSQL
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<bare::recording_connection> recorder;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;
    quiet_shell shell;
    QDate day{2024, 3, 6};

    fixture()
    {
        platform::install_messages(&messages);
        ui::install_list_output_shell(&shell);
        shell.answer = dir.filePath("kezbesitett.xlsx");
        conn = where.open();
        server::register_procedures();
        server::init_db(*conn);
        ini = std::make_unique<services::settings_record>(session, dir.path());
        // The recorder wraps conn and ca works through the recorder, so the statements of the
        // measured code can be captured. The inserts below go to conn directly. Recording stays
        // off outside the trial press in delivered_sheet.
        recorder = std::make_unique<bare::recording_connection>(*conn);
        recorder->recording = false;
        ca = std::make_unique<services::catables>(*recorder, session, *ini);
        services::globals().home = dir.path();
        // Without the common transaction SQLite would commit each of the 50501 inserts on its own.
        db::in_transaction(*conn, [&] {
            conn->execute("INSERT INTO customer (customer_id, name, postal_code, city, street, active) VALUES (88, 'Alfa Kft.', 1111, "
                          "'Budapest', 'Fő utca 1.', 1)");
            for (int i = 0; i < 500; ++i)
                conn->execute("INSERT INTO consignee (consignee_id, customer_id, name, postal_code, city, street, phone, contact) "
                              "VALUES (?, 88, ?, ?, 'Budapest', ?, '1/222', 'Nagy Béla')",
                              {Value(i + 1), Value(QStringLiteral("Címzett %1").arg(i)), Value(1000 + i % 250),
                               Value(QStringLiteral("Fő utca %1.").arg(i))});
            // Shipment 7 becomes BX0000007 and goes to consignee 8, as i % 500 + 1 stays within
            // the ids 1 to 500 inserted above. Its receipt is at 8:00:07; the largest offset,
            // 29999 seconds, gives 16:19:59, so every receiver_date falls on day, the date the
            // benchmarks ask for.
            for (int i = 0; i < shipments; ++i)
                conn->execute("INSERT INTO pickup (tracking_number, customer_id, consignee_id, pickup_date, shipment_packs, "
                              "shipment_weight_measured, shipment_pay_at_delivery_amount, deleted_record, receiver, receiver_date) "
                              "VALUES (?, 88, ?, ?, 1, 2.5, 1499.50, 0, 'Átvevő', ?)",
                              {Value(QStringLiteral("BX%1").arg(i, 7, 10, QChar(u'0'))), Value(i % 500 + 1),
                               Value(QDateTime(day.addDays(-1), QTime(9, 0))), Value(QDateTime(day, QTime(8, 0)).addSecs(i % 30000))});
        });
    }
};

fixture &shared()
{
    return bare::per_backend<fixture>();
}

void delivered_sheet(benchmark::State &state)
{
    fixture &f = shared();
    reporting::riportok_rules rules(*f.ca);
    auto sheet = [&] { rules.delivered_excel(reporting::report_period::day(f.day)); };
    // The recorder is shared and the library may call this function several times while it looks
    // for an iteration count, so statements left from before are dropped first.
    f.recorder->recorded.clear();
    f.recorder->recording = true;
    // One untimed press with the recorder on yields the statements for the replay. Recording ends
    // before the loop, so the timed presses add nothing to the list.
    sheet();
    f.recorder->recording = false;
    const std::vector<bare::statement> sent = std::move(f.recorder->recorded);
    bare::replay replay(f.where);
    bare::beside b;
    for (auto _ : state) {
        b.program(sheet);
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
}
BENCHMARK(delivered_sheet)->Unit(benchmark::kMillisecond);

void confirmation_file(benchmark::State &state)
{
    fixture &f = shared();
    reporting::riportok_rules rules(*f.ca);
    const QString target = f.dir.filePath("visszaig.dbf");
    // A fixed path takes the place of the user's choice, and each iteration writes to the same
    // file. The lambda refers to the local target, which lives until the loop is over.
    rules.choose_dbf_file = [&] { return target; };
    for (auto _ : state)
        rules.delivered_dbf(reporting::report_period::day(f.day));
}
BENCHMARK(confirmation_file)->Unit(benchmark::kMillisecond);

// The download alone, for comparison with the two presses.
void delivered_download(benchmark::State &state)
{
    fixture &f = shared();
    const reporting::report_period p = reporting::report_period::day(f.day);
    for (auto _ : state) {
        // The close is timed along with the download, and the next iteration starts with the list
        // closed again.
        f.ca->open_delivered(Value(p.from()), Value(p.until()));
        f.ca->close_delivered();
    }
}
BENCHMARK(delivered_download)->Unit(benchmark::kMillisecond);

// The selection alone over a downloaded list.
void delivered_selection(benchmark::State &state)
{
    fixture &f = shared();
    reporting::riportok_rules rules(*f.ca);
    const reporting::report_period p = reporting::report_period::day(f.day);
    f.ca->open_delivered(Value(p.from()), Value(p.until()));
    // open_delivered has to come first, since the result of find is dereferenced here. The loop
    // reads through d, so close_delivered has to wait until after it.
    const core::Cursor &d = *f.session.find(QStringLiteral("cdelivered"));
    for (auto _ : state) {
        // Taking the counts through DoNotOptimize keeps the compiler from dropping them as unused.
        // The figure is the sum of both selections.
        benchmark::DoNotOptimize(rules.delivered_sheet_rows(d)->count());
        benchmark::DoNotOptimize(rules.confirmation_rows(d)->count());
    }
    f.ca->close_delivered();
}
BENCHMARK(delivered_selection)->Unit(benchmark::kMillisecond);

} // namespace

// The same on PostgreSQL when a server is named (a fixture in a schema of its
// own, the limit replayed through libpq).
static void register_postgres()
{
    if (!bare::postgres_server())
        return;
    bare::on_postgres("delivered_sheet", delivered_sheet)->Unit(benchmark::kMillisecond);
    bare::on_postgres("confirmation_file", confirmation_file)->Unit(benchmark::kMillisecond);
    bare::on_postgres("delivered_download", delivered_download)->Unit(benchmark::kMillisecond);
    bare::on_postgres("delivered_selection", delivered_selection)->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // An option the library does not know ends the program with exit code 1 before a benchmark has
    // asked for its fixture.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Has to stand before RunSpecifiedBenchmarks, which runs what is registered by then.
    register_postgres();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

