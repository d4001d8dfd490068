// The claims list of 20 000 active claims on SQLite: the view claims with its
// five joins read into the local cursor, as opening the window and every save do.
#include "db/connection.h"
#include "platform/messages.h"
#include "reporting/reklamacio_rules.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

// Serves both as the number of inserted rows and as the count the benchmark expects back.
constexpr int claims = 20000;

// Gives an answer without waiting, no to a yes/no question and ok to the rest, so loading the list
// cannot stop at a dialogue.
class quiet_messages : public platform::messages {
public:
    answer box(icon, const QString &, const QString &, buttons b) override { return b == buttons::yes_no ? answer::no : answer::ok; }
    void passing(const QString &) override {}
    void timed(icon, const QString &, const QString &, int) override {}
};

// The directory is declared first and so removed last, after the connection to the database file
// in it has been closed.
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
        cs.set("Data Source", dir.filePath("claims.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        // Reads the key that RETURNING gives back. The keys are kept in the vectors below, because
        // the claims refer to them.
        auto id = [&](const QString &sql, const std::vector<Value> &p) { return static_cast<int>(conn->query(sql, p).scalar().to_int()); };
        db::in_transaction(*conn, [&] {
            std::vector<int> users, customers, codes;
            for (int i = 0; i < 30; ++i)
                users.push_back(id("INSERT INTO [user] (login_id, name, access_level) VALUES (?, ?, ?) RETURNING user_id",
                                   {Value(QStringLiteral("u%1").arg(i)), Value(QStringLiteral("Munkatárs %1").arg(i)), Value(2 + i % 4)}));
            for (int i = 0; i < 2000; ++i)
                customers.push_back(id("INSERT INTO customer (name) VALUES (?) RETURNING customer_id",
                                       {Value(QStringLiteral("Ügyfél %1 Kft.").arg(i))}));
            for (int i = 0; i < 20; ++i)
                codes.push_back(id("INSERT INTO claim_code (claim_code, description) VALUES (?, ?) RETURNING claim_code_id",
                                   {Value(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))), Value(QStringLiteral("Kód %1").arg(i))}));
            // The sentence is repeated five times, so each claim carries a text of some length and
            // the load has to move real data besides the keys.
            const QString text = QStringLiteral("A csomag sérülten érkezett, a címzett a kárt jegyzőkönyvezte. ").repeated(5);
            for (int i = 0; i < claims; ++i) {
                // The index wraps around, so any k from 0 up finds an entry: with 30 users, claim
                // 28 is assigned to user (28 + 3) % 30 = 1. The vector must not be empty, or the
                // remainder would divide by zero.
                auto pick = [&](const std::vector<int> &v, int k) { return Value(v[static_cast<size_t>(k % static_cast<int>(v.size()))]); };
                // Five columns hold keys of other tables: customer, code and three times a user.
                // closed_by is filled for every third claim and null for the rest, so that join
                // also meets claims without a user.
                conn->execute("INSERT INTO claim (online, customer_id, claim_code_id, created_by, assigned_to, closed_by, "
                              "contact_name, contact_phone, contact_email, problem_statement) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              {Value(i % 7 == 0), pick(customers, i), pick(codes, i), pick(users, i), pick(users, i + 3),
                               i % 3 ? Value() : pick(users, i + 5), Value(QStringLiteral("Kapcsolat %1").arg(i)),
                               Value("06-1-234-5678"), Value("panasz@example.hu"), Value(text)});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        services::globals().alk_jog = 5;
    }
};

void list_of_20000_claims(benchmark::State &state)
{
    // Built on the first call and before the loop, so the inserts do not count in the time.
    static fixture f;
    reporting::reklamacio_rules rules(*f.ca);
    for (auto _ : state) {
        // Each pass loads the whole list again through the same rules object, as a save does in an
        // open window.
        rules.load_claims();
        // claims() is tested before its count is read, so a list that was not loaded ends in an
        // error message and not in a crash. All 20 000 are expected, including those with
        // closed_by filled.
        if (!rules.claims() || rules.claims()->count() != claims)
            state.SkipWithError("unexpected list");
    }
}
BENCHMARK(list_of_20000_claims)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
