// The invoice run on SQLite: a month of 10 000 delivered shipments of twelve
// buyers, each buyer's shipments taken into a work list (under 999 rows) by the
// period query and consolidated.
#include "db/connection.h"
#include "invoicing/szamlazas_rules.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times the step before invoicing for a whole month: for one buyer after another the open
// shipments are queried into a work list and consolidated. A fixture built once holds the tariff,
// the buyers with their consignees and the shipments, spread by plain arithmetic so that each run
// sees the same data. The benchmark drives szamlazas_rules in the order buyer, period,
// consolidation, and reports how many rows and lists came through. No invoice is issued.
constexpr int shipments = 10000;
constexpr int buyers = 12;
constexpr int consignees_per_buyer = 40;

using core::Decimal;
using core::Value;

// Counts the boxes instead of showing them.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override
    {
        // Yes/no questions are counted too, before they are answered with Yes.
        ++boxes;
        return b == buttons::yes_no ? answer::yes : answer::ok;
    }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
    int boxes = 0;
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
        cs.set("Data Source", dir.filePath("invoices.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        db::in_transaction(*conn, [&] {
            const char *bands[][3] = {{"0.1", "5.0", "1500"}, {"5.1", "10.0", "2000"}, {"10.1", "20.0", "3000"}, {"20.1", "1000", "6000"}};
            // The one price of a band goes into all three price columns, so a shipment costs the
            // same whichever of them applies.
            for (const auto &b : bands)
                run(QStringLiteral("INSERT INTO tariff_weight (tariff_id, shipment_type_id, service_id, value_min, value_max, "
                                   "price_bpbp, price, price_vv) VALUES (1, 2, 3, ?, ?, ?, ?, ?)"),
                    {*Decimal::parse(b[0]), *Decimal::parse(b[1]), *Decimal::parse(b[2]), *Decimal::parse(b[2]), *Decimal::parse(b[2])});
            run(QStringLiteral("INSERT INTO tariff_pay_at_delivery (tariff_id, value_min, value_max, price) VALUES (1, 0, 1000000, 400)"));
            run(QStringLiteral("INSERT INTO tariff_delivery_options (tariff_id, delivery_sms_notification) VALUES (1, 150)"));
            std::vector<int> consignees;
            for (int b = 1; b <= buyers; ++b) {
                run(QStringLiteral("INSERT INTO customer (customer_id, name, active, tariff_id, payment_type, postal_code) "
                                   "VALUES (?, ?, 1, 1, 2, 1111)"),
                    {Value(b), Value(QStringLiteral("Vevő %1").arg(b))});
                // The keys go into one flat list, 40 in a row for each buyer in the order of the
                // outer loop. The index arithmetic for the shipments below depends on this layout.
                for (int c = 0; c < consignees_per_buyer; ++c)
                    consignees.push_back(static_cast<int>(
                        conn->execute(QStringLiteral("INSERT INTO consignee (customer_id, name, postal_code, city, street) "
                                                     "VALUES (?, ?, ?, 'Budapest', ?) RETURNING consignee_id"),
                                      {Value(b), Value(QStringLiteral("Címzett %1").arg(c)), Value(1000 + c * 7 % 900),
                                       Value(QStringLiteral("Utca %1.").arg(c))})
                            .new_id.to_int()));
            }
            // Shipments go round the buyers, so the first four get 834 and the others 833, which
            // keeps each work list under 999 rows.
            for (int i = 0; i < shipments; ++i) {
                const int buyer = i % buyers;
                // i / buyers is the buyer's running number, and halving it sends two shipments in
                // a row to one consignee. Numbers 100 and 112 both belong to index 4 (running
                // numbers 8 and 9, halved to 4), so both take entry 4 * 40 + 4 = 164.
                const int consignee = consignees[static_cast<size_t>(buyer * consignees_per_buyer + (i / buyers / 2) % consignees_per_buyer)];
                // The day moves on after 480 shipments, 40 for each buyer. As 40 is even, the two
                // shipments of a pair always share a day. 10 000 shipments reach 21 March, so the
                // % 28 does not come into play unless the count is raised.
                const QDateTime received = core::wall_clock(QDate(2024, 3, 1 + (i / (buyers * consignees_per_buyer)) % 28), QTime(9 + i % 8, 0));
                run(QStringLiteral("INSERT INTO pickup (tracking_number, customer_id, consignee_id, receiver, receiver_date, "
                                   "transportation_cost, shipment_packs, shipment_weight, shipment_type_id, service_id, "
                                   "delivery_sms_notification, delivery_pay_at_delivery, shipment_pay_at_delivery_amount) "
                                   "VALUES (?, ?, ?, 'Átvevő', ?, ?, 1, ?, 2, 3, ?, ?, ?)"),
                    {Value(QStringLiteral("B%1").arg(i, 6, 10, QChar(u'0'))), Value(buyer + 1), Value(consignee), Value(received),
                     Value(Decimal(150000 + (i % 7) * 10000, 2)), Value(Decimal(5 + (i * 13) % 200, 1)), Value(i % 5 == 0),
                     Value(i % 9 == 0), Value(Decimal(i % 9 == 0 ? 500000 : 0, 2))});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        // Set after the last delivery of 21 March and fixed, so the period query does not depend
        // on the day of the run.
        services::globals().clock = [] { return core::wall_clock(QDate(2024, 3, 31), QTime(10, 0)); };
        services::globals().alk_jog = 2;
    }
};

fixture &shared()
{
    // Made on first use, outside the timed loop, and kept to the end of the program.
    static fixture f;
    return f;
}

void invoice_run_of_a_month(benchmark::State &state)
{
    auto &f = shared();
    quiet_messages quiet;
    platform::install_messages(&quiet);
    std::int64_t listed = 0, consolidated = 0;
    for (auto _ : state) {
        // Reset per round, so both counters describe one month's run, while boxes adds up over the
        // three rounds.
        listed = consolidated = 0;
        invoicing::szamlazas_rules rules(*f.ca);
        rules.open();
        for (int b = 1; b <= buyers; ++b) {
            // The buyer has to be set before the period query, which fills the work list that
            // konszolidalas() then works on.
            rules.take_buyer(b);
            rules.query_period();
            rules.konszolidalas();
            // A buyer without a work list counts as zero rows. If every shipment is taken up, the
            // sum is 10 000.
            listed += rules.munkalista() ? rules.munkalista()->count() : 0;
            consolidated += rules.konszolidalhato ? 1 : 0;
        }
        rules.close();
    }
    // quiet is a local installed by address, so it is taken out before the function returns.
    platform::install_messages(nullptr);
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["consolidated_lists"] = static_cast<double>(consolidated);
    state.counters["boxes"] = quiet.boxes;
}
BENCHMARK(invoice_run_of_a_month)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
