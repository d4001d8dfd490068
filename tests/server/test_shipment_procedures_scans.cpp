/*
 * Plays the scans of a depot station against a freshly initialised database: arrival, hand-over to
 * a courier, stock check and release to another depot. Arrival is tested both as separate calls,
 * arrival_scan3 and arrival_package_scan3, and as the single record_arrival, whose result row
 * tells the station what happened. The database struct makes shipments and couriers and can run
 * one step on several connections at once. arrival() builds the values of a scan, and record()
 * extends them for the single call. Checks read the pickup, package and package_history tables
 * directly, because a scan has to keep them in step.
 */
#include "db/procedures.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "support/test_database.h"

#include <QTest>
#include <atomic>
#include <thread>

using core::Decimal;
using core::Value;

namespace {

// Schema and procedures are set up in the constructor body, after t has been constructed and its
// connection exists.
struct database {
    test::test_database t;
    database()
    {
        server::init_db(t.conn());
        server::register_procedures();
    }
    db::Connection &conn() { return t.conn(); }
    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return conn().query(sql, params).scalar(); }
    // Gives the first row only, or an empty vector when there is none. Indexing the result is
    // therefore valid only where a row is sure to exist or empty() was checked.
    std::vector<Value> row(const QString &sql, const std::vector<Value> &params = {})
    {
        const auto r = conn().query(sql, params);
        return r.rows.empty() ? std::vector<Value>{} : r.rows.front();
    }

    // For procedures without an out parameter. A db::error is not caught here, so an unexpected
    // refusal fails the test.
    void call(const char *proc, std::vector<Value> values)
    {
        std::vector<db::proc_param> p(values.begin(), values.end());
        conn().call_procedure(QString::fromLatin1(proc), p);
    }
    // Makes the shipment with insert_pickup, whose out parameter comes last and brings back the
    // id. insert_pickup is given no depot here, so a depot is set afterwards with an UPDATE; a
    // null one leaves the column as the procedure made it.
    int shipment(const QString &number, int packs, const Value &depot = Value())
    {
        std::vector<db::proc_param> p = {Value(7), Value("Kiss"), Value(), Value(number), Value(), Value(), Value(),
                                         Value(), Value(), Value(), Value(packs), {Value(), true}};
        conn().call_procedure("insert_pickup", p);
        const Value id = p.back().value;
        if (!depot.is_null())
            conn().execute("UPDATE pickup SET depot_group = ? WHERE pickup_id = ?", {depot, id});
        return static_cast<int>(id.to_int());
    }
    // Runs step on `stations` connections of their own at once (other
    // workstations); how many of them failed.
    template <typename F>
    int at_once(int stations, F step)
    {
        // Both counters are shared by all threads, hence atomic. The same step object runs in all
        // of them at once, so whatever it changes outside itself must be atomic too.
        std::atomic<int> ready{0}, failed{0};
        std::vector<std::thread> threads;
        for (int s = 0; s < stations; ++s)
            threads.emplace_back([&] {
                // Opened before the thread reports ready, so that the time for connecting does not
                // spread the steps apart.
                auto conn = t.connect();
                ++ready;
                // Holds each thread until the last one is connected; then they start as close
                // together as possible.
                while (ready < stations)
                    std::this_thread::yield();
                // A database error is counted instead of thrown on, because an exception that
                // leaves a thread's function ends the whole program.
                try {
                    step(*conn);
                } catch (const db::error &) {
                    ++failed;
                }
            });
        // The threads refer to locals of this function, so they have to finish before it returns,
        // and only then is the count of failures complete.
        for (auto &th : threads)
            th.join();
        return failed;
    }
    // The depot group given here is what some scans fall back on when they have no depot of their
    // own to store.
    int courier(const char *name, const char *depot)
    {
        return static_cast<int>(
            scalar("INSERT INTO courier (name, active, depot_group) VALUES (?, 1, ?) RETURNING courier_id", {Value(name), Value(depot)}).to_int());
    }
};

