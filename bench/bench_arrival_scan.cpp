// A whole arrival at the depot's scan station, Enter and "Mentés" of a known
// one-parcel shipment with the hand-over ticked and without the fee (the
// shipments are invoiced): through the station's rules, and a bare reference
// in the backend's own C API in the same run, prepared statements doing the
// same reads and writes (the lookup, the shipment's row, the consignee's
// postal code and its courier, the courier's and the hand-over's writes in one
// transaction, then the arrival's read, writes and event in another).
//
// The same with shipments that ask for the arrival e-mail and SMS: the rules
// queue both notices (the shipment's row of the view pickups read for each,
// then its stamp, event and queue row in one call each); the bare reference
// runs those reads and writes itself.
//
// SQLite always (in PAKRO_BENCH_DIR when set); PostgreSQL when PAKRO_BENCH_PG
// (or PAKRO_TEST_PG) names a server, in a schema of its own that is dropped at
// the end.
#include "db/connection.h"
#include "depot/arrival_outputs.h"
#include "depot/arrival_rules.h"
#include "depot/scan_rules.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

using core::Value;

// Both the number of seeded rows and the length of a round: once this many arrivals have run, the
// numbers start again from the first shipment.
constexpr int shipments = 5000;

// Seeding and scanning both build their numbers here, so a scanned number finds its row. The
// counter is zero-filled to seven digits: 7 gives S0000007.
QString number_of(int i)
{
    return QStringLiteral("S%1").arg(i, 7, 10, QChar(u'0'));
}

// The statements of one arrival, with "?" markers.
const char *const lookup_sql = "SELECT pickup_id FROM pickup WHERE tracking_number = ?";
// The column order matters: both bare benchmarks read consignee_id by its position, 16 counted
// from zero, so a column added or removed before it means changing them too.
const char *const shipment_sql =
    "SELECT pickup_id, tracking_number, receiver, shipment_packs, shipment_weight, shipment_weight_measured, "
    "shipment_weight_measured_count, dimension_x, dimension_y, dimension_z, shipment_type_id, depot_group, invoice_header_id, "
    "delivery_email_notification, delivery_sms_notification, delivery_replacement_reverse_shipment_date, consignee_id, shipper_id, "
    "customer_id, delivery_courier_id FROM pickup WHERE pickup_id = ?";
const char *const consignee_sql = "SELECT postal_code FROM consignee WHERE consignee_id = ?";
const char *const courier_sql = "SELECT courier_id, depot_group FROM postal_code WHERE postal_code = ?";
// The courier is bound twice, as markers 1 and 3; the depot group is 2, the day 4 and the shipment
// 5.
const char *const assign_sql =
    "UPDATE pickup SET delivery_courier_id = ?, depot_group = ?, prepared_for_delivery_courier_id = ?, prepared_for_delivery = ? "
    "WHERE pickup_id = ?";
const char *const hand_over_sql =
    "UPDATE package SET prepared_for_delivery = ?, prepared_for_delivery_courier_id = ?, prepared_by = ?, depot_move_depot_group = ? "
    "WHERE pickup_id = ? AND number = 1";
const char *const arrival_read_sql =
    "SELECT pickup_id, receiver, arrival_scan, shipment_packs, invoice_header_id, delivery_email_notification, "
    "delivery_sms_notification FROM pickup WHERE tracking_number = ?";
// COALESCE works in two directions here. arrival_scan and depot_group keep a value they already
// have, so a shipment scanned again in a later round keeps its first arrival time, while for
// shipment_type_id the bound value wins and a null leaves the column alone.
const char *const arrival_sql =
    "UPDATE pickup SET arrival_scan = COALESCE(arrival_scan, ?), shipment_weight_measured = ?, shipment_weight_measured_count = ?, "
    "dimension_x = ?, dimension_y = ?, dimension_z = ?, shipment_dweight_measured = ?, depot_group = COALESCE(depot_group, ?), "
    "shipment_type_id = COALESCE(?, shipment_type_id) WHERE pickup_id = ?";
const char *const parcel_sql =
    "UPDATE package SET last_scan_type = 3, weight = ?, dweight = ?, dimension_x = ?, dimension_y = ?, dimension_z = ? "
    "WHERE pickup_id = ? AND number = 1";
