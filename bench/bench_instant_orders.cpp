// The instant line on SQLite: the dispatcher opening a day of 1 000 orders
// among 100 000 with the colours of every cell, and a 30-stop order saved
// through the order form's rules against the same statements sent bare.
#include "bare_replay.h"
#include "db/connection.h"
#include "instant/diszpecser_rules.h"
#include "instant/megrendelesek_q47_rules.h"
#include "platform/messages.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

// Measures two screens of the instant line, each next to a cheaper way of doing the same database
// work. The benchmarks share one lazily built database of 100 000 orders, and what the saving ones
// write stays in it for those that run later. The dispatcher's list is read through
// diszpecser_rules, the order form is filled by fill() and saved through megrendelesek_q47_rules.
// The comparisons send a handwritten series of statements for the save and a recorded one for the
// list.
constexpr int orders = 100000;
constexpr int per_day = 1000;
constexpr int stops = 30;
const QDate first_day(2024, 1, 1);

// Answers at once, No to a yes/no question and OK to the rest, so that no dialog can stop a run.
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
    int customer = 0, contact = 0;

    fixture()
    {
        platform::install_messages(&messages);
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("instant.db"));
        conn = db::open(cs);
        server::init_db(*conn);
        db::in_transaction(*conn, [&] {
            conn->execute("INSERT INTO customer (name, q47_waybill) VALUES ('Fuvaros Kft.', 0)", {});
            // The key is read back as the highest one, which is right because nothing else writes
            // to this new database. The contact's key is found in the same way.
            customer = static_cast<int>(conn->query("SELECT MAX(customer_id) FROM customer", {}).scalar().to_int());
            conn->execute("INSERT INTO customer_contact (customer_id, contact_name) VALUES (?, 'Nagy Péter')", {Value(customer)});
            contact = static_cast<int>(conn->query("SELECT MAX(customer_contact_id) FROM customer_contact", {}).scalar().to_int());
            conn->execute("INSERT INTO q47_courier (number, name) VALUES ('17', 'Futó Feri')", {});
            for (int i = 0; i < orders; ++i) {
                // Orders fill 100 days from 1 January 2024, 50 seconds apart from 6:00, so the
                // last of a day is at 19:52:30. QTime wraps at midnight: with more than 1296
                // orders a day the later ones would land in the early hours of the same date.
                const QDateTime at(first_day.addDays(i / per_day), QTime(6, 0).addSecs((i % per_day) * 50));
                conn->execute("INSERT INTO q47_pickup (customer_id, contact_id, courier_id, pickup_date, q47_pickup_type_id, "
                              "q47_transportation_type_id, payment_type, storno) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                              {Value(customer), Value(contact), i % 3 ? Value(1) : Value(), Value(at), Value(1 + i % 3),
                               Value(1 + i % 4), Value(1 + i % 2), Value(i % 17 == 0)});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        services::globals().alk_jog = 3;
        services::globals().alk_kod = 1;
    }
};

fixture &shared()
{
    // Built on the first call, before the caller's timed loop starts. The library may call a
    // benchmark function several times while it looks for an iteration count, and the 100 000
    // inserts must not be repeated then.
    static fixture f;
    return f;
}

void dispatcher_day(benchmark::State &state)
{
    fixture &f = shared();
    instant::diszpecser_rules r(*f.ca);
    // Day 50 is 20 February 2024 and holds orders 50 000 to 50 999, well inside the filled range.
    r.day = first_day.addDays(50);
    int painted = 0;
    for (auto _ : state) {
        r.reload();
        // The cursor is asked for again after each reload, so the loop does not rest on one from
        // the reload before.
        const core::Cursor *c = r.orders();
        for (int recno : c->visible_rows())
            for (int column = 0; column < 10; ++column)
                painted += r.cell_style(*c, recno, column).strike_out;
    }
    state.counters["rows"] = r.orders()->count();
    benchmark::DoNotOptimize(painted);
}

void fill(instant::megrendelesek_q47_rules &r, const fixture &f)
{
    r.open();
    r.orderer_changed(QString::number(f.customer));
    r.contact_id = f.contact;
    r.first_record();
    // Starts at 1 and appends 29 stops, counting on the record that first_record() stands on for
    // the thirtieth. append_stop() has to come before the set() calls, which write to the current
    // record.
    for (int i = 1; i < stops; ++i) {
        r.append_stop();
        r.tmpMeg().set(QStringLiteral("Nev"), Value(QStringLiteral("Állomás %1").arg(i)));
        r.tmpMeg().set(QStringLiteral("Irsz"), Value(1000 + i));
        r.tmpMeg().set(QStringLiteral("Utca"), Value(QStringLiteral("Fő utca %1.").arg(i)));
    }
}