// Takes the day first, then hour and minute, within one fixed month. Tests use a later day to tell
// a second scan from the first.
QDateTime at(int d, int h, int m = 0)
{
    return core::wall_clock(QDate(2024, 3, d), QTime(h, m));
}

// Ten values in the order arrival_scan3 takes them: number, time, weight, packs, the sizes 30, 20
// and 10, the dimensional weight 1.2, depot and shipment type. The sizes differ from one another,
// so a mix-up of the columns shows.
std::vector<Value> arrival(const QString &number, const Decimal &weight, int packs, const Value &depot = Value(),
                           const Value &type = Value(), const QDateTime &when = at(5, 7, 30))
{
    return {Value(number), Value(when), Value(weight), Value(packs), Value(30), Value(20), Value(10), Value(Decimal(12, 1)), depot, type};
}

// A whole arrival through the one call; its result row by column name.
struct arrival_result {
    db::result_set r;
    // Reads from the first row, so the result must hold one; the column is found by its name.
    int get(const char *column) const { return static_cast<int>(r.rows.front()[static_cast<size_t>(r.column_index(column))].to_int()); }
};

// GCC 12 at -O2 takes the Value moved into a parameter for uninitialised (the
// false positive silenced the same way in the facade's fee calls).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
arrival_result record(db::Connection &c, const QString &identifier, const Decimal &weight, int packs, const Value &depot = Value(),
                      const Value &type = Value(), const Value &pallet = Value(), const QDateTime &when = at(5, 7, 30))
{
    // record_arrival takes the same ten values as arrival_scan3, followed by the pallet type and
    // the user. User 17 is what the history entry is checked for later.
    const auto v = arrival(identifier, weight, packs, depot, type, when);
    std::vector<db::proc_param> p(v.begin(), v.end());
    p.emplace_back(pallet);
    p.emplace_back(Value(17));
    return {c.call_procedure("record_arrival", p).rows};
}
#pragma GCC diagnostic pop

} // namespace