const char *const history_sql = "INSERT INTO package_history (pickup_id, scan_type, scan_date, user_id) VALUES (?, 29, ?, ?)";
const char *const notice_read_sql =
    "SELECT tracking_number, arrival_scan, delivery_date, note, shipment_pay_at_delivery_amount, consignee_name, "
    "consignee_postal_code, consignee_city, consignee_street, consignee_email, consignee_phone, consignee_mobile_phone, "
    "shipper_id, shipper_name, shipper_postal_code, shipper_city, shipper_street, customer_name, customer_postal_code, "
    "customer_city, customer_street, email_delivery_notification_sent, sms_delivery_notification_sent "
    "FROM pickups WHERE pickup_id = ?";
// The IS NULL condition lets a stamp be written once. A second arrival of the same shipment would
// update no row, which is why the stamps are cleared between rounds.
const char *const email_stamp_sql =
    "UPDATE pickup SET email_delivery_notification_sent = ? WHERE pickup_id = ? AND email_delivery_notification_sent IS NULL";
const char *const sms_stamp_sql =
    "UPDATE pickup SET sms_delivery_notification_sent = ? WHERE pickup_id = ? AND sms_delivery_notification_sent IS NULL";
// Shared by both notices, so the scan type is a marker: the callers bind 30 for the e-mail and 32
// for the SMS.
const char *const notice_event_sql = "INSERT INTO package_history (pickup_id, scan_type, scan_date, user_id) VALUES (?, ?, ?, ?)";
const char *const email_row_sql =
    "INSERT INTO notification_log (notification_type, pickup_id, email_subject, email_address, email_body) VALUES (1, ?, ?, ?, ?)";
const char *const sms_row_sql =
    "INSERT INTO notification_log (notification_type, pickup_id, mobile, sms_text, delivery_date) VALUES (2, ?, ?, ?, ?)";
// An e-mail body of the size the rules write.
const QByteArray email_body = QByteArray("<HTML><BODY>") + QByteArray(1400, 'x') + "</BODY></HTML>";
// This and the texts below live as long as the program, so the SQLite benchmark can bind them
// without a copy.
const QByteArray sms_text = "Tisztelt Címzett! A mai napon S0000001 fuvarlevélszámú csomagja érkezik. Utánvét: 8990 Ft. Pakro";
const QByteArray email_subject = "Értesítés csomagfeladásról (S0000001)";
const QByteArray email_address = "cimzett@example.hu";
const QByteArray sms_mobile = "+36709876543";
// It has no WHERE, so one run clears both stamps of the whole table, ready for a full new round.
const char *const reset_stamps_sql = "UPDATE pickup SET email_delivery_notification_sent = NULL, sms_delivery_notification_sent = NULL";

// One seeded database with the station's rules opened on it. The bare and the rules benchmark of a
// pair share one fixture, so they work on the same rows and go on with the same counter.
struct fixture {
    QTemporaryDir dir;
    // Kept after the connection is opened because the bare benchmarks read the file path or the
    // server's address from it to open a connection of their own.
    db::connection_string cs;
    std::unique_ptr<db::Connection> conn;
    core::DataSession session;
    std::unique_ptr<services::settings_record> ini;
    std::unique_ptr<services::catables> ca;
    std::unique_ptr<depot::scan_rules> station;
    std::unique_ptr<depot::arrival_rules> arrival;
    std::unique_ptr<depot::arrival_outputs> outputs;
    // Empty for SQLite. Otherwise it names the schema that the constructor creates and the
    // destructor drops.
    QString schema;
    bool notices = false;
    // Counts the arrivals taken from this fixture and is not set back between benchmarks, so the
    // second of a pair continues where the first stopped.
    int next = 0;

