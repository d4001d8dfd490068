// The telephone orders' list over a period of 5 000 orders in 2 000
// day-and-sender groups on SQLite, every group with a courier and counted: the
// load (get_phone_calls into the list, the grouping, the bookkeeping that
// finds nothing to log) with the colours of every row, and the whole refresh
// of the screen with its grid.
#include "db/connection.h"
#include "depot/arufelvetel.h"
#include "platform/messages.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using core::Value;

constexpr int orders = 5000;
// Has to be even, since half as many customers are made, and a multiple of the 40 couriers, so
// that the orders of one group share a courier.
constexpr int groups = 2000;

// Replies at once with no to a yes/no question and with ok otherwise, so that neither the load nor
// the refresh can wait for a user.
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

    fixture()
    {
        platform::install_messages(&messages);
        ui::list_grid::set_store_file(dir.filePath("grids.ini"));
        auto cs = *db::connection_string::parse("Provider=SQLite;Initial Catalog=PAKROZ");
        cs.set("Data Source", dir.filePath("phone_orders.db"));
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        // One transaction for the 6 040 inserts spares SQLite a commit after each of them.
        db::in_transaction(*conn, [&] {
            for (int i = 1; i <= 40; ++i)
                conn->execute("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (?, ?, 1, 'BP')",
                              {Value(i), Value(QStringLiteral("Futár %1").arg(i))});
            // 1 000 customers on two days make the 2 000 groups.
            for (int i = 1; i <= groups / 2; ++i)
                conn->execute("INSERT INTO customer (customer_id, name, postal_code, city, street, phone) "
                              "VALUES (?, ?, 1111, 'Budapest', 'Fő utca 1.', '1/111')",
                              {Value(i), Value(QStringLiteral("Ügyfél %1 Kft.").arg(i))});
            // Order i falls into group i % 2000, so groups 0 to 999 get three orders and the rest
            // two. Groups 0 and 1 are customer 1 on 5 and 6 March, group 1999 is customer 1000 on
            // 6 March.
            for (int i = 0; i < orders; ++i) {
                const int group = i % groups;
                // Only the first order of each group is marked as counted. One is meant to be
                // enough for the whole group, which the checks for blue rows and log entries below
                // put to the test.
                const bool first = i < groups;
                const QDate day(2024, 3, 5 + group % 2);
                conn->execute("INSERT INTO phone_call (customer_id, pickup_date, calling_date, courier_id, depot_group, "
                              "courier_assigned_date, pickup_counted, online, permament, note) "
                              "VALUES (?, ?, ?, ?, 'BP', ?, ?, ?, ?, ?)",
                              {Value(1 + group / 2), Value(core::wall_clock(day, QTime(8 + i % 8, i % 60))),
                               Value(core::wall_clock(QDate(2024, 3, 4), QTime(9, 0))), Value(1 + i % 40),
                               Value(core::wall_clock(day, QTime(7, 30))), Value(first ? 1 : 0), Value(i % 7 == 0 ? 1 : 0),
                               Value(group % 5 == 0 ? 1 : 0), i % 3 ? Value() : Value(QStringLiteral("Hívás %1").arg(i))});
            }
        });
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        services::program_globals &g = services::globals();
        g.alk_jog = 4;
        g.alk_kod = 1;
        g.clock = [] { return core::wall_clock(QDate(2024, 3, 5), QTime(10, 0)); };
    }
};

fixture &shared()
{
    // Built once, on the first call, and shared by both benchmarks. It lives until the program
    // ends, so the messages object installed by its constructor stays valid between them.
    static fixture f;
    return f;
}

void period_of_5000_loads_groups_and_colours(benchmark::State &state)
{
    fixture &f = shared();
    depot::arufelvetel_rules r(*f.ca);
    r.from_date = QDate(2024, 3, 5);
    r.until_date = QDate(2024, 3, 6);
    // Period and active flag are the same as in the screen benchmark below, so both work on the
    // same 2 000 groups.
    r.only_active = false;
    for (auto _ : state) {
        r.load();
        // The colours are computed inside the timed loop on purpose. No row may come out with this
        // blue, since every group has a counted order.
        int blue = 0;
        for (int recno : r.shown_rows())
            blue += depot::arufelvetel_rules::row_colours(*r.list(), recno).background == QColor(128, 128, 255);
        if (r.shown_rows().size() != size_t(groups) || blue != 0)
            state.SkipWithError("unexpected list");
    }
    // The fixture writes nothing to package_history, so a row found here would come from one of
    // the loads. One query after the loop covers all passes and stays out of the time.
    if (f.conn->query("SELECT COUNT(*) FROM package_history").scalar().to_int() != 0)
        state.SkipWithError("a counted group was logged");
    r.close();
}

void period_of_5000_refreshes_the_screen(benchmark::State &state)
{
    fixture &f = shared();
    // The form is built once before the loop. What repeats is the refresh, not the creation of the
    // window.
    depot::arufelvetel_form form(*f.ca);
    form.dtFrom->setDate(QDate(2024, 3, 5));
    form.dtUntil->setDate(QDate(2024, 3, 6));
    form.chkAktiv->setChecked(false);
    for (auto _ : state) {
        form.refresh();
        // The grid shows one row for each group, so 2 000 are expected here and not the 5 000
        // orders.
        if (form.grdHivasok->view()->model()->rowCount() != groups)
            state.SkipWithError("unexpected list");
    }
}

} // namespace

BENCHMARK(period_of_5000_loads_groups_and_colours)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(period_of_5000_refreshes_the_screen)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // The form needs a QApplication but no display. The variable is read when the application is
    // constructed, hence the order.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
