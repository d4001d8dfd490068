// The DPD form's CSV export of 10 000 pending parcels on SQLite: the lines in
// code page 1250, the whole file, and the three stamps of every row in one save.
#include "db/connection.h"
#include "imports/dpd_feladasok_rules.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

constexpr int parcels = 10000;

// Answers yes to a yes/no question and ok to the rest, so the export never waits for a user.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::yes : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

// ca works directly on conn here, as no statements are recorded. Destruction runs in reverse
// order, so ca goes before the connection and the directory last.
struct fixture {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;

    fixture()
    {
        platform::install_messages(&messages);
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("dpd.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        services::globals().alk_jog = 4;
        services::globals().alk_kod = 1;
        services::globals().home = dir.path();
    }

    // Puts the table back to 10 000 unstamped parcels. It has to run before every export, because
    // an export stamps the rows and they leave the list. One transaction spares SQLite a commit
    // for each insert.
    void stage()
    {
        db::in_transaction(*conn, [&] {
            conn->execute("DELETE FROM dpd_parcel");
            // Every fifth parcel is cash on delivery, 2000 in all, with a value and a reference;
            // the others have null in both, so the lines take both forms. The street name has ű
            // and ő, letters that code page 1250 has and Latin-1 lacks.
            for (int i = 0; i < parcels; ++i)
                conn->execute("INSERT INTO dpd_parcel (parcel_type, parcel_weight, cod_value, cod_reference, parcel_reference, "
                              "address_name1, address_name2, address1, country_code, postal_code, city, phone_number, email, "
                              "remark, number_of_parcels, delta_service, who_prints, ki_a_felado_a_cimken, aznapi_felvetel, "
                              "shipment_date, courier_id, courier_name, pickup_id) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'H', ?, ?, ?, ?, ?, ?, 'N', 'F', 'X', 'N', '2024.05.17', 3, 'Futó', ?)",
                              {Value(i % 5 ? "D" : "D-COD"), Value(core::Decimal(25 + i % 40, 1)),
                               i % 5 ? Value() : Value(core::Decimal(1250050, 2)), i % 5 ? Value() : Value("utánvét"),
                               Value(QStringLiteral("K%1").arg(i, 8, 10, QLatin1Char('0'))),
                               Value(QStringLiteral("Címzett %1 Kft.").arg(i)), Value("Nagy Éva"), Value("Árvíztűrő utca 12."),
                               Value(1000 + i % 9000), Value("Budapest"), Value("06-1-234-5678"), Value("cimzett@example.hu"),
                               Value("hívja előtte"), Value(1 + i % 3), Value(100000 + i)});
        });
    }
};

void csv_export_of_10000_parcels(benchmark::State &state)
{
    // Kept across calls, so the schema is created once; only the parcels are renewed in each
    // round.
    static fixture f;
    QTemporaryDir out;
    for (auto _ : state) {
        state.PauseTiming();
        f.stage();
        imports::dpd_feladasok_rules rules(*f.ca, {});
        rules.open();
        // Checked before the timer starts: the export must have all 10 000 rows to write.
        if (!rules.list() || rules.list()->count() != parcels)
            state.SkipWithError("unexpected list");
        state.ResumeTiming();
        rules.export_csv(out.path());
        state.PauseTiming();
        // An empty list afterwards shows that every row was stamped, which the time alone would
        // not tell.
        if (rules.list()->count() != 0)
            state.SkipWithError("rows not stamped");
        rules.close();
        // The next round begins by pausing, and the library expects a running timer at that point.
        state.ResumeTiming();
    }
}

} // namespace

// Three rounds are fixed because each one also refills the table, work that the reported time does
// not show.
BENCHMARK(csv_export_of_10000_parcels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