void save_30_stops(benchmark::State &state)
{
    fixture &f = shared();
    instant::megrendelesek_q47_rules r(*f.ca);
    fill(r, f);
    // The first save stays outside the loop, so the timed ones save an order that already exists,
    // the same case as in bare_30_stops.
    r.rogzites(true);
    for (auto _ : state)
        r.rogzites(true);
}

// The statements of one save of an existing order, sent bare in one transaction.
void bare_30_stops(benchmark::State &state)
{
    fixture &f = shared();
    instant::megrendelesek_q47_rules r(*f.ca);
    fill(r, f);
    r.rogzites(true);
    // The key is known only after the save above; the loop then rewrites this one order.
    const int key = r.pickup_id;
    db::Connection &c = *f.conn;
    for (auto _ : state) {
        // Bare here means without the rules; the statements still go through db::Connection. One
        // round sends 64 of them: four for the order and its old stops, then a lookup and an
        // insert for each of 30 stops. Deleting first keeps the order at 30 stops however often
        // the loop runs.
        db::in_transaction(c, [&] {
            c.query("SELECT q47_pickup_id FROM q47_pickup WHERE q47_pickup_id = ?", {Value(key)});
            c.execute("UPDATE q47_pickup SET note = ?, modified_by = ? WHERE q47_pickup_id = ?", {Value(QStringLiteral("x")), Value(1), Value(key)});
            c.query("SELECT q47_pickup_detail_id, receiver FROM q47_pickup_detail WHERE q47_pickup_id = ?", {Value(key)});
            c.execute("DELETE FROM q47_pickup_detail WHERE q47_pickup_id = ?", {Value(key)});
            for (int i = 0; i < stops; ++i) {
                c.query("SELECT q47_address_id FROM q47_address WHERE nev = ? AND irsz = ? AND cim = ?",
                        {Value(QStringLiteral("Állomás %1").arg(i)), Value(1000 + i), Value(QStringLiteral("Fő utca %1.").arg(i))});
                c.execute("INSERT INTO q47_pickup_detail (q47_pickup_id, position, name, address) VALUES (?, ?, ?, ?)",
                          {Value(key), Value(i + 1), Value(QStringLiteral("Állomás %1").arg(i)), Value(QStringLiteral("Fő utca %1.").arg(i))});
            }
        });
    }
}

// The dispatcher's reload of that day (its order list and the first order's
// stops) beside the limit: the statements it sent, replayed through the bare
// sqlite3 API in turns with it (counters bare_ms and ratio).
void dispatcher_day_beside_bare(benchmark::State &state)
{
    fixture &f = shared();
    // The recorder wraps the shared connection and gets a facade of its own, so it hears only this
    // benchmark's statements.
    bare::recording_connection recorder(*f.conn);
    core::DataSession session;
    services::settings_record ini(session, f.dir.path());
    services::catables ca(recorder, session, ini);
    instant::diszpecser_rules r(ca);
    r.day = first_day.addDays(50);
    recorder.recording = true;
    r.reload();
    // Off before the loop: the timed reloads still pass through the recorder but must not be
    // collected. The list is then moved out and stays the same for each replay.
    recorder.recording = false;
    const std::vector<bare::statement> sent = std::move(recorder.recorded);
    bare::sqlite_replay replay(f.dir.filePath("instant.db"));
    bare::beside b;
    for (auto _ : state) {
        b.program([&] { r.reload(); });
        // Orders saved by earlier benchmarks are still in the database, so this also checks that
        // none of them fell on the measured day.
        if (r.orders()->count() != per_day)
            state.SkipWithError("unexpected list");
        b.reference(state, [&] { replay.run(sent); });
    }
    b.report(state);
    r.close();
}

} // namespace

BENCHMARK(dispatcher_day)->Unit(benchmark::kMillisecond);
BENCHMARK(save_30_stops)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_30_stops)->Unit(benchmark::kMillisecond);
BENCHMARK(dispatcher_day_beside_bare)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
