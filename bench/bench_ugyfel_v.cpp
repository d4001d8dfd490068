// The customer choosers over 20 000 instant-line customers with full rows on
// SQLite: the instant line's search with empty boxes (every active customer of
// the line, no row limit, in name order) and the general chooser's name search
// (the 50 most recent of a prefix). Each loads cCustomer narrow, as the
// choosers do, and wide, as before, with the limit beside it: the statements
// it sent, replayed through the bare sqlite3 API in turns with it (counters
// bare_ms and ratio).
#include "bare_replay.h"
#include "customers/ugyfel_v_rules.h"
#include "db/connection.h"
#include "instant/ugyfel_v_q47_rules.h"
#include "platform/messages.h"
#include "server/schema.h"
#include "services/catables.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

constexpr int customers = 20000;

class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::no : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

struct fixture {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<bare::recording_connection> recorder;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    quiet_messages messages;

    fixture()
    {
        platform::install_messages(&messages);
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("customers.db"));
        conn = db::open(cs);
        server::init_db(*conn);
        const QStringList names = {"Kovács", "Nagy", "Szabó", "Tóth", "Varga", "Kiss", "Molnár", "Németh", "Farkas", "Balogh"};
        const QDateTime base = core::wall_clock(QDate(2024, 5, 14), QTime(12, 0));
        db::in_transaction(*conn, [&] {
            for (int i = 0; i < customers; ++i) {
                const QString name = QStringLiteral("%1 %2 Kft.").arg(names[i % names.size()]).arg(i);
                const QString street = QStringLiteral("Fő utca %1.").arg(i % 300);
                // The invoicing, postal and sales addresses fill the row as they do in use.
                conn->execute("INSERT INTO customer (name, city, postal_code, street, contact, phone, mobile_phone, email, active, "
                              "q47, last_activity_date, invoice_name, invoice_city, invoice_street, invoice_email, postal_name, "
                              "postal_city, postal_street, sales_name, sales_city, sales_street, note1, note2, bank_account_number) "
                              "VALUES (?, 'Budapest', ?, ?, 'Nagy Péter', '06-1-111-1111', '06-30-123-4567', ?, 1, 1, ?, ?, "
                              "'Budapest', ?, ?, ?, 'Budapest', ?, ?, 'Budapest', ?, ?, ?, '11111111-22222222-33333333')",
                              {Value(name), Value(1000 + i % 300), Value(street), Value(QStringLiteral("iroda%1@pelda.hu").arg(i)),
                               Value(base.addSecs(-60 * i)), Value(name), Value(street), Value(QStringLiteral("szamla%1@pelda.hu").arg(i)),
                               Value(name), Value(street), Value(name), Value(street),
                               Value(QStringLiteral("Szerződés %1, havi számla").arg(i)), Value(QStringLiteral("Megjegyzés %1").arg(i))});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        recorder = std::make_unique<bare::recording_connection>(*conn);
        recorder->recording = false;
        ca = std::make_unique<services::catables>(*recorder, session, *ini);
    }
};

fixture &shared()
{
    static fixture f;
    return f;
}

// The load timed with its bare replay beside it.
template <typename F>
void beside_bare(benchmark::State &state, F &&load)
{
    fixture &f = shared();
    f.recorder->recorded.clear();
    f.recorder->recording = true;
    load();
    f.recorder->recording = false;
    const std::vector<bare::statement> sent = std::move(f.recorder->recorded);
    bare::sqlite_replay replay(f.dir.filePath("customers.db"));
    bare::beside b;
    for (auto _ : state) {
        b.program(load);
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
    const core::Cursor *c = f.session.find(QStringLiteral("cCustomer"));
    state.counters["rows"] = c ? c->count() : 0;
    f.ca->close_customer();
}

// The instant line's search with its boxes empty; narrow:0 loads the same rows wide.
void instant_search_all(benchmark::State &state)
{
    fixture &f = shared();
    instant::ugyfel_v_q47_rules r(*f.ca);
    if (state.range(0)) {
        beside_bare(state, [&] { r.search({}); });
    } else {
        beside_bare(state, [&] {
            f.ca->close_customer();
            f.ca->open_table(QStringLiteral("customer"),
                             db::filter("where q47 = 1 and (active = 1 or active is null) order by name"));
            f.session.find(QStringLiteral("cCustomer"))->set_order(QStringLiteral("name"));
        });
    }
}

// The general chooser's name search ("NAGY 1", the 50 most recently active).
void name_search(benchmark::State &state)
{
    fixture &f = shared();
    customers::ugyfel_v_rules r(*f.ca, {std::nullopt, QString(), true, true});
    if (state.range(0)) {
        beside_bare(state, [&] { r.search_name(QStringLiteral("NAGY 1")); });
    } else {
        beside_bare(state, [&] {
            f.ca->close_customer();
            f.ca->open_table(QStringLiteral("customer"),
                             db::filter("where (active = 1 or active is null) and upper(name) like ? escape '\\' "
                                        "order by last_activity_date desc nulls last",
                                        {Value(QStringLiteral("NAGY 1%"))}),
                             QStringLiteral("TOP 50"));
            f.session.find(QStringLiteral("cCustomer"))->set_order(QStringLiteral("name"));
        });
    }
}

} // namespace

BENCHMARK(instant_search_all)->Arg(1)->Arg(0)->ArgName("narrow")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(name_search)->Arg(1)->Arg(0)->ArgName("narrow")->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
