// One arrival scan of the depot station: the facade's one call (one
// transaction), the calls the station made before (waybill_exists,
// arrival_scan3, add_package_scan: three transactions), and a bare reference
// in the backend's own C API in the same run: the lookup, the shipment's
// update and the event's insert, prepared, in one transaction.
//
// SQLite always (in PAKRO_BENCH_DIR when set); PostgreSQL when PAKRO_BENCH_PG
// (or PAKRO_TEST_PG) names a server, in a schema of its own that is dropped at
// the end.
#include "adapters/list_tables.h"
#include "db/connection.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

using core::Value;

// Also the length of the cycle in fixture::take, after which the same shipments are scanned again.
constexpr int shipments = 5000;

// Pads to seven digits with zeros: 42 gives B0000042. The fixture's inserts and take both go
// through here, so a scan asks for a number that was inserted.
QString number_of(int i)
{
    return QStringLiteral("B%1").arg(i, 7, 10, QChar(u'0'));
}

// The three statements are written with ? for SQLite; bare_postgres turns each ? into $1, $2 and
// so on. A question mark inside a literal would be turned as well, so none may stand here.
const char *const lookup_sql = "SELECT pickup_id FROM pickup WHERE tracking_number = ?";
// The arrival time and the depot group keep their first value, so a second scan of a shipment does
// not move them. The measures are overwritten, and the type changes only when the parameter is not
// null. Both bare benchmarks bind the ten parameters by position, the shipment's id last.
const char *const update_sql =
    "UPDATE pickup SET arrival_scan = COALESCE(arrival_scan, ?), shipment_weight_measured = ?, shipment_weight_measured_count = ?, "
    "dimension_x = ?, dimension_y = ?, dimension_z = ?, shipment_dweight_measured = ?, depot_group = COALESCE(depot_group, ?), "
    "shipment_type_id = COALESCE(?, shipment_type_id) WHERE pickup_id = ?";
// 29 is the same scan type that three_calls hands to add_package_scan, so both ways write the same
// kind of event.
const char *const history_sql = "INSERT INTO package_history (pickup_id, scan_type, scan_date, user_id) VALUES (?, 29, ?, ?)";

// A filled database and the facade over it, one for each backend. The benchmarks of a backend
// share it, and next runs on from one to the other, so each continues with the shipment after the
// last one scanned.
struct fixture {
    QTemporaryDir dir;
    db::connection_string cs;
    std::unique_ptr<db::Connection> conn;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    QString schema;
    int next = 0;