    explicit fixture(const db::connection_string &where, const QString &own_schema = {}, bool with_notices = false)
        : cs(where), schema(own_schema), notices(with_notices)
    {
        // The schema is created over a short-lived connection that does not name it yet. Only then
        // is it put into cs, so that the lasting connection and the destructor work with it.
        if (!schema.isEmpty()) {
            db::open(cs)->execute_script(QStringLiteral("CREATE SCHEMA ") + schema);
            cs.set(QStringLiteral("Schema"), schema);
        }
        conn = db::open(cs);
        server::register_procedures();
        server::init_db(*conn);
        // One transaction for the whole seeding, so thousands of inserts share a single commit
        // instead of paying for one each.
        db::in_transaction(*conn, [&] {
            // Courier 12 and postal code 6720 form the chain that an arrival follows from
            // consignee to postal code to courier. Both bare benchmarks check for courier 12 at
            // the end, so changing it here means changing it there.
            conn->execute(QStringLiteral("INSERT INTO courier (courier_id, name, active, depot_group) VALUES (12, 'Szabó Béla', 1, '3')"));
            conn->execute(QStringLiteral("INSERT INTO postal_code (postal_code, city, depot_group, courier_id) VALUES (6720, 'Szeged', '3', 12)"));
            // All the shipments share this one consignee; its generated key comes back through
            // RETURNING and is written to the rows after the loop.
            const Value consignee = conn->query(QStringLiteral("INSERT INTO consignee (name, postal_code, city) VALUES ('Címzett', 6720, "
                                                               "'Szeged') RETURNING consignee_id"))
                                        .scalar();
            for (int i = 0; i < shipments; ++i) {
                // The parameters go by position, with the tracking number fourth. The list is
                // built anew for each call, so nothing from one call carries over to the next.
                std::vector<db::proc_param> p = {Value(1), Value("Kiss"), Value(), Value(number_of(i)), Value(), Value(), Value(),
                                                 Value(), Value(), Value(), Value(1), {Value(), true}};
                conn->call_procedure(QStringLiteral("insert_pickup"), p);
            }
            // Run after the inserts and without a WHERE, so that it reaches each seeded shipment.
            // The invoice header is what makes them invoiced.
            conn->execute(QStringLiteral("UPDATE pickup SET consignee_id = ?, invoice_header_id = 1, shipment_type_id = 2"), {consignee});
            // Only a notice fixture gives the consignee an e-mail address and a mobile number and
            // sets the two request flags. The delivery date is tomorrow at midnight.
            if (notices) {
                conn->execute(QStringLiteral("UPDATE consignee SET email = 'cimzett@example.hu', mobile_phone = '06-70/987 65 43'"));
                conn->execute(QStringLiteral("UPDATE pickup SET delivery_email_notification = 1, delivery_sms_notification = 1, "
                                             "delivery_date = ?, shipment_pay_at_delivery_amount = 8990"),
                              {Value(core::wall_clock(QDate::currentDate().addDays(1), QTime(0, 0)))});
            }
        });
        // Refreshes the planner's statistics after the bulk load, so that queries are not planned
        // as if the tables were still empty.
        conn->execute_script(QStringLiteral("ANALYZE"));
        ini = std::make_unique<services::settings_record>(session, dir.path());
        ca = std::make_unique<services::catables>(*conn, session, *ini);
        // The globals belong to the process and not to the fixture. Each fixture writes the same
        // values, so the order in which they are built makes no difference here.
        auto &g = services::globals();
        g.alk_kod = 1;
        g.alk_jog = 2;
        // With the sides used in the runs, 30 * 20 * 10 = 6000, and 6000 / 5000 = 1.2, which is
        // the dweight that the bare benchmarks bind as a constant.
        g.dimenzionalissulyoszto = core::Decimal::from_int(5000);
        station = std::make_unique<depot::scan_rules>(*ca);
        station->open();
        arrival = std::make_unique<depot::arrival_rules>(*station);
        // The hooks are set only for a notice fixture. The arrival rules get a bare pointer while
        // the fixture keeps ownership, so outputs has to outlive arrival.
        if (notices) {
            outputs = std::make_unique<depot::arrival_outputs>(*station);
            arrival->set_hooks(outputs.get());
        }
    }
    // Takes things down in the reverse order of their use: arrival goes before the outputs it
    // points to, the station is closed before it is destroyed, and the connection goes after the
    // objects built on it.
    ~fixture()
    {
        arrival.reset();
        outputs.reset();
        if (station)
            station->close();
        station.reset();
        ca.reset();
        conn.reset();
        // The drop runs after the fixture's own connection is released, over a new one whose
        // settings no longer name the schema. CASCADE takes the tables and the view along.
        if (!schema.isEmpty()) {
            db::connection_string admin = cs;
            admin.remove(QStringLiteral("Schema"));
            db::open(admin)->execute_script(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
        }
    }
    // Gives the next number and moves the counter on, wrapping at the end of a round: with next at
    // 4999 it returns S0004999, and the following call returns S0000000 again.
    QString take() { return number_of(next++ % shipments); }
    // Every shipment asks for its notices again when the run comes round to it.
    void next_round(benchmark::State &state)
    {
        // Acts only on a round's border, for example at next = 5000 or 10000. It has to be called
        // before take(), which moves the counter past that border. At 0 nothing has been stamped
        // yet.
        if (!notices || next % shipments != 0 || next == 0)
            return;
        // The clearing touches every shipment and is no part of an arrival, so it is kept out of
        // the measured time.
        state.PauseTiming();
        conn->execute(QString::fromLatin1(reset_stamps_sql));
        state.ResumeTiming();
    }
};

// The registered benchmarks hold plain pointers to these, so they must live until the run is over.
// main releases them itself, while the temporary directory still exists.
std::unique_ptr<fixture> sqlite_fixture, postgres_fixture, sqlite_notice_fixture, postgres_notice_fixture;

// Drives the rules as the scan station would: number, Enter, weight and sides, then save. The
// values match the constants that the bare benchmarks bind, so both sides write comparable rows.
void through_the_rules(benchmark::State &state, fixture *f)
{
    depot::arrival_rules &a = *f->arrival;
    // Set at the start of each run because the setting is shared by all fixtures, and a run with
    // notices would otherwise leave its host behind for the next one.
    services::globals().omail.smtp_host = f->notices ? QStringLiteral("smtp.example.hu") : QString();
    for (auto _ : state) {
        f->next_round(state);
        a.scan_text = f->take();
        a.enter();
        // 25 with one decimal place, that is 2.5, the weight that the bare benchmarks bind.
        a.weight = core::Decimal(25, 1);
        a.x = 30;
        a.y = 20;
        a.z = 10;
        a.save();
        // An emptied number field is taken as the sign of a completed save; a number still
        // standing there marks the run as failed.
        if (!a.fuvarlevelszam.isEmpty())
            state.SkipWithError("the arrival was not saved");
    }
    // One iteration is one arrival, so the reported items per second are arrivals per second.
    state.SetItemsProcessed(state.iterations());
}

// Zeros written into the format pass through as they are, which is how callers cut a time down:
// 14:37:52 with "HH:mm:00" gives 14:37:00.
QByteArray text_of(const QDateTime &t, const char *format)
{
    return t.toString(QString::fromLatin1(format)).toUtf8();
}

// SQLite's C API on a file of its own, opened as the program opens it (WAL,
// synchronous NORMAL, the same busy wait).
void bare_sqlite(benchmark::State &state, fixture *f)
{
    sqlite3 *db = nullptr;
    // Opened without the create flag, since the fixture has already made and filled the file.
    // NOMUTEX suits a connection that stays on this one thread.
    sqlite3_open_v2(f->cs.value(QStringLiteral("Data Source")).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 10000);
    // synchronous belongs to a connection and has to be set on each one, whereas WAL mode is
    // stored in the database file.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The view pickups calls md5(), which the program's connection provides.
    sqlite3_create_function(db, "md5", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                                // An SQL null arrives as a null pointer and is hashed as an empty
                                // text.
                                const auto *in = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
                                const QByteArray hex = QCryptographicHash::hash(QByteArray(in ? in : ""), QCryptographicHash::Md5).toHex();
                                // TRANSIENT makes SQLite take its own copy, which is needed
                                // because hex is gone as soon as the function returns.
                                sqlite3_result_text(ctx, hex.constData(), static_cast<int>(hex.size()), SQLITE_TRANSIENT);
                            },
                            nullptr, nullptr);
    // Statements are prepared once, before the loop, and marked persistent because they are kept
    // for the whole run. A failure marks the benchmark as failed and gives back a null statement.
    auto prepare = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        return st;
    };
    // BEGIN IMMEDIATE takes the write lock at the start, so a transaction that reads first never
    // has to upgrade its lock halfway through.
    sqlite3_stmt *begin = prepare("BEGIN IMMEDIATE"), *commit = prepare("COMMIT"), *lookup = prepare(lookup_sql),
                 *shipment = prepare(shipment_sql), *consignee = prepare(consignee_sql), *courier = prepare(courier_sql),
                 *assign = prepare(assign_sql), *hand_over = prepare(hand_over_sql), *arrival_read = prepare(arrival_read_sql),
                 *arrival = prepare(arrival_sql), *parcel = prepare(parcel_sql), *history = prepare(history_sql),
                 *notice_read = prepare(notice_read_sql), *email_stamp = prepare(email_stamp_sql), *sms_stamp = prepare(sms_stamp_sql),
                 *notice_event = prepare(notice_event_sql), *email_row = prepare(email_row_sql), *sms_row = prepare(sms_row_sql);
    // For statements whose rows are not needed: one step, then a reset so that the statement can
    // be bound again. The returned code is that of the step.
    auto done = [](sqlite3_stmt *st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc;
    };
    // STATIC means SQLite keeps only the pointer, so the bytes must stay alive and unchanged until
    // the statement has been stepped. Do not pass a temporary here.
    auto text = [](sqlite3_stmt *st, int i, const QByteArray &t) { sqlite3_bind_text(st, i, t.constData(), static_cast<int>(t.size()), SQLITE_STATIC); };
    // A notice: the shipment's row of the view, then its stamp, event and queue row in one transaction.
    auto notice = [&](sqlite3_int64 id, bool email, const QByteArray &when, const QByteArray &minute, const QByteArray &day) {
        sqlite3_bind_int64(notice_read, 1, id);
        // Every column is fetched as text, so the cost of reading the row out of the view is
        // counted and not just that of finding it.
        while (sqlite3_step(notice_read) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(notice_read); ++c)
                sqlite3_column_text(notice_read, c);
        // The reset ends the read before the write transaction begins.
        sqlite3_reset(notice_read);
        done(begin);
        sqlite3_stmt *stamp = email ? email_stamp : sms_stamp;
        text(stamp, 1, when);
        sqlite3_bind_int64(stamp, 2, id);
        done(stamp);
        sqlite3_bind_int64(notice_event, 1, id);
        sqlite3_bind_int(notice_event, 2, email ? 30 : 32);
        text(notice_event, 3, minute);
        sqlite3_bind_int(notice_event, 4, 1);
        done(notice_event);
        if (email) {
            sqlite3_bind_int64(email_row, 1, id);
            text(email_row, 2, email_subject);
            text(email_row, 3, email_address);
            text(email_row, 4, email_body);
            done(email_row);
        } else {
            sqlite3_bind_int64(sms_row, 1, id);
            text(sms_row, 2, sms_mobile);
            text(sms_row, 3, sms_text);
            text(sms_row, 4, day);
            done(sms_row);
        }
        done(commit);
    };
    for (auto _ : state) {
        // The same round border as in next_round, but cleared through this benchmark's own
        // connection. It is tested before take() moves the counter.
        if (f->notices && f->next % shipments == 0 && f->next > 0) {
            state.PauseTiming();
            sqlite3_exec(db, reset_stamps_sql, nullptr, nullptr, nullptr);
            state.ResumeTiming();
        }
        const QByteArray number = f->take().toUtf8();
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray when = text_of(now, "yyyy-MM-dd HH:mm:ss.zzz"), minute = text_of(now, "yyyy-MM-dd HH:mm:00"),
                         day = text_of(now, "yyyy-MM-dd 00:00:00");
        // Enter: the lookup, the shipment's row, the consignee's postal code and its courier
        text(lookup, 1, number);
        // Stays 0 when the number is not found, which the check at the end of the iteration
        // reports.
        sqlite3_int64 id = 0;
        if (sqlite3_step(lookup) == SQLITE_ROW)
            id = sqlite3_column_int64(lookup, 0);
        sqlite3_reset(lookup);
        sqlite3_bind_int64(shipment, 1, id);
        sqlite3_int64 consignee_id = 0;
        // Column 16 of shipment_sql is consignee_id.
        if (sqlite3_step(shipment) == SQLITE_ROW)
            consignee_id = sqlite3_column_int64(shipment, 16);
        sqlite3_reset(shipment);
        sqlite3_bind_int64(consignee, 1, consignee_id);
        int postal = 0;
        if (sqlite3_step(consignee) == SQLITE_ROW)
            postal = sqlite3_column_int(consignee, 0);
        sqlite3_reset(consignee);
        sqlite3_bind_int(courier, 1, postal);
        int courier_id = 0;
        QByteArray depot;
        if (sqlite3_step(courier) == SQLITE_ROW) {
            courier_id = sqlite3_column_int(courier, 0);
            // Copied at once, because the pointer SQLite returns is no longer valid after the
            // reset below.
            depot = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(courier, 1)));
        }
        sqlite3_reset(courier);
        // the courier and the hand-over
        done(begin);
        sqlite3_bind_int(assign, 1, courier_id);
        text(assign, 2, depot);
        sqlite3_bind_int(assign, 3, courier_id);
        text(assign, 4, day);
        sqlite3_bind_int64(assign, 5, id);
        done(assign);
        text(hand_over, 1, day);
        sqlite3_bind_int(hand_over, 2, courier_id);
        sqlite3_bind_int(hand_over, 3, 1);
        text(hand_over, 4, depot);
        sqlite3_bind_int64(hand_over, 5, id);
        done(hand_over);
        done(commit);
        // Mentés: the arrival, the parcel and the event
        done(begin);
        // Read inside the transaction that already holds the write lock, so no other connection
        // can change the row before the update.
        text(arrival_read, 1, number);
        sqlite3_step(arrival_read);
        sqlite3_reset(arrival_read);
        text(arrival, 1, when);
        sqlite3_bind_double(arrival, 2, 2.5);
        sqlite3_bind_int(arrival, 3, 1);
        sqlite3_bind_int(arrival, 4, 30);
        sqlite3_bind_int(arrival, 5, 20);
        sqlite3_bind_int(arrival, 6, 10);
        // 30 * 20 * 10 / 5000, worked out beforehand.
        sqlite3_bind_double(arrival, 7, 1.2);
        text(arrival, 8, depot);
        sqlite3_bind_int(arrival, 9, 2);
        sqlite3_bind_int64(arrival, 10, id);
        done(arrival);
        sqlite3_bind_double(parcel, 1, 2.5);
        sqlite3_bind_double(parcel, 2, 1.2);
        sqlite3_bind_int(parcel, 3, 30);
        sqlite3_bind_int(parcel, 4, 20);
        sqlite3_bind_int(parcel, 5, 10);
        sqlite3_bind_int64(parcel, 6, id);
        done(parcel);
        sqlite3_bind_int64(history, 1, id);
        text(history, 2, minute);
        sqlite3_bind_int(history, 3, 1);
        done(history);
        // An arrival counts as saved when the last commit went through, the number was found and
        // the seeded courier came out of the postal code.
        if (done(commit) != SQLITE_DONE || id == 0 || courier_id != 12)
            state.SkipWithError("the arrival was not saved");
        // The notices follow the arrival's commit, each in a transaction of its own.
        if (f->notices) {
            notice(id, true, when, minute, day);
            notice(id, false, when, minute, day);
        }
    }
    // The statements are finalized before the connection is closed, as an open statement would
    // keep it alive. Finalizing a null one does nothing.
    for (sqlite3_stmt *st : {begin, commit, lookup, shipment, consignee, courier, assign, hand_over, arrival_read, arrival, parcel, history,
                             notice_read, email_stamp, sms_stamp, notice_event, email_row, sms_row})
        sqlite3_finalize(st);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations());
}

