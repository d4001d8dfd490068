// The courier performance fee of a day of 5 000 delivered stops of one
// subcontractor's ten couriers on SQLite: the stops selected and merged, each
// priced by the server's courier-cost rule, the total stored in the cost row.
#include "db/connection.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "tariffs/alvallalkozok_rules.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

// The fee that day_of_5000_stops checks, 1050000, is worked out for this count, so the two have to
// change together.
constexpr int stops = 5000;
// The stops are dealt out to the couriers in turn by i % couriers, which gives each of them 500.
constexpr int couriers = 10;

// Answers in place of a user, so that no question stops the calculation: no to a yes/no box, ok to
// any other.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::no : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

struct fixture {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;
    // Id of the one subcontractor_cost row, from which the benchmark reads the stored fee back.
    int cost = 0;

    fixture()
    {
        platform::install_messages(&messages);
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("fee.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        // Runs an INSERT with a RETURNING clause and gives back the new key, so that the rows that
        // follow can refer to it.
        auto id = [&](const QString &sql, const std::vector<Value> &p) { return static_cast<int>(conn->query(sql, p).scalar().to_int()); };
        db::in_transaction(*conn, [&] {
            const int sub = id("INSERT INTO subcontractor (name) VALUES ('Alfa Kft') RETURNING subcontractor_id", {});
            std::vector<int> own;
            for (int i = 0; i < couriers; ++i)
                own.push_back(id("INSERT INTO courier (name, active, subcontractor_id) VALUES (?, 1, ?) RETURNING courier_id",
                                 {Value(QStringLiteral("Futár %1").arg(i)), Value(sub)}));
            // All pickups below have shipment type 2 and service 3, so a stop costs 150 + 50 =
            // 200, and 20 more with an SMS. The 250 for delivery_pickup_request plays no part in
            // the expected fee.
            for (int type = 1; type <= 3; ++type)
                conn->execute("INSERT INTO tariff_subcontractor_shipment_type (subcontractor_id, shipment_type_id, price) VALUES (?, ?, 150)",
                              {Value(sub), Value(type)});
            conn->execute("INSERT INTO tariff_subcontractor_service_type (subcontractor_id, service_type_id, price) VALUES (?, 3, 50)",
                          {Value(sub)});
            conn->execute("INSERT INTO tariff_subcontractor_delivery_options (subcontractor_id, delivery_sms_notification, "
                          "delivery_pickup_request) VALUES (?, 20, 250)",
                          {Value(sub)});
            const int customer = id("INSERT INTO customer (name, postal_code, city, street) VALUES ('Feladó', 1111, 'Budapest', "
                                    "'Fő utca 1.') RETURNING customer_id",
                                    {});
            const QDateTime received = core::wall_clock(QDate(2024, 3, 5), QTime(14, 0));
            // Every stop gets a consignee of its own with its own street, so no two of the 5000
            // share an address. The SMS flag is i % 2, which sets it on the 2500 odd ones.
            for (int i = 0; i < stops; ++i) {
                const int to = id("INSERT INTO consignee (customer_id, name, postal_code, city, street) VALUES (?, ?, ?, 'Szeged', ?) "
                                  "RETURNING consignee_id",
                                  {Value(customer), Value(QStringLiteral("Címzett %1").arg(i)), Value(1000 + i % 8999),
                                   Value(QStringLiteral("Utca %1.").arg(i))});
                conn->execute("INSERT INTO pickup (tracking_number, customer_id, consignee_id, receiver, receiver_date, pickup_date, "
                              "shipment_type_id, service_id, shipment_packs, prepared_for_delivery_courier_id, "
                              "delivery_sms_notification) VALUES (?, ?, ?, 'Átvevő', ?, ?, 2, 3, 1, ?, ?)",
                              {Value(QStringLiteral("B%1").arg(i, 8, 10, QLatin1Char('0'))), Value(customer), Value(to),
                               Value(received), Value(received.addDays(-1)), Value(own[static_cast<size_t>(i % couriers)]),
                               Value(i % 2)});
            }
            // The cost row bears the date on which the stops were received, 5 March 2024, and
            // starts out unsealed.
            cost = id("INSERT INTO subcontractor_cost (subcontractor_id, cost_date, sealed) VALUES (?, ?, 0) RETURNING "
                      "subcontractor_cost_id",
                      {Value(sub), Value(QDate(2024, 3, 5))});
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        services::globals().alk_jog = 3;
    }
};

void day_of_5000_stops(benchmark::State &state)
{
    // Built at the first call, ahead of the timed loop, and kept for the iterations and calls that
    // follow.
    static fixture f;
    for (auto _ : state) {
        // The time covers the whole round: opening the rules, the calculation, the query for the
        // result and the closing. Iterations price the same day again and the check expects the
        // same total, so a new result has to replace the stored one and not be added to it.
        tariffs::alvallalkozok_rules rules(*f.ca);
        rules.open();
        rules.calculate();
        // Read through the connection and not from the rules, so the check sees what has reached
        // the database.
        const Value stored =
            f.conn->query("SELECT courier_performance_based_cost FROM subcontractor_cost WHERE subcontractor_cost_id = ?", {Value(f.cost)})
                .scalar();
        rules.close();
        // half of the stops with an SMS: 5000 x 200 + 2500 x 20
        if (stored.to_int() != 1050000)
            state.SkipWithError("unexpected fee");
    }
}
// Three iterations are fixed, so the library makes no trial calls to find a count of its own.
BENCHMARK(day_of_5000_stops)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