    // The order matters: the schema is created through a connection that does not name it yet, and
    // only then is it put into cs, from which conn and the bare benchmarks take their settings.
    // Without own_schema, as for SQLite, that step is left out.
    explicit fixture(const db::connection_string &where, const QString &own_schema = {}) : cs(where), schema(own_schema)
    {
        if (!schema.isEmpty()) {
            db::open(cs)->execute_script(QStringLiteral("CREATE SCHEMA ") + schema);
            cs.set(QStringLiteral("Schema"), schema);
        }
        conn = db::open(cs);
        // Before the fill, which calls insert_pickup by its name.
        server::register_procedures();
        server::init_db(*conn);
        // One transaction for all 5000 shipments, so the setup does not wait for a commit after
        // each.
        db::in_transaction(*conn, [&] {
            for (int i = 0; i < shipments; ++i) {
                std::vector<db::proc_param> p = {Value(1), Value("Kiss"), Value(), Value(number_of(i)), Value(), Value(), Value(),
                                                 Value(), Value(), Value(), Value(1), {Value(), true}};
                conn->call_procedure(QStringLiteral("insert_pickup"), p);
            }
        });
        // After the fill, so that the planner's statistics describe the full tables and not empty
        // ones.
        conn->execute_script(QStringLiteral("ANALYZE"));
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        services::globals().alk_kod = 1;
    }
    // The facade goes before the connection it was built on, and the connection before the schema,
    // so that it holds no lock when the DROP comes. The schema is dropped through a connection
    // string without it, and CASCADE takes its tables along.
    ~fixture()
    {
        ca.reset();
        conn.reset();
        if (!schema.isEmpty()) {
            db::connection_string admin = cs;
            admin.remove(QStringLiteral("Schema"));
            db::open(admin)->execute_script(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
        }
    }
    // Goes round: after B0004999 comes B0000000 again. From then on the scans meet shipments that
    // already have an arrival time, but each still adds an event.
    QString take() { return number_of(next++ % shipments); }
};

// Held here so that main can end them explicitly, while the application object and the temporary
// directory still exist.
std::unique_ptr<fixture> sqlite_fixture, postgres_fixture;

// In the order of the update's parameters 2 to 9: weight, count, three dimensions, dimensional
// weight, depot group, type. Decimal(25, 1) is 2.5 and Decimal(12, 1) is 1.2, the numbers the bare
// benchmarks write out; a change here has to be made there too.
const std::vector<Value> &measures()
{
    static const std::vector<Value> v = {Value(core::Decimal(25, 1)), Value(1), Value(30), Value(20), Value(10),
                                         Value(core::Decimal(12, 1)), Value("1"), Value(2)};
    return v;
}

// A scan with any other outcome marks the run as failed, and the loop ends, so a figure stands
// only for scans that were recorded.
void one_call(benchmark::State &state, fixture *f)
{
    const auto &m = measures();
    for (auto _ : state) {
        const auto r = f->ca->save_arrival_scan(Value(f->take()), Value(core::now()), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], Value());
        if (r.result != services::catables::arrival_scan_result::outcome::recorded)
            state.SkipWithError("the scan was not recorded");
    }
    state.SetItemsProcessed(state.iterations());
}

// The id from the first call is needed by the third, while arrival_scan3 finds the shipment by its
// number. With no id found, the last call is not made and the run is marked as failed.
void three_calls(benchmark::State &state, fixture *f)
{
    const auto &m = measures();
    for (auto _ : state) {
        const QString number = f->take();
        const int id = f->ca->waybill_exists(Value(number));
        std::vector<db::proc_param> p = {Value(number), Value(core::now()), m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]};
        f->conn->call_procedure(QStringLiteral("dbo.arrival_scan3"), p);
        if (id <= 0 || f->ca->add_package_scan(Value(id), Value(29), Value(core::now()), {}, {}, {}, {}, {}) < 0)
            state.SkipWithError("the scan was not recorded");
    }
    state.SetItemsProcessed(state.iterations());
}

