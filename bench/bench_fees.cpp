// Pricing 10 000 consignments by values through the facade, as the invoice
// consolidation does, over the example tariff of docs/fees.md and 500
// customers with sets of their own. SQLite always; PostgreSQL when
// PAKRO_BENCH_PG (or PAKRO_TEST_PG) names a server, in a schema of its own.
#include "../tests/server/test_fees_tariff.h"
#include "db/connection.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/delivery_options.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// Times the pricing of 10 000 made-up consignments per iteration against a database filled
// beforehand. main() builds one fixture per backend, hands its raw pointer to a registered
// benchmark and releases it only after the run. The fixture fills the database and holds the
// facade that price_by_values calls. Consignments pass one by one through the shared options
// object of services::odeliveryoptions(), which is why it is reset before each pricing.
constexpr int consignments = 10000;
constexpr int own_customers = 500;

struct fixture {
    QTemporaryDir dir;
    db::connection_string cs;
    QString schema;
    std::unique_ptr<db::Connection> conn;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;

    fixture(const db::connection_string &where, const QString &own_schema) : cs(where), schema(own_schema)
    {
        if (cs.provider() == db::backend::sqlite)
            cs.set("Data Source", dir.filePath("fees.db"));
        // The schema has to be created on a connection that does not name it yet; only then does
        // cs get the name that conn works under. An empty name, as given for SQLite, skips both
        // steps.
        if (!schema.isEmpty()) {
            db::open(cs)->execute_script("CREATE SCHEMA " + schema);
            cs.set("Schema", schema);
        }
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        using namespace fees_example;
        db::in_transaction(*conn, [&] {
            write(*conn);
            // Customers 1000 to 1499 get bands of their own. Their weight bands end at 10.0 while
            // price_by_values goes up to 25.0, so heavier consignments find no own weight band.
            for (int i = 0; i < own_customers; ++i) {
                const int id = 1000 + i;
                customer(*conn, id, Value(i % 3 == 0 ? 1 : 2), Value(1 + i % 4));
                const owner own{2, id};
                band(*conn, "tariff_weight", own, 2, 3, "0.1", "2.0", money("900"), money("1100"), money("1300"));
                band(*conn, "tariff_weight", own, 2, 3, "2.1", "10.0", money("1400"), money("1600"), money("1800"));
                band(*conn, "tariff_tray", own, 2, 3, "1", "10", money("1700"), money("1900"), money("2100"));
                insert(*conn, "tariff_delivery_options", own.with({{"delivery_sms_notification", money("100")}}));
            }
        });
        conn->execute_script("ANALYZE");
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
    }
    ~fixture()
    {
        // The facade was built on conn, so it goes first, and conn is closed before the schema is
        // dropped through a connection that no longer names it.
        ca.reset();
        conn.reset();
        if (!schema.isEmpty()) {
            db::connection_string admin = cs;
            admin.remove("Schema");
            db::open(admin)->execute_script("DROP SCHEMA " + schema + " CASCADE");
        }
    }
};

std::unique_ptr<fixture> sqlite_fixture, postgres_fixture;

void price_by_values(benchmark::State &state, fixture *fx)
{
    auto &f = *fx;
    auto &o = services::odeliveryoptions();
    const int postal_codes[] = {1117, 1052, 6720, 9700, 2000, 1999};
    for (auto _ : state) {
        int priced = 0;
        for (int i = 0; i < consignments; ++i) {
            // Customer and collected amount are set only for some consignments. Without the reset,
            // number 5, which sets no customer, would keep 1004 from number 4.
            o.ResetValues();
            o.shipment_type_id = i % 17 == 0 ? 3 : 2;
            o.service_id = 3;
            o.pickup_postal_code = postal_codes[i % 6];
            // The two indexes go through the 36 pairs of postal codes in 36 consignments: number 8
            // is sent from 6720 (8 % 6 = 2) to 1052 (8 / 6 = 1).
            o.consignee_postal_code = postal_codes[(i / 6) % 6];
            if (i % 5 != 0)
                o.customer_id = core::Value(1000 + i % own_customers);
            o.packs = 1 + i % 4;
            o.weight = core::Decimal(1 + (i * 7) % 250, 1);
            o.shipment_value = core::Decimal((i % 40) * 500000, 2);
            if (i % 3 == 0) {
                o.delivery_pay_at_delivery = 1;
                o.pay_at_delivery_amount = core::Decimal((i % 90) * 100000, 2);
            }
            o.delivery_sms_notification = i % 2;
            const core::Value fee = f.ca->Fuvardij_ertek_szerint(o);
            // Null and negative fees are not counted. The counter is overwritten per iteration, so
            // it shows the last pass and not a sum.
            priced += !fee.is_null() && fee.to_decimal() >= core::Decimal() ? 1 : 0;
        }
        benchmark::DoNotOptimize(priced);
        state.counters["priced"] = priced;
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    sqlite_fixture = std::make_unique<fixture>(*db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ"), QString());
    benchmark::RegisterBenchmark("price_by_values/sqlite", price_by_values, sqlite_fixture.get())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
    QByteArray server = qgetenv("PAKRO_BENCH_PG");
    if (server.isEmpty())
        server = qgetenv("PAKRO_TEST_PG");
    if (!server.isEmpty()) {
        // The process id in the name keeps two runs on one machine from meeting in the same
        // schema.
        postgres_fixture = std::make_unique<fixture>(*db::connection_string::parse(QString::fromUtf8(server)),
                                                     QStringLiteral("bench_fees_%1").arg(getpid()));
        benchmark::RegisterBenchmark("price_by_values/postgres", price_by_values, postgres_fixture.get())
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released here and not at static destruction, so the schema is dropped while main() still
    // runs.
    postgres_fixture.reset();
    sqlite_fixture.reset();
    return 0;
}