class test_shipment_procedures_scans : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A shipment of one parcel scanned by its bare number: the measures must land on the shipment
    // and on its parcel 1. A second scan then shows what is replaced and what stays.
    void arrival_of_a_whole_shipment()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int one = d.shipment("ONE1", 1, Value("2"));
        // 2500 with three decimal places is 2.5 and must compare equal to the stored Decimal(25,
        // 1). The scan brings depot 1 although the shipment already has 2.
        d.call("arrival_scan3", arrival("ONE1", Decimal(2500, 3), 1, Value(" 1 "), Value(3)));
        auto s = d.row("SELECT arrival_scan, shipment_weight_measured, shipment_weight_measured_count, dimension_x, depot_group, "
                       "shipment_type_id FROM pickup WHERE pickup_id = ?",
                       {Value(one)});
        QCOMPARE(s[0], Value(at(5, 7, 30)));
        QCOMPARE(s[1].to_decimal(), Decimal(25, 1));
        QCOMPARE(s[2].to_int(), 1);
        QCOMPARE(s[3].to_int(), 30);
        QCOMPARE(s[4].to_text().trimmed(), QStringLiteral("2"));   // the shipment's own depot stays
        QCOMPARE(s[5].to_int(), 3);
        auto p = d.row("SELECT weight, last_scan_type, last_scan_date FROM package WHERE pickup_id = ? AND number = 1", {Value(one)});
        QCOMPARE(p[0].to_decimal(), Decimal(25, 1));
        QCOMPARE(p[1].to_int(), 3);
        QVERIFY(!p[2].is_null());
        // weighed again later: the first arrival's time stays, the measures are the new ones
        d.call("arrival_scan3", arrival("ONE1", Decimal(3, 0), 1, Value(), Value(), at(6, 9)));
        s = d.row("SELECT arrival_scan, shipment_weight_measured, shipment_type_id FROM pickup WHERE pickup_id = ?", {Value(one)});
        QCOMPARE(s[0], Value(at(5, 7, 30)));
        QCOMPARE(s[1].to_decimal(), Decimal(3, 0));
        // The second scan passed no shipment type, and a null must not wipe out the 3 stored by
        // the first.
        QCOMPARE(s[2].to_int(), 3);
    }

    // Parcels are weighed one at a time, each with a call for the shipment and then one for the
    // parcel. The shipment's totals have to follow from its parcels and not from the last scan.
    void numbered_parcels_add_up_on_the_shipment()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int id = d.shipment("MULTI1", 3);
        for (auto [number, weight] : {std::pair{1, Decimal(1500, 3)}, std::pair{2, Decimal(2250, 3)}}) {
            d.call("arrival_scan3", arrival("MULTI1", weight, 1, Value("1")));
            // The parcel call takes the shipment's id, not its number. Its dimensional weight is
            // 0.5, unlike the 1.2 that arrival() passes for the shipment.
            d.call("arrival_package_scan3", {Value(id), Value(number), Value(weight), Value(10), Value(20), Value(30), Value(Decimal(5, 1)), Value(3)});
        }
        const auto s = d.row("SELECT shipment_weight_measured, shipment_weight_measured_count, shipment_dweight_measured, depot_group "
                             "FROM pickup WHERE pickup_id = ?",
                             {Value(id)});
        // 1.5 and 2.25 add up to 3.75. A total taken from the last scan alone would be 2.25.
        QCOMPARE(s[0].to_decimal(), Decimal(375, 2));
        QCOMPARE(s[1].to_int(), 2);
        // Twice 0.5 gives 1. Adding the shipment calls' 1.2 would have given 2.4, so the sum comes
        // from the parcel calls.
        QCOMPARE(s[2].to_decimal(), Decimal(1, 0));
        QCOMPARE(s[3].to_text(), QStringLiteral("1"));   // a shipment without a depot takes the scan's
        // Parcel 3 was never scanned, so it has no weight and is not in the count of two.
        QVERIFY(d.scalar("SELECT weight FROM package WHERE pickup_id = ? AND number = 3", {Value(id)}).is_null());
        QCOMPARE(d.scalar("SELECT last_scan_type FROM package WHERE pickup_id = ? AND number = 2", {Value(id)}).to_int(), 3);
        // a parcel beyond the shipment's count still gets its row
        d.call("arrival_package_scan3", {Value(id), Value(5), Value(Decimal(1, 0)), Value(), Value(), Value(), Value(), Value(3)});
        // The shipment was made with three parcels and number 5 was scanned, so the rows go from
        // three to five and not just to four.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package WHERE pickup_id = ?", {Value(id)}).to_int(), 5);
        // Parcels 1, 2 and 5 are weighed. A row that was only added to fill up the numbers must
        // not count as measured.
        QCOMPARE(d.scalar("SELECT shipment_weight_measured_count FROM pickup WHERE pickup_id = ?", {Value(id)}).to_int(), 3);
    }

    void an_unexpected_parcel_is_kept_under_its_number()
    {
        PAKRO_NEED_DATABASE();
        database d;
        // The number is unknown and padded with blanks; the new row has to carry it trimmed, or
        // the query below finds nothing.
        d.call("arrival_scan3", arrival(" NEW77 ", Decimal(1, 0), 1));
        const auto s = d.row("SELECT pickup_id, customer_id, arrival_scan, shipment_packs, depot_group FROM pickup WHERE tracking_number = 'NEW77'");
        // row() gives an empty vector when no shipment was made, so this has to come before the
        // first index.
        QVERIFY(!s.empty());
        // Customer and depot stay null because the scan knows neither; arrival time, packs and
        // weight are stored all the same.
        QVERIFY(s[1].is_null());
        QVERIFY(!s[2].is_null());
        QCOMPARE(s[3].to_int(), 1);
        QVERIFY(s[4].is_null());
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package WHERE pickup_id = ? AND weight IS NOT NULL", {s[0]}).to_int(), 1);
    }

    // Unlike insert_pickup, where the slower stations are refused, an arrival scan must succeed
    // for all four, since the parcel really is there. The slower ones have to use the row that the
    // first one made.
    void two_stations_scanning_one_unknown_parcel_make_one_row()
    {
        PAKRO_NEED_DATABASE();
        database d;
        QCOMPARE(d.at_once(4, [](db::Connection &conn) {
            auto v = arrival("RACE9", Decimal(1, 0), 1);
            std::vector<db::proc_param> p(v.begin(), v.end());
            conn.call_procedure("arrival_scan3", p);
        }),
                 0);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM pickup WHERE tracking_number = 'RACE9'").to_int(), 1);
        // One parcel row as well: the stations that lost the race must not each add their own
        // parcel 1.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package k JOIN pickup p ON p.pickup_id = k.pickup_id WHERE p.tracking_number = 'RACE9'").to_int(), 1);
    }

    // One call stores what the station's save sequence stored in four, and
    // only the parcel that the suffix names arrives.
    void a_whole_arrival_in_one_call()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int one = d.shipment("ONE2", 1, Value("2"));
        // Lower case and blanks are used on purpose: the scan must still find ONE2. The 42 seconds
        // serve to tell apart the two stored times below.
        auto r = record(d.conn(), " one2 ", Decimal(2500, 3), 1, Value(" 1 "), Value(2), Value(), at(5, 7, 30).addSecs(42));
        QCOMPARE(r.get("outcome"), 0);
        QCOMPARE(r.get("pickup_id"), one);
        // 0 means that the identifier had no suffix and so named no single parcel.
        QCOMPARE(r.get("parcel"), 0);
        QCOMPARE(r.get("already_arrived"), 0);
        auto s = d.row("SELECT arrival_scan, shipment_weight_measured, shipment_weight_measured_count, dimension_x, depot_group, "
                       "shipment_type_id FROM pickup WHERE pickup_id = ?",
                       {Value(one)});
        // The shipment keeps the scan time with its seconds, 7:30:42, while the history entry
        // further down has 7:30.
        QCOMPARE(s[0], Value(at(5, 7, 30).addSecs(42)));
        QCOMPARE(s[1].to_decimal(), Decimal(25, 1));
        QCOMPARE(s[2].to_int(), 1);
        QCOMPARE(s[3].to_int(), 30);
        QCOMPARE(s[4].to_text().trimmed(), QStringLiteral("2"));
        QCOMPARE(s[5].to_int(), 2);
        auto k = d.row("SELECT weight, last_scan_type, dimension_x FROM package WHERE pickup_id = ? AND number = 1", {Value(one)});
        QCOMPARE(k[0].to_decimal(), Decimal(25, 1));
        QCOMPARE(k[1].to_int(), 3);
        QCOMPARE(k[2].to_int(), 30);
        // The result row names the history entry that it made, so the entry can be read by its own
        // id.
        auto h = d.row("SELECT pickup_id, scan_type, scan_date, user_id FROM package_history WHERE id = ?", {Value(r.get("history_id"))});
        QCOMPARE(h[0].to_int(), one);
        QCOMPARE(h[1].to_int(), 29);
        QCOMPARE(h[2], Value(at(5, 7, 30)));   // to the minute
        QCOMPARE(h[3].to_int(), 17);
        // weighed again: the first arrival's time stays and the station hears of it
        r = record(d.conn(), "ONE2", Decimal(3, 0), 1, Value(), Value(), Value(), at(6, 9));
        QCOMPARE(r.get("already_arrived"), 1);
        QCOMPARE(d.scalar("SELECT arrival_scan FROM pickup WHERE pickup_id = ?", {Value(one)}), Value(at(5, 7, 30).addSecs(42)));
        // The repeated scan adds a history entry of its own, although the first arrival time on
        // the shipment does not change.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package_history WHERE pickup_id = ?", {Value(one)}).to_int(), 2);

        // parcels of a pallet shipment, one by one
        const int multi = d.shipment("MULTI2", 3);
        // Parcel 2 is scanned before parcel 1 and in lower case. It gets pallet type 2 and parcel
        // 1 gets type 1, so the check below can see that each type stays with its own parcel.
        r = record(d.conn(), "multi2_2", Decimal(2250, 3), 1, Value("1"), Value(3), Value(2));
        QCOMPARE(r.get("parcel"), 2);
        QCOMPARE(r.get("already_arrived"), 0);
        QCOMPARE(r.get("extra_parcel"), 0);
        record(d.conn(), "MULTI2_1", Decimal(1500, 3), 1, Value("1"), Value(3), Value(1));
        s = d.row("SELECT shipment_weight_measured, shipment_weight_measured_count, shipment_dweight_measured, depot_group, arrival_scan "
                  "FROM pickup WHERE pickup_id = ?",
                  {Value(multi)});
        // The same weights as in the test with separate calls, 1.5 and 2.25, and so the same total
        // of 3.75.
        QCOMPARE(s[0].to_decimal(), Decimal(375, 2));
        QCOMPARE(s[1].to_int(), 2);
        // Here each parcel brings the 1.2 of arrival(), and two of them make 2.4.
        QCOMPARE(s[2].to_decimal(), Decimal(24, 1));
        QCOMPARE(s[3].to_text().trimmed(), QStringLiteral("1"));
        QVERIFY(!s[4].is_null());
        // Sorted by number, so row 0 is parcel 1 and row 2 is parcel 3.
        const auto parcels = d.conn().query("SELECT number, last_scan_type, pallet_type FROM package WHERE pickup_id = ? ORDER BY number",
                                            {Value(multi)});
        QCOMPARE(parcels.rows.size(), size_t(3));
        QCOMPARE(parcels.rows[0][1].to_int(), 3);
        QCOMPARE(parcels.rows[0][2].to_int(), 1);
        QCOMPARE(parcels.rows[1][1].to_int(), 3);
        QCOMPARE(parcels.rows[1][2].to_int(), 2);
        QVERIFY(parcels.rows[2][1].is_null());   // parcel 3 has not arrived
        // Whether something has already arrived is decided per parcel: parcel 2 has, although
        // parcel 3 of the same shipment has not.
        r = record(d.conn(), "MULTI2_2", Decimal(2250, 3), 1);
        QCOMPARE(r.get("already_arrived"), 1);
        // 5 is beyond the three parcels of the shipment. The scan is still stored, and
        // extra_parcel tells the station about it.
        r = record(d.conn(), "MULTI2_5", Decimal(1, 0), 1);
        QCOMPARE(r.get("extra_parcel"), 1);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package WHERE pickup_id = ?", {Value(multi)}).to_int(), 5);

        // a bare number of a pallet shipment sets the pallet type of every parcel
        record(d.conn(), "MULTI2", Decimal(9, 0), 3, Value(), Value(3), Value(2));
        // All five rows must match, including 3 and 4, which were never scanned singly, and parcel
        // 1, whose earlier pallet type 1 is replaced.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package WHERE pickup_id = ? AND pallet_type = 2 AND last_scan_type = 3", {Value(multi)}).to_int(), 5);
        // and no other shipment type sets one
        record(d.conn(), "ONE2", Decimal(3, 0), 1, Value(), Value(1), Value(2));
        // The scan passed pallet type 2 together with shipment type 1, so the pallet type has to
        // be dropped.
        QVERIFY(d.scalar("SELECT pallet_type FROM package WHERE pickup_id = ?", {Value(one)}).is_null());
    }

    // Outcome 1 is a number not on file, which is stored under a new row; 2 is a shipment that
    // already has a receiver, for which nothing is stored; 0 is the ordinary case.
    void an_arrival_the_station_must_hear_of_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("stored");
        QTest::newRow("unknown number") << "NEW88" << QString() << 1 << true;
        QTest::newRow("unknown parcel") << "NEW88_2" << QString() << 1 << true;
        QTest::newRow("written back") << "BACK1" << "Kovács" << 2 << false;
        QTest::newRow("written back parcel") << "BACK1_1" << "Kovács" << 2 << false;
        // A receiver of blanks only counts as no receiver, so the scan is stored as usual.
        QTest::newRow("blank receiver") << "BACK1" << "   " << 0 << true;
    }

    void an_arrival_the_station_must_hear_of()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, scanned);
        QFETCH(QString, receiver);
        QFETCH(int, outcome);
        QFETCH(bool, stored);
        database d;
        const int back = d.shipment("BACK1", 1);
        // The rows with QString() have a null string and leave the column alone. The blank
        // receiver is not null, so it is written and really tested.
        if (!receiver.isNull())
            d.conn().execute("UPDATE pickup SET receiver = ? WHERE pickup_id = ?", {Value(receiver), Value(back)});
        const auto r = record(d.conn(), scanned, Decimal(2, 0), 1, Value("1"));
        QCOMPARE(r.get("outcome"), outcome);
        // An id is expected in each case, even when nothing was stored, so the station can still
        // show which shipment it is about.
        const Value id(r.get("pickup_id"));
        QVERIFY(id.to_int() > 0);
        // section() cuts at the first underscore: NEW88_2 gives NEW88. The new shipment must not
        // carry the parcel suffix in its number.
        QCOMPARE(d.scalar("SELECT tracking_number FROM pickup WHERE pickup_id = ?", {id}).to_text(), scanned.section(u'_', 0, 0));
        QCOMPARE(!d.scalar("SELECT arrival_scan FROM pickup WHERE pickup_id = ?", {id}).is_null(), stored);
        // Arrival time, history entry and parcel scan go together: either all three are there or
        // none of them is.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package_history WHERE pickup_id = ? AND scan_type = 29", {id}).to_int(), stored ? 1 : 0);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package WHERE pickup_id = ? AND last_scan_type = 3", {id}).to_int(), stored ? 1 : 0);
    }

    // A step that fails at the end takes the whole scan with it.
    void an_arrival_is_all_or_nothing()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int id = d.shipment("ALL1", 2);
        // A trigger makes the insert into package_history fail, by which time the shipment and its
        // parcels have been written. The two backends need different syntax for the same refusal.
        if (d.t.backend() == db::backend::sqlite)
            d.conn().execute_script("CREATE TRIGGER refuse_history BEFORE INSERT ON package_history BEGIN SELECT RAISE(ABORT, 'tele'); END");
        else
            d.conn().execute_script("CREATE FUNCTION refuse_history() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'tele'; END $$;"
                                    "CREATE TRIGGER refuse_history BEFORE INSERT ON package_history FOR EACH ROW EXECUTE FUNCTION refuse_history()");
        // A bare number, a single parcel and an unknown number take different ways through the
        // procedure, and each must be undone in full.
        for (const char *scanned : {"ALL1", "ALL1_2", "NOTYET1"})
            QVERIFY_THROWS_EXCEPTION(db::error, record(d.conn(), QString::fromLatin1(scanned), Decimal(2, 0), 1, Value("1"), Value(3), Value(1)));
        // The shipment was made without depot, type or measures, so any value found here would be
        // left over from a failed scan.
        auto s = d.row("SELECT arrival_scan, shipment_weight_measured, depot_group, shipment_type_id FROM pickup WHERE pickup_id = ?", {Value(id)});
        for (const Value &v : s)
            QVERIFY(v.is_null());
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package WHERE pickup_id = ? AND (last_scan_type IS NOT NULL OR weight IS NOT NULL "
                          "OR pallet_type IS NOT NULL)",
                          {Value(id)})
                     .to_int(),
                 0);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM pickup").to_int(), 1);   // the unknown number made no row
        // A failed call must also end its transaction, or later work on this connection would run
        // inside it.
        QVERIFY(!d.conn().in_transaction());
    }

    void two_stations_scanning_one_unknown_parcel_through_the_one_call()
    {
        PAKRO_NEED_DATABASE();
        database d;
        constexpr int stations = 4;
        std::atomic<int> made{0};
        QCOMPARE(d.at_once(stations, [&](db::Connection &conn) {
            // Outcome 1 is reported by the station whose scan made the row. The others must find
            // the number on file, so the total has to be one.
            if (record(conn, "RACE10", Decimal(1, 0), 1).get("outcome") == 1)
                ++made;
        }),
                 0);
        QCOMPARE(made.load(), 1);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM pickup WHERE tracking_number = 'RACE10'").to_int(), 1);
        // Four stations scanned, so there are four history entries on the one shipment; none of
        // the scans may be lost.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package_history h JOIN pickup p ON p.pickup_id = h.pickup_id "
                          "WHERE p.tracking_number = 'RACE10'").to_int(),
                 stations);
    }

    // Two stations saving the arrival of one parcel at once: the data was
    // always right, but both could be told it was the first arrival.
    void two_stations_arriving_one_parcel_hear_of_one_first_arrival_data()
    {
        QTest::addColumn<QString>("identifier");
        // The value is a suffix added to the number of the round: _2 scans one parcel, an empty
        // one scans the shipment by its bare number.
        QTest::newRow("a numbered parcel") << QStringLiteral("_2");
        QTest::newRow("a bare number") << QString();
    }
    void two_stations_arriving_one_parcel_hear_of_one_first_arrival()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, identifier);
        database d;
        // A race does not show at each try, so it is repeated. Each round makes a new shipment,
        // because one that has arrived would answer already_arrived to both stations.
        constexpr int rounds = 25;
        for (int round = 0; round < rounds; ++round) {
            const QString number = QStringLiteral("TWIN%1").arg(round);
            d.shipment(number, 3, Value("1"));
            std::atomic<int> first{0};
            QCOMPARE(d.at_once(2, [&](db::Connection &conn) {
                // Counts the stations that were told theirs is the first arrival. With two
                // stations, 2 would mean that both read the state before either had written, and 0
                // that neither was told.
                if (record(conn, number + identifier, Decimal(15, 1), 1).get("already_arrived") == 0)
                    ++first;
            }),
                     0);
            QCOMPARE(first.load(), 1);
        }
    }

    void hand_over_to_a_courier()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int courier = d.courier("Futár Feri", "1");
        const int id = d.shipment("HAND1", 2, Value("1"));
        // The values are number, courier, time, the user who prepared it, parcel, depot group and
        // update_shipment. Here parcel 2 of two is handed over and the shipment's own columns are
        // updated too.
        d.call("delivery_package_scan", {Value("HAND1"), Value(courier), Value(at(6, 0)), Value(11), Value(2), Value(" 1 "), Value(1)});
        auto k = d.row("SELECT prepared_for_delivery, prepared_for_delivery_courier_id, prepared_by, depot_move_depot_group, depot_move_date "
                       "FROM package WHERE pickup_id = ? AND number = 2",
                       {Value(id)});
        QCOMPARE(k[0], Value(at(6, 0)));
        QCOMPARE(k[1].to_int(), courier);
        QCOMPARE(k[2].to_int(), 11);
        QCOMPARE(k[3].to_text(), QStringLiteral("1"));
        QVERIFY(k[4].is_null());   // handed over, not released to a depot
        // Only the parcel that was named is handed over; its neighbour stays untouched although
        // the shipment is marked.
        QVERIFY(d.scalar("SELECT prepared_for_delivery FROM package WHERE pickup_id = ? AND number = 1", {Value(id)}).is_null());
        auto s = d.row("SELECT prepared_for_delivery, prepared_for_delivery_courier_id, delivery_courier_id FROM pickup WHERE pickup_id = ?", {Value(id)});
        QCOMPARE(s[0], Value(at(6, 0)));
        QCOMPARE(s[1].to_int(), courier);
        QVERIFY(s[2].is_null());   // the planned courier is the office's

        // update_shipment 0: the station has stored the shipment's columns itself
        const int other = d.shipment("HAND2", 1);
        d.call("delivery_package_scan", {Value("HAND2"), Value(courier), Value(at(7, 0)), Value(11), Value(1), Value("1"), Value(0)});
        QVERIFY(d.scalar("SELECT prepared_for_delivery FROM pickup WHERE pickup_id = ?", {Value(other)}).is_null());
        // With update_shipment 0 the parcel is still assigned to the courier; just the shipment's
        // row is left alone.
        QCOMPARE(d.scalar("SELECT prepared_for_delivery_courier_id FROM package WHERE pickup_id = ?", {Value(other)}).to_int(), courier);

        // a number the office does not know is handed over all the same
        d.call("delivery_package_scan", {Value("UNKNOWN5"), Value(courier), Value(at(7, 0)), Value(11), Value(1), Value("1"), Value(1)});
        // No shipment was made for this number, so finding the courier here shows that the scan
        // itself added the row.
        QCOMPARE(d.scalar("SELECT prepared_for_delivery_courier_id FROM pickup WHERE tracking_number = 'UNKNOWN5'").to_int(), courier);
        // and its new row takes the courier's depot group, as a recorded shipment has its own
        QCOMPARE(d.scalar("SELECT depot_group FROM pickup WHERE tracking_number = 'UNKNOWN5'").to_text().trimmed(), QStringLiteral("1"));
        QCOMPARE(d.scalar("SELECT depot_group FROM pickup WHERE pickup_id = ?", {Value(id)}).to_text().trimmed(), QStringLiteral("1"));
    }

    void stock_check_by_parcel_identifier()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int courier = d.courier("Raktáros", "2");
        const int id = d.shipment("STOCK1", 3);
        // The identifier names parcel 2. The check time goes to that parcel and to the shipment,
        // but not to parcel 1.
        d.call("warehouse_check", {Value("STOCK1_2"), Value(courier), Value(at(8, 0))});
        auto k = d.row("SELECT warehouse_check, warehouse_courier, warehouse_depot FROM package WHERE pickup_id = ? AND number = 2", {Value(id)});
        QCOMPARE(k[0], Value(at(8, 0)));
        QCOMPARE(k[1].to_int(), courier);
        // The call passes no depot, so the stored 2 is the depot group of the courier who did the
        // check.
        QCOMPARE(k[2].to_text(), QStringLiteral("2"));
        QVERIFY(d.scalar("SELECT warehouse_check FROM package WHERE pickup_id = ? AND number = 1", {Value(id)}).is_null());
        QCOMPARE(d.scalar("SELECT warehouse_check FROM pickup WHERE pickup_id = ?", {Value(id)}), Value(at(8, 0)));
        // A bare number, an hour later, has to reach parcel 1, which the first check left empty.
        d.call("warehouse_check", {Value("STOCK1"), Value(courier), Value(at(9, 0))});
        QCOMPARE(d.scalar("SELECT warehouse_check FROM package WHERE pickup_id = ? AND number = 1", {Value(id)}), Value(at(9, 0)));
    }

    void release_to_another_depot()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int id = d.shipment("DEPO1", 2, Value("3"));
        // Takes the shipment's id and a parcel number, not a scanned identifier. The depot group
        // is padded and must be stored as 2.
        d.call("depot_out_package_scan", {Value(id), Value(2), Value(" 2 "), Value(at(6, 0))});
        // The parcel and the shipment have these columns under the same names, so one list serves
        // both queries.
        const QString cols = "depot_move_depot_group, depot_move_date, depot_move_start, depot_move_start_date";
        auto k = d.row("SELECT " + cols + " FROM package WHERE pickup_id = ? AND number = 2", {Value(id)});
        QCOMPARE(k[0].to_text(), QStringLiteral("2"));
        QCOMPARE(k[1], Value(at(6, 0)));
        QVERIFY(k[2].to_bool());
        QVERIFY(!k[3].is_null());
        // The release of a single parcel also shows on the shipment, including the target depot
        // and the start of the move.
        auto s = d.row("SELECT " + cols + " FROM pickup WHERE pickup_id = ?", {Value(id)});
        QCOMPARE(s[0].to_text(), QStringLiteral("2"));
        QVERIFY(s[2].to_bool());
        QVERIFY(!s[3].is_null());
        // Parcel 1 was not released, so it must have no move date even though its shipment is now
        // marked as moving.
        QVERIFY(d.scalar("SELECT depot_move_date FROM package WHERE pickup_id = ? AND number = 1", {Value(id)}).is_null());
    }
};

QTEST_GUILESS_MAIN(test_shipment_procedures_scans)
#include "test_shipment_procedures_scans.moc"
