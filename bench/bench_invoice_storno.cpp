// The storno of a 1 000-line invoice on SQLite (the most lines one issue
// writes): the mark, the release of 1 000 shipments and lines, the negated
// document with its 1 000 lines in one unit of work; then the whole step of the
// form with the document's print (two copies) to a recording output.
#include "db/connection.h"
#include "invoicing/szamla_storno.h"
#include "invoicing/szamlazas_rules.h"
#include "platform/messages.h"
#include "platform/report/output.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The header totals in the fixture are written out for 1000 lines, so a change here has to be
// carried over to them.
constexpr int lines = 1000;

using core::Decimal;
using core::Value;

// Answers ok to every box at once, so nothing waits for a user while the timer runs, and counts
// the boxes. The count adds up over all passes of a benchmark and is reported as the counter
// boxes.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons) override
    {
        ++boxes;
        return answer::ok;
    }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
    int boxes = 0;
};

// Takes the place of a printer: it adds up the page counts of the documents handed to it and
// returns a default print_result. The total covers all passes of the benchmark, not one storno.
class recording_output : public platform::report::report_output {
public:
    platform::report::print_result print(const platform::report::document &d, platform::report::print_mode) override
    {
        pages += static_cast<int>(d.pages.size());
        return {};
    }
    int pages = 0;
};

// Members are destroyed in reverse order: catables goes before the settings, session and
// connection it was built from, and the temporary directory goes last, after the connection to the
// database file inside it. Keep this order when adding a member.
struct fixture {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;

    void run(const QString &sql, const std::vector<Value> &params = {}) { conn->execute(sql, params); }

