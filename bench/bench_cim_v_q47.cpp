// The instant line's address book over 100 000 entries on SQLite: the reload
// that every keystroke in one of its three search boxes runs (at most 200
// entries, sorted by name).
#include "db/connection.h"
#include "instant/cim_v_q47_rules.h"
#include "platform/messages.h"
#include "server/schema.h"
#include "services/catables.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

constexpr int entries = 100000;

// Answers at once so that no message box can halt a run: no to a yes/no question, ok to anything
// else.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::no : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

// Members are destroyed in reverse order, so dir, declared first, is removed only after the
// connection to the file inside it has closed.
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
        cs.set("Data Source", dir.filePath("book.db"));
        conn = db::open(cs);
        server::init_db(*conn);
        const QStringList names = {"Kovács", "Nagy", "Szabó", "Tóth", "Varga", "Kiss", "Molnár", "Németh", "Farkas", "Balogh"};
        const QStringList streets = {"Irinyi József utca", "Fő utca", "Petőfi Sándor utca", "Kossuth Lajos tér", "Váci út"};
        db::in_transaction(*conn, [&] {
            // Names repeat every 10 entries, streets every 5, house numbers every 200 and postal
            // codes every 9000. Entry 111 is "Nagy 111 Kft.", 1111, "Budapest, Fő utca 111."
            for (int i = 0; i < entries; ++i)
                conn->execute("INSERT INTO q47_address (nev, irsz, cim, ltd, lng) VALUES (?, ?, ?, 47.5, 19.04)",
                              {Value(QStringLiteral("%1 %2 Kft.").arg(names[i % names.size()]).arg(i)), Value(1000 + i % 9000),
                               Value(QStringLiteral("Budapest, %1 %2.").arg(streets[i % streets.size()]).arg(i % 200))});
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
    }
};

// Built on the first call and kept until the program ends, so the book is filled once for all the
// benchmarks.
fixture &shared()
{
    static fixture f;
    return f;
}

// The fixture and the rules are made before the loop, so only the search is timed. The row count
// is reported with the times, showing how much each search brought back.
void reload(benchmark::State &state, const QString &nev, const QString &cim, const QString &irsz)
{
    fixture &f = shared();
    instant::cim_v_q47_rules rules(*f.ca, Value());
    for (auto _ : state) {
        rules.search({nev, cim, irsz});
        benchmark::DoNotOptimize(rules.count());
    }
    state.counters["rows"] = rules.count();
}

} // namespace

BENCHMARK_CAPTURE(reload, all_boxes_empty, QString(), QString(), QString())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reload, name_first_letter, QStringLiteral("K"), QString(), QString())->Unit(benchmark::kMillisecond);
// Seeded names starting this way are those of entries 990, 9900 to 9990 and 99000 to 99990, 111 in
// all and so below the limit of 200.
BENCHMARK_CAPTURE(reload, name_prefix, QStringLiteral("KOVÁCS 99"), QString(), QString())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reload, name_without_match, QStringLiteral("ZZZ"), QString(), QString())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reload, address_holds, QString(), QStringLiteral("irinyi józsef utca 19"), QString())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reload, address_without_match, QString(), QStringLiteral("zzz"), QString())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reload, postal_code, QString(), QString(), QStringLiteral("1117"))->Unit(benchmark::kMillisecond);
// Codes 1100 to 1199 occur 12 times each, so 1200 entries compete for the 200 places; the full
// code above fits only 12.
BENCHMARK_CAPTURE(reload, postal_code_first_digits, QString(), QString(), QStringLiteral("11"))->Unit(benchmark::kMillisecond);
// The three agree on purpose: all 12 entries with code 1111 are named Nagy and lie in Fő utca.
BENCHMARK_CAPTURE(reload, all_three, QStringLiteral("NAGY"), QStringLiteral("fő utca"), QStringLiteral("1111"))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