// SQLite's C API on a file of its own, opened as the program opens it (WAL,
// synchronous NORMAL, the same busy wait).
void bare_sqlite(benchmark::State &state, fixture *f)
{
    sqlite3 *db = nullptr;
    // A second connection to the file the fixture still has open. NOMUTEX leaves out SQLite's own
    // locking of the handle, which asks that one thread at a time uses it; here one does.
    sqlite3_open_v2(f->cs.value(QStringLiteral("Data Source")).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 10000);
    // Synchronous belongs to the connection and has to be set on each; WAL mode is stored in the
    // file and needs no statement here.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // On failure the statement is null and the run is marked with SQLite's message; the timed loop
    // is then not entered, so no null statement is stepped.
    auto prepare = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        return st;
    };
    sqlite3_stmt *begin = prepare("BEGIN IMMEDIATE"), *commit = prepare("COMMIT"), *lookup = prepare(lookup_sql),
                 *update = prepare(update_sql), *history = prepare(history_sql);
    // For statements that return no rows. The code is taken from the step, and the reset follows
    // at once, since a statement cannot be bound again before it is reset.
    auto done = [](sqlite3_stmt *st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc;
    };
    for (auto _ : state) {
        const QByteArray number = f->take().toUtf8();
        const QByteArray when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        // The event's time is cut to the minute: a scan at 14:07:35.412 is stored as 14:07:00,
        // while the shipment gets the milliseconds.
        const QByteArray minute = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:00")).toUtf8();
        // IMMEDIATE takes the write lock before the lookup, so the transaction never has to go
        // from reading to writing halfway, where another writer could make it fail.
        done(begin);
        // SQLITE_STATIC makes no copy. The byte arrays live to the end of the pass, and each
        // statement is bound anew before its next step.
        sqlite3_bind_text(lookup, 1, number.constData(), static_cast<int>(number.size()), SQLITE_STATIC);
        // Stays 0 when the number is not found, which the check after the commit reports.
        sqlite3_int64 id = 0;
        if (sqlite3_step(lookup) == SQLITE_ROW)
            id = sqlite3_column_int64(lookup, 0);
        // Stepped only to its first row and not to the end, so it is still active until this
        // reset.
        sqlite3_reset(lookup);
        sqlite3_bind_text(update, 1, when.constData(), static_cast<int>(when.size()), SQLITE_STATIC);
        sqlite3_bind_double(update, 2, 2.5);
        sqlite3_bind_int(update, 3, 1);
        sqlite3_bind_int(update, 4, 30);
        sqlite3_bind_int(update, 5, 20);
        sqlite3_bind_int(update, 6, 10);
        sqlite3_bind_double(update, 7, 1.2);
        sqlite3_bind_text(update, 8, "1", 1, SQLITE_STATIC);
        sqlite3_bind_int(update, 9, 2);
        sqlite3_bind_int64(update, 10, id);
        done(update);
        sqlite3_bind_int64(history, 1, id);
        sqlite3_bind_text(history, 2, minute.constData(), static_cast<int>(minute.size()), SQLITE_STATIC);
        sqlite3_bind_int(history, 3, 1);
        done(history);
        if (done(commit) != SQLITE_DONE || id == 0)
            state.SkipWithError("the scan was not recorded");
    }
    // Finalized before the connection closes. Finalizing a null statement does nothing, so this
    // also holds after a failed prepare.
    for (sqlite3_stmt *st : {begin, commit, lookup, update, history})
        sqlite3_finalize(st);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations());
}