    fixture()
    {
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("storno.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        const QString logo = dir.filePath(QStringLiteral("logo.png"));
        // Written before the settings are updated, so that the path stored as logo names a real
        // image file.
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        img.save(logo);
        // One transaction holds the roughly 2 000 inserts. Without it SQLite would commit each
        // statement separately and the set-up would take far longer.
        db::in_transaction(*conn, [&] {
            run(QStringLiteral("UPDATE global_settings SET nev1 = 'Pakró Futárszolgálat Kft.', logo = ?, invoice_id = 1"),
                {Value(logo)});
            run(QStringLiteral("INSERT INTO customer (customer_id, name, active, tariff_id, payment_type, postal_code) "
                               "VALUES (1, 'Vevő Kft.', 1, 1, 2, 1111)"));
            // The sums match the lines inserted below: 1000 x 2000 = 2 000 000 net, 1000 x 540 =
            // 540 000 VAT at 27 %, together 2 540 000 gross.
            run(QStringLiteral("INSERT INTO invoice_header (invoice_header_id, pickup_id, customer_id, customer_name, "
                               "report_file, printed_copies, net_sum, vat_sum, gross_sum, total, creation_date, zub) "
                               "VALUES (1, 20240331100000, 1, 'Vevő Kft.', ?, 2, 2000000, 540000, 2540000, 2540000, ?, 0)"),
                {Value(QStringLiteral(PAKRO_SOURCE_DIR "/reports/szamla")), Value(core::wall_clock(QDate(2024, 3, 31), QTime(10, 0)))});
            for (int i = 0; i < lines; ++i) {
                // Runs from B000000 to B000999. The numbers are unique, which reissue() relies on
                // to find the shipment of each line.
                const QString number = QStringLiteral("B%1").arg(i, 6, 10, QChar(u'0'));
                // RETURNING hands back the generated key as new_id. The invoice line below stores
                // it, so each line is tied to its own shipment.
                const Value id = conn->execute(QStringLiteral("INSERT INTO pickup (tracking_number, customer_id, receiver, "
                                                              "invoice_header_id, transportation_cost) "
                                                              "VALUES (?, 1, 'Átvevő', 1, 2000) RETURNING pickup_id"),
                                               {Value(number)})
                                     .new_id;
                run(QStringLiteral("INSERT INTO invoice_detail (invoice_header_id, name, amount, net_price_per_unit, net_price, "
                                   "vat_category, vat_value, gross_price, tracking_number, pickup_id, packs, weight, rest) "
                                   "VALUES (1, ?, 1, 2000, 2000, 27, 540, 2540, ?, ?, 1, 2, 3)"),
                    {Value(QStringLiteral("közúti áruszállítás ") + number), Value(number), id});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        auto &g = services::globals();
        // A fixed clock two days after the invoice's creation date keeps the run independent of
        // the day it is started.
        g.clock = [] { return core::wall_clock(QDate(2024, 4, 2), QTime(10, 0)); };
        g.alk_jog = 2;
        g.alk_kod = 1;
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports/");
        services::utils().LoadGlobalSettings(false, *conn, session);
    }

    // The invoice issued again, as before its storno.
    void reissue()
    {
        // The five statements commit together, so a pass cannot start from a half-restored
        // invoice.
        db::in_transaction(*conn, [&] {
            // Whatever a storno added has an id other than 1. Lines are deleted before their
            // headers, so no line is left pointing at a deleted header.
            run(QStringLiteral("DELETE FROM invoice_detail WHERE invoice_header_id <> 1"));
            run(QStringLiteral("DELETE FROM invoice_header WHERE invoice_header_id <> 1"));
            // The pickup_id has to be the same number the fixture inserted, or later passes would
            // start from a different header than the first.
            run(QStringLiteral("UPDATE invoice_header SET storno = NULL, new_invoice_header_id = NULL, "
                               "pickup_id = 20240331100000 WHERE invoice_header_id = 1"));
            // No WHERE is needed, because every shipment in this database belongs to invoice 1.
            run(QStringLiteral("UPDATE pickup SET invoice_header_id = 1"));
            // The key of each line's shipment is looked up again through the tracking number,
            // which the line keeps in a column of its own.
            run(QStringLiteral("UPDATE invoice_detail SET pickup_id = (SELECT p.pickup_id FROM pickup p "
                               "WHERE p.tracking_number = invoice_detail.tracking_number)"));
        });
    }
};

// Times szamla_storno alone. The invoice is restored with the timer paused before each pass,
// because a second pass would otherwise meet an invoice that is already reversed. When all 10
// passes end in stornozva, the counter reversed reads 10.
void storno_unit_of_1000_lines(benchmark::State &state)
{
    fixture f;
    quiet_messages quiet;
    platform::install_messages(&quiet);
    int done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reissue();
        state.ResumeTiming();
        done += invoicing::szamla_storno(*f.ca, Value(1), QStringLiteral("szamla")).vege ==
                        invoicing::szamla_storno_eredmeny::allapot::stornozva
                    ? 1
                    : 0;
    }
    // quiet is a local object, so it has to be uninstalled before the function returns, or the
    // installed pointer would dangle.
    platform::install_messages(nullptr);
    state.counters["reversed"] = done;
    state.counters["boxes"] = quiet.boxes;
}
BENCHMARK(storno_unit_of_1000_lines)->Unit(benchmark::kMillisecond)->Iterations(10);

void storno_step_with_print_of_1000_lines(benchmark::State &state)
{
    fixture f;
    quiet_messages quiet;
    recording_output printed;
    platform::install_messages(&quiet);
    platform::report::install_report_output(&printed);
    int done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reissue();
        // A new rules object for each pass, set to invoice 1 while the timer is still paused, so
        // no state is carried over from the previous storno.
        invoicing::szamlazas_rules rules(*f.ca);
        rules.szamlaszam = 1;
        state.ResumeTiming();
        done += rules.storno() ? 1 : 0;
    }
    // Both installed pointers refer to locals of this function and are taken back before those go
    // out of scope. The counters below read the objects directly and still work.
    platform::report::install_report_output(nullptr);
    platform::install_messages(nullptr);
    state.counters["reversed"] = done;
    state.counters["pages_printed"] = printed.pages;
    state.counters["boxes"] = quiet.boxes;
}
BENCHMARK(storno_step_with_print_of_1000_lines)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // first. With offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
