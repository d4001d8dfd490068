// Issuing one invoice of a full work list on SQLite: 999 delivered shipments
// of one buyer become a header, 999 lines, 999 stamps and 999 events in one
// unit of work, then the print (two copies) to a recording output.
#include "db/connection.h"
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

constexpr int shipments = 999;

using core::Decimal;
using core::Value;

// Answers Yes and counts the other boxes.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override
    {
        if (b == buttons::yes_no)
            return answer::yes;
        // Only boxes other than yes/no questions get here, so the reported number shows whether
        // the rules had something to tell the user during the issue.
        ++boxes;
        return answer::ok;
    }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
    int boxes = 0;
};

// Takes the printed documents in place of a printer.
class recording_output : public platform::report::report_output {
public:
    platform::report::print_result print(const platform::report::document &d, platform::report::print_mode) override
    {
        // The pages are laid out by the time they arrive here, so that work is part of the
        // measured time while a printer's is not.
        pages += static_cast<int>(d.pages.size());
        return {};
    }
    int pages = 0;
};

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
        cs.set("Data Source", dir.filePath("issue.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        // The logo has to be a real file, since the settings hold only its path. It lies in the
        // temporary directory and so lives as long as the fixture.
        const QString logo = dir.filePath(QStringLiteral("logo.png"));
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        img.save(logo);
        db::in_transaction(*conn, [&] {
            run(QStringLiteral("UPDATE global_settings SET nev1 = 'Pakró Futárszolgálat Kft.', cim1 = '1097 Budapest', "
                               "cim2 = 'Raktár utca 1.', bank1 = 'OTP 11700000-12345678', logo = ?"),
                {Value(logo)});
            run(QStringLiteral("INSERT INTO customer (customer_id, name, postal_name, postal_city, postal_street, "
                               "postal_postal_code, active, tariff_id, payment_type, postal_code) "
                               "VALUES (1, 'Vevő Kft.', 'Vevő Kft.', 'Budapest', 'Fő utca 1.', 1111, 1, 1, 2, 1111)"));
            const int consignee = static_cast<int>(
                conn->execute(QStringLiteral("INSERT INTO consignee (customer_id, name, postal_code, city, street) "
                                             "VALUES (1, 'Címzett Bt.', 1111, 'Budapest', 'Utca 1.') RETURNING consignee_id"))
                    .new_id.to_int());
            // Number 10 becomes B000010, received on 11 March, cost 1800.00 (10 % 7 = 3) and
            // weight 13.5 (5 + 130 = 135, one decimal). Days stay between 1 and 28, before the
            // fixed clock of 31 March.
            for (int i = 0; i < shipments; ++i)
                run(QStringLiteral("INSERT INTO pickup (tracking_number, customer_id, consignee_id, receiver, receiver_date, "
                                   "transportation_cost, shipment_packs, shipment_weight, shipment_type_id, service_id) "
                                   "VALUES (?, 1, ?, 'Átvevő', ?, ?, 1, ?, 2, 3)"),
                    {Value(QStringLiteral("B%1").arg(i, 6, 10, QChar(u'0'))), Value(consignee),
                     Value(core::wall_clock(QDate(2024, 3, 1 + i % 28), QTime(10, 0))), Value(Decimal(150000 + (i % 7) * 10000, 2)),
                     Value(Decimal(5 + (i * 13) % 200, 1))});
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        auto &g = services::globals();
        // A fixed clock keeps the period and the dates the same on whatever day the benchmark is
        // run.
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 31), QTime(10, 0)); };
        g.alk_jog = 2;
        g.alk_kod = 1;
        // The path is compiled in, so the program needs the source tree where it was built.
        g.reportpath = QStringLiteral(PAKRO_SOURCE_DIR "/reports/");
        // Has to follow the UPDATE of global_settings above, or the seller's name, address and
        // logo would be missing from what it loads.
        services::utils().LoadGlobalSettings(false, *conn, session);
    }
};

void issue_of_999_shipments(benchmark::State &state)
{
    fixture f;
    quiet_messages quiet;
    recording_output printed;
    platform::install_messages(&quiet);
    platform::report::install_report_output(&printed);
    int issued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Takes the previous round's invoice off the shipments; otherwise they would count as
        // invoiced and the work list would not fill again. The invoices themselves stay, so the
        // tables grow from round to round.
        f.run(QStringLiteral("UPDATE pickup SET invoice_header_id = NULL"));
        invoicing::szamlazas_rules rules(*f.ca);
        rules.open();
        rules.take_buyer(1);
        rules.query_period();
        state.ResumeTiming();
        // The rules object is destroyed at the end of the round with the timer running, so its
        // clean-up is measured too. With five rounds, issued is 5 when each one succeeded.
        issued += rules.szamla_nyomtatasa() ? 1 : 0;
    }
    // Both objects are locals of this function and were installed by address, so they are taken
    // out before they go.
    platform::report::install_report_output(nullptr);
    platform::install_messages(nullptr);
    state.counters["issued"] = issued;
    state.counters["pages_printed"] = printed.pages;
    state.counters["boxes"] = quiet.boxes;
}
BENCHMARK(issue_of_999_shipments)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is made, so this has to come first.
    // Offscreen lets fonts and pages work without a display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