// libpq with the three statements prepared, over the same loopback.
void bare_postgres(benchmark::State &state, fixture *f)
{
    // The last arg call fills %3 and %4 together, so a percent sign in the database's name is not
    // taken for a placeholder.
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=disable")
                                .arg(f->cs.host())
                                .arg(f->cs.port())
                                .arg(f->cs.value(QStringLiteral("Initial Catalog")), f->cs.value(QStringLiteral("Uid")))
                                .toUtf8();
    PGconn *pg = PQconnectdb(info.constData());
    auto exec = [&](const char *sql) { PQclear(PQexec(pg, sql)); };
    // Before the prepares: the server looks up the unqualified table names while preparing, and
    // they have to lead to the benchmark's schema.
    exec(("SET search_path = " + f->schema.toUtf8()).constData());
    // Counts the question marks from left to right: VALUES (?, 29, ?, ?) becomes VALUES ($1, 29,
    // $2, $3).
    auto numbered = [](const char *sql) {
        QString s = QString::fromLatin1(sql);
        int n = 0;
        QString out;
        for (QChar c : s)
            out += c == u'?' ? u'$' + QString::number(++n) : QString(c);
        return out.toUtf8();
    };
    // The shipment's row locked, as two stations scanning one parcel need it.
    PQclear(PQprepare(pg, "lookup", (numbered(lookup_sql) + " FOR UPDATE").constData(), 0, nullptr));
    // No parameter types are given, so the server infers each from its column, and all values can
    // be sent as text.
    PQclear(PQprepare(pg, "update", numbered(update_sql).constData(), 0, nullptr));
    PQclear(PQprepare(pg, "history", numbered(history_sql).constData(), 0, nullptr));
    for (auto _ : state) {
        const QByteArray number = f->take().toUtf8();
        const QByteArray when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        const QByteArray minute = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:00")).toUtf8();
        exec("BEGIN");
        const char *lv[] = {number.constData()};
        PGresult *r = PQexecPrepared(pg, "lookup", 1, lv, nullptr, nullptr, 0);
        // Copied before PQclear, which frees the memory PQgetvalue points into. The id stays text,
        // as the next two statements send it that way; it is empty unless exactly one row came.
        const QByteArray id = PQntuples(r) == 1 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
        PQclear(r);
        // In the order of $1 to $10. Null lengths and formats mean zero-terminated text.
        const char *uv[] = {when.constData(), "2.5", "1", "30", "20", "10", "1.2", "1", "2", id.constData()};
        PQclear(PQexecPrepared(pg, "update", 10, uv, nullptr, nullptr, 0));
        const char *hv[] = {id.constData(), minute.constData(), "1"};
        r = PQexecPrepared(pg, "history", 3, hv, nullptr, nullptr, 0);
        // An update that failed would have aborted the transaction and made this insert fail too,
        // so one status answers for both.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        exec("COMMIT");
        if (!ok || id.isEmpty())
            state.SkipWithError("the scan was not recorded");
    }
    PQfinish(pg);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // PAKRO_BENCH_DIR puts the SQLite file elsewhere (a tmpfs leaves the disk's waits out).
    const QByteArray place = qgetenv("PAKRO_BENCH_DIR");
    // The directory outlives the SQLite fixture, which is reset at the end of main, so the file is
    // closed before it is removed.
    QTemporaryDir dir(place.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_arrival_XXXXXX")
                                      : QString::fromUtf8(place) + QStringLiteral("/bench_arrival_XXXXXX"));
    auto lite = *db::connection_string::parse(QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ"));
    lite.set(QStringLiteral("Data Source"), dir.filePath(QStringLiteral("arrival.db")));
    // Made before the registration, which takes its address; it has to live until all benchmarks
    // have run.
    sqlite_fixture = std::make_unique<fixture>(lite);
    // Real time, because a scan spends part of its time waiting for the disk or the server, which
    // CPU time would not show. Each runs for at least three seconds.
    benchmark::RegisterBenchmark("arrival/sqlite/bare_c_api", bare_sqlite, sqlite_fixture.get())->UseRealTime()->MinTime(3);
    benchmark::RegisterBenchmark("arrival/sqlite/one_call", one_call, sqlite_fixture.get())->UseRealTime()->MinTime(3);
    benchmark::RegisterBenchmark("arrival/sqlite/three_calls", three_calls, sqlite_fixture.get())->UseRealTime()->MinTime(3);
    QByteArray server = qgetenv("PAKRO_BENCH_PG");
    if (server.isEmpty())
        server = qgetenv("PAKRO_TEST_PG");
    if (!server.isEmpty()) {
        // The process id in the schema's name keeps two runs on one server apart.
        postgres_fixture = std::make_unique<fixture>(*db::connection_string::parse(QString::fromUtf8(server)),
                                                     QStringLiteral("bench_arrival_%1").arg(QCoreApplication::applicationPid()));
        benchmark::RegisterBenchmark("arrival/postgres/bare_c_api", bare_postgres, postgres_fixture.get())->UseRealTime()->MinTime(3);
        benchmark::RegisterBenchmark("arrival/postgres/one_call", one_call, postgres_fixture.get())->UseRealTime()->MinTime(3);
        benchmark::RegisterBenchmark("arrival/postgres/three_calls", three_calls, postgres_fixture.get())->UseRealTime()->MinTime(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reset here and not left to the end of the program, so the schema is dropped while the
    // application object still exists.
    postgres_fixture.reset();
    sqlite_fixture.reset();
    return 0;
}