// libpq with the statements prepared, over the same loopback.
void bare_postgres(benchmark::State &state, fixture *f)
{
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=disable")
                                .arg(f->cs.host())
                                .arg(f->cs.port())
                                .arg(f->cs.value(QStringLiteral("Initial Catalog")), f->cs.value(QStringLiteral("Uid")))
                                .toUtf8();
    PGconn *pg = PQconnectdb(info.constData());
    // Only for statements whose result is not looked at; the result is freed straight away.
    auto exec = [&](const char *sql) { PQclear(PQexec(pg, sql)); };
    // The statements name their tables without a schema, so this has to be set before they are
    // prepared.
    exec(("SET search_path = " + f->schema.toUtf8()).constData());
    // Rewrites the shared "?" markers in the numbered form PostgreSQL expects: "a = ?, b = ?"
    // becomes "a = $1, b = $2". It replaces every question mark, so the statements must not hold
    // one inside a text literal.
    auto numbered = [](const QByteArray &sql) {
        QByteArray out;
        int n = 0;
        for (char c : sql)
            out += c == '?' ? "$" + QByteArray::number(++n) : QByteArray(1, c);
        return out;
    };
    // The arrival's read gets FOR UPDATE only here: a plain BEGIN locks nothing in PostgreSQL,
    // while on SQLite BEGIN IMMEDIATE already does that work.
    const std::pair<const char *, QByteArray> statements[] = {
        {"lookup", lookup_sql},         {"shipment", shipment_sql},   {"consignee", consignee_sql},
        {"courier", courier_sql},       {"assign", assign_sql},       {"hand_over", hand_over_sql},
        {"arrival_read", QByteArray(arrival_read_sql) + " FOR UPDATE"}, {"arrival", arrival_sql},
        {"parcel", parcel_sql},         {"history", history_sql},
        {"notice_read", notice_read_sql}, {"email_stamp", email_stamp_sql}, {"sms_stamp", sms_stamp_sql},
        {"notice_event", notice_event_sql}, {"email_row", email_row_sql}, {"sms_row", sms_row_sql},
    };
    // No parameter types are given, so the server infers them from the columns, and values can be
    // sent as text.
    for (const auto &[name, sql] : statements)
        PQclear(PQprepare(pg, name, numbered(sql).constData(), 0, nullptr));
    // Sends all values as text and asks for text back. The strings have to live until the call
    // returns, and the caller must clear the result.
    auto run = [&](const char *name, std::initializer_list<const char *> values) {
        std::vector<const char *> v(values);
        return PQexecPrepared(pg, name, static_cast<int>(v.size()), v.data(), nullptr, nullptr, 0);
    };
    // Takes over the result and clears it, copying the value out first. No row, several rows or a
    // null all give an empty array.
    auto first = [](PGresult *r, int column) {
        QByteArray out = PQntuples(r) == 1 && !PQgetisnull(r, 0, column) ? QByteArray(PQgetvalue(r, 0, column)) : QByteArray();
        PQclear(r);
        return out;
    };
    for (auto _ : state) {
        if (f->notices && f->next % shipments == 0 && f->next > 0) {
            state.PauseTiming();
            exec(reset_stamps_sql);
            state.ResumeTiming();
        }
        const QByteArray number = f->take().toUtf8();
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray when = text_of(now, "yyyy-MM-dd HH:mm:ss.zzz"), minute = text_of(now, "yyyy-MM-dd HH:mm:00"),
                         day = text_of(now, "yyyy-MM-dd 00:00:00");
        const QByteArray id = first(run("lookup", {number.constData()}), 0);
        const QByteArray consignee = first(run("shipment", {id.constData()}), 16);
        const QByteArray postal = first(run("consignee", {consignee.constData()}), 0);
        // Two columns are needed from this row, so it is read by hand instead of through first(),
        // which would clear the result after one.
        PGresult *c = run("courier", {postal.constData()});
        const QByteArray courier = PQntuples(c) == 1 ? QByteArray(PQgetvalue(c, 0, 0)) : QByteArray();
        const QByteArray depot = PQntuples(c) == 1 ? QByteArray(PQgetvalue(c, 0, 1)) : QByteArray();
        PQclear(c);
        exec("BEGIN");
        PQclear(run("assign", {courier.constData(), depot.constData(), courier.constData(), day.constData(), id.constData()}));
        PQclear(run("hand_over", {day.constData(), courier.constData(), "1", depot.constData(), id.constData()}));
        exec("COMMIT");
        exec("BEGIN");
        PQclear(run("arrival_read", {number.constData()}));
        PQclear(run("arrival", {when.constData(), "2.5", "1", "30", "20", "10", "1.2", depot.constData(), "2", id.constData()}));
        PQclear(run("parcel", {"2.5", "1.2", "30", "20", "10", id.constData()}));
        PGresult *r = run("history", {id.constData(), minute.constData(), "1"});
        // The last write speaks for its whole transaction: once a statement fails, PostgreSQL
        // refuses those after it until the transaction ends, so an earlier failure shows up here
        // too.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        exec("COMMIT");
        if (!ok || id.isEmpty() || courier != "12")
            state.SkipWithError("the arrival was not saved");
        // The same steps as the notice lambda of the SQLite benchmark: the view is read before
        // each transaction, then come stamp, event (30 for the e-mail, 32 for the SMS) and queue
        // row.
        if (f->notices) {
            PQclear(run("notice_read", {id.constData()}));
            exec("BEGIN");
            PQclear(run("email_stamp", {when.constData(), id.constData()}));
            PQclear(run("notice_event", {id.constData(), "30", minute.constData(), "1"}));
            PQclear(run("email_row", {id.constData(), "Értesítés csomagfeladásról (S0000001)", "cimzett@example.hu", email_body.constData()}));
            exec("COMMIT");
            PQclear(run("notice_read", {id.constData()}));
            exec("BEGIN");
            PQclear(run("sms_stamp", {when.constData(), id.constData()}));
            PQclear(run("notice_event", {id.constData(), "32", minute.constData(), "1"}));
            PQclear(run("sms_row", {id.constData(), "+36709876543", sms_text.constData(), day.constData()}));
            exec("COMMIT");
        }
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
    // The X's are replaced with a unique ending, and the directory is removed when main ends, so
    // the fixtures with files in it must be gone by then.
    QTemporaryDir dir(place.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_arrival_scan_XXXXXX")
                                      : QString::fromUtf8(place) + QStringLiteral("/bench_arrival_scan_XXXXXX"));
    auto lite = *db::connection_string::parse(QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ"));
    lite.set(QStringLiteral("Data Source"), dir.filePath(QStringLiteral("arrival_scan.db")));
    sqlite_fixture = std::make_unique<fixture>(lite);
    // Real time is measured because much of the work is waiting, for the disk or for a server in
    // another process, which this process's CPU time would not show.
    benchmark::RegisterBenchmark("arrival_scan/sqlite/bare_c_api", bare_sqlite, sqlite_fixture.get())->UseRealTime()->MinTime(3);
    benchmark::RegisterBenchmark("arrival_scan/sqlite/station_rules", through_the_rules, sqlite_fixture.get())->UseRealTime()->MinTime(3);
    // A copy with a file of its own, so the notice shipments and their stamps do not mix with the
    // plain ones.
    auto lite_notices = lite;
    lite_notices.set(QStringLiteral("Data Source"), dir.filePath(QStringLiteral("arrival_notices.db")));
    sqlite_notice_fixture = std::make_unique<fixture>(lite_notices, QString(), true);
    benchmark::RegisterBenchmark("arrival_scan_notices/sqlite/bare_c_api", bare_sqlite, sqlite_notice_fixture.get())->UseRealTime()->MinTime(3);
    benchmark::RegisterBenchmark("arrival_scan_notices/sqlite/station_rules", through_the_rules, sqlite_notice_fixture.get())
        ->UseRealTime()
        ->MinTime(3);
    QByteArray server = qgetenv("PAKRO_BENCH_PG");
    if (server.isEmpty())
        server = qgetenv("PAKRO_TEST_PG");
    if (!server.isEmpty()) {
        // The process id in the schema's name keeps two runs on the same server at the same time
        // apart.
        postgres_fixture = std::make_unique<fixture>(*db::connection_string::parse(QString::fromUtf8(server)),
                                                     QStringLiteral("bench_arrival_scan_%1").arg(QCoreApplication::applicationPid()));
        benchmark::RegisterBenchmark("arrival_scan/postgres/bare_c_api", bare_postgres, postgres_fixture.get())->UseRealTime()->MinTime(3);
        benchmark::RegisterBenchmark("arrival_scan/postgres/station_rules", through_the_rules, postgres_fixture.get())
            ->UseRealTime()
            ->MinTime(3);
        postgres_notice_fixture = std::make_unique<fixture>(*db::connection_string::parse(QString::fromUtf8(server)),
                                                            QStringLiteral("bench_arrival_notices_%1").arg(QCoreApplication::applicationPid()),
                                                            true);
        benchmark::RegisterBenchmark("arrival_scan_notices/postgres/bare_c_api", bare_postgres, postgres_notice_fixture.get())
            ->UseRealTime()
            ->MinTime(3);
        benchmark::RegisterBenchmark("arrival_scan_notices/postgres/station_rules", through_the_rules, postgres_notice_fixture.get())
            ->UseRealTime()
            ->MinTime(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released here and not at program exit, because the destructors still need what main holds:
    // the temporary directory with the SQLite files and the application object.
    postgres_notice_fixture.reset();
    sqlite_notice_fixture.reset();
    postgres_fixture.reset();
    sqlite_fixture.reset();
    return 0;
}
