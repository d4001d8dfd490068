/*
 * Calls the shipment, address book, customer, order, cost and dispatch procedures by name on a
 * freshly initialised database and reads the tables back with plain SQL. A call goes through
 * call(), which collects the out value and the result rows, or through refusal(), which turns a
 * db::error into its message. The tests cover stored values, refused input, duplicate numbers
 * including a race between threads, and both ways of deleting a shipment. Each test, and each data
 * row, builds its own database, so fixed numbers and unfiltered counts are enough.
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

// A test database with the full schema and the procedures registered. The member t is constructed
// before the constructor body runs, so init_db already has a connection to work on.
struct database {
    test::test_database t;
    database()
    {
        server::init_db(t.conn());
        server::register_procedures();
    }
    db::Connection &conn() { return t.conn(); }
    Value scalar(const QString &sql, const std::vector<Value> &params = {}) { return conn().query(sql, params).scalar(); }
    // Goes through query() and reads the first value of the result, so the statement needs a
    // RETURNING clause that names the key.
    int insert(const QString &sql, const std::vector<Value> &params = {}) { return static_cast<int>(scalar(sql, params).to_int()); }
};

// Calls a procedure with the values in order and an out parameter after them when asked.
struct call_result {
    // Stays a default Value unless the call was made with with_out.
    Value out;
    db::result_set rows;
};

// The values are matched to the procedure's parameters by position. The out parameter is appended
// last, which is why the result can be read from p.back() once the call has returned.
call_result call(db::Connection &c, const char *proc, std::vector<Value> values, bool with_out = false)
{
    std::vector<db::proc_param> p(values.begin(), values.end());
    if (with_out)
        p.emplace_back(Value(), true);
    call_result r;
    r.rows = c.call_procedure(QString::fromLatin1(proc), p).rows;
    if (with_out)
        r.out = p.back().value;
    return r;
}

// Gives the message of the db::error, or an empty string when the call went through. Other
// exception types are not caught and reach the test.
QString refusal(db::Connection &c, const char *proc, std::vector<Value> values, bool with_out = false)
{
    try {
        call(c, proc, std::move(values), with_out);
    } catch (const db::error &e) {
        return e.message();
    }
    return {};
}

// Eleven values in the order insert_pickup takes them: customer 7 first, then the contact, the
// number in fourth place and the number of parcels last. The rest stay null, so a test names only
// what it is about.
std::vector<Value> new_pickup(const QString &number, const Value &packs = Value(1), const Value &contact = Value("Kiss Péter"))
{
    return {Value(7), contact, Value(), Value(number), Value(), Value(), Value(), Value(), Value(), Value(), packs};
}

// A time on one fixed day, so expected values can be written out exactly.
QDateTime at(int h, int m, int s = 0)
{
    return core::wall_clock(QDate(2024, 3, 5), QTime(h, m, s));
}

} // namespace

class test_shipment_procedures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void insert_pickup_makes_the_shipment_and_its_parcels()
    {
        PAKRO_NEED_DATABASE();
        database d;
        // The name carries the dbo. prefix here and not in most other tests; both forms must reach
        // the procedure. The number is padded with blanks and has to be stored as ABC123.
        const auto r = call(d.conn(), "dbo.insert_pickup",
                            {Value(7), Value("Kiss Péter"), Value(1), Value(" ABC123 "), Value(Decimal(25, 1)), Value("hátsó kapu"),
                             Value(3), Value(at(8, 0)), Value("08:00"), Value("12:00"), Value(3)},
                            true);
        const int id = static_cast<int>(r.out.to_int());
        QVERIFY(id > 0);
        const auto row = d.conn().query("SELECT tracking_number, customer_id, contact, payment_type, shipment_weight, note, "
                                        "pickup_courier_id, pickup_from, pickup_until, shipment_packs FROM pickup WHERE pickup_id = ?",
                                        {Value(id)});
        QCOMPARE(row.rows.size(), size_t(1));
        QCOMPARE(row.rows[0][0].to_text(), QStringLiteral("ABC123"));
        QCOMPARE(row.rows[0][1].to_int(), 7);
        QCOMPARE(row.rows[0][2].to_text(), QString::fromUtf8("Kiss Péter"));
        // Decimal(25, 1) is 25 with one decimal place, that is 2.5.
        QCOMPARE(row.rows[0][4].to_decimal(), Decimal(25, 1));
        QCOMPARE(row.rows[0][5].to_text(), QString::fromUtf8("hátsó kapu"));
        QCOMPARE(row.rows[0][8].to_text(), QStringLiteral("12:00"));
        QCOMPARE(row.rows[0][9].to_int(), 3);
        // Three packs must give three package rows, with numbers running from 1 and not from 0.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM package WHERE pickup_id = ? AND number BETWEEN 1 AND 3", {Value(id)}).to_int(), 3);
    }

    // A row holds the procedure, its values, whether it has an out parameter, and the part of the
    // message that must appear. The lengths are one over the limit, 21 for 20 or 51 for 50, so a
    // limit that moves by one is noticed.
    void refusals_name_what_does_not_fit_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<bool>("with_out");
        QTest::addColumn<QString>("message");
        // Wraps each Value in a QVariant so that a list of any length fits one test column; the
        // test unwraps them again with value<Value>().
        auto list = [](std::vector<Value> v) {
            QVariantList out;
            for (const auto &x : v)
                out << QVariant::fromValue(x);
            return out;
        };
        QTest::newRow("waybill wider than the shipment's number")
            << "insert_pickup" << list(new_pickup(QString(21, u'9'))) << true << QString::fromUtf8("legfeljebb 20 karakter lehet (most 21)");
        QTest::newRow("empty waybill") << "insert_pickup" << list(new_pickup("  ")) << true << QString::fromUtf8("nem lehet üres");
        QTest::newRow("contact over its 50") << "insert_pickup" << list(new_pickup("W1", Value(1), Value(QString(51, u'x')))) << true
                                             << QString::fromUtf8("@contact paramétere: a szöveg legfeljebb 50 karakter lehet (most 51)");
        // The part before the underscore has 21 characters. The limit of 20 is for the shipment's
        // number, not for the whole identifier with its parcel suffix.
        QTest::newRow("parcel identifier with a long number")
            << "waybill_exists" << list({Value(QString(21, u'1') + "_2")}) << true << QString::fromUtf8("legfeljebb 20 karakter");
        // A scan identifier may be longer than a shipment number: here the limit is 32, and 33
        // characters are refused.
        QTest::newRow("scan identifier over 32")
            << "warehouse_check" << list({Value(QString(33, u'1')), Value(1), Value(at(0, 0))}) << false
            << QString::fromUtf8("@tracking_number paramétere: a szöveg legfeljebb 32 karakter lehet (most 33)");
        QTest::newRow("address name over its 50")
            << "insert_consignee"
            << list({Value(7), Value(QString(51, u'n')), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(0)})
            << true << QString::fromUtf8("A(z) insert_consignee eljárás @name paramétere");
        QTest::newRow("depot group over 3")
            << "delivery_package_scan"
            << list({Value("W1"), Value(1), Value(at(0, 0)), Value(1), Value(1), Value("ABCD"), Value(1)}) << false
            << QString::fromUtf8("@depot_group paramétere");
        // The second value is a word where a point in time is expected, so it must be refused as a
        // wrong type before any row is written.
        QTest::newRow("a date that is none") << "insert_dispatch" << list({Value(1), Value("tegnap"), Value(1), Value(1)}) << false
                                             << QString::fromUtf8("@dispatch_date paramétere: időpontot vár");
        // The database is new and holds no shipment, so 999 is sure to be missing. The message has
        // to repeat the id.
        QTest::newRow("dispatch of no shipment") << "insert_dispatch" << list({Value(999), Value(at(0, 0)), Value(1), Value(1)}) << false
                                                 << QString::fromUtf8("Nincs 999 azonosítójú küldemény");
        QTest::newRow("cost of no subcontractor")
            << "insert_subcontractor_cost" << list({Value(999), Value(QDate(2024, 3, 5)), Value(1), Value(2)}) << true
            << QString::fromUtf8("Nincs 999 azonosítójú alvállalkozó");
        QTest::newRow("recall of an unknown number") << "recall_pickup" << list({Value("NINCS")}) << false
                                                     << QString::fromUtf8("nem létezik");
        QTest::newRow("saving no shipment") << "save_pickup_record" << list({Value(999), Value(1)}) << false
                                            << QString::fromUtf8("Nincs 999 azonosítójú küldemény");
    }
    void refusals_name_what_does_not_fit()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, procedure);
        QFETCH(QVariantList, values);
        QFETCH(bool, with_out);
        QFETCH(QString, message);
        database d;
        std::vector<Value> v;
        for (const auto &x : values)
            v.push_back(x.value<Value>());
        // An accepted call gives an empty string, which contains none of the expected texts, so a
        // missing refusal fails the check below. The temporary from toLatin1() lives until the
        // whole statement ends, so the pointer stays valid during the call.
        const QString got = refusal(d.conn(), procedure.toLatin1().constData(), v, with_out);
        QVERIFY2(got.contains(message), qPrintable(got));
        // nothing of a refused call stays
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM pickup").to_int(), 0);
        // The oversized address name goes to insert_consignee, so that table must be empty too.
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM consignee").to_int(), 0);
    }

    void a_number_is_created_once_and_refused_afterwards()
    {
        PAKRO_NEED_DATABASE();
        database d;
        call(d.conn(), "insert_pickup", new_pickup("DUP1"), true);
        // The same values again: the refusal is about the number being taken, and the count below
        // shows that the first shipment is still there alone.
        const QString got = refusal(d.conn(), "insert_pickup", new_pickup("DUP1"), true);
        QVERIFY2(got.contains(QString::fromUtf8("már rögzítve lett")), qPrintable(got));
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM pickup WHERE tracking_number = 'DUP1'").to_int(), 1);
    }

    // Four threads insert the same new number at the same moment. One must win, and the other
    // three must get the same message as a later duplicate does, not some other database error.
    void two_workstations_racing_for_one_number_make_one_shipment()
    {
        PAKRO_NEED_DATABASE();
        database d;
        constexpr int rounds = 10, stations = 4;
        // Each round uses a number of its own, RACE0 to RACE9, because a number that is already
        // stored would no longer be raced for.
        for (int round = 0; round < rounds; ++round) {
            const QString number = QStringLiteral("RACE%1").arg(round);
            std::atomic<int> ready{0};
            std::atomic<int> created{0};
            // One slot per station, sized before the threads start, so each thread writes its own
            // element and no lock is needed.
            std::vector<QString> refused(stations);
            std::vector<std::thread> threads;
            for (int s = 0; s < stations; ++s)
                threads.emplace_back([&, s] {
                    // Each thread opens its own connection, as a separate workstation would;
                    // sharing one would not test the race between sessions.
                    auto conn = d.t.connect();
                    ++ready;
                    // Waits until all stations are connected. Without it the first thread could
                    // finish its insert while the others were still connecting.
                    while (ready < stations)
                        std::this_thread::yield();
                    try {
                        if (call(*conn, "insert_pickup", new_pickup(number, Value(2)), true).out.to_int() > 0)
                            ++created;
                    } catch (const db::error &e) {
                        refused[static_cast<size_t>(s)] = e.message();
                    }
                });
            // The threads hold references to the locals of this round, so they must end before the
            // results are read and before the round's variables go away.
            for (auto &t : threads)
                t.join();
            QCOMPARE(created.load(), 1);
            QCOMPARE(d.scalar("SELECT COUNT(*) FROM pickup WHERE tracking_number = ?", {Value(number)}).to_int(), 1);
            // The shipment has two packs, so more than two rows would mean that a losing station
            // left parcels behind.
            QCOMPARE(d.scalar("SELECT COUNT(*) FROM package p JOIN pickup s ON s.pickup_id = p.pickup_id WHERE s.tracking_number = ?",
                              {Value(number)})
                         .to_int(),
                     2);
            int clear = 0;
            for (const auto &m : refused)
                clear += m.contains(QString::fromUtf8("már rögzítve lett")) ? 1 : 0;
            // With four stations, one creates the shipment and three must have been told that the
            // number is already recorded. A station that failed with another message is not
            // counted, and the comparison fails.
            QCOMPARE(clear, stations - 1);
        }
    }

    // The lookups answer with the shipment's id, or with 0 when there is none. An empty number is
    // answered with 0 as well, not refused.
    void waybill_lookups()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int id = static_cast<int>(call(d.conn(), "insert_pickup", new_pickup("LOOK1"), true).out.to_int());
        QCOMPARE(call(d.conn(), "waybill_exists", {Value("NINCS")}, true).out, Value(0));
        QCOMPARE(call(d.conn(), "waybill_exists", {Value("")}, true).out, Value(0));
        QCOMPARE(call(d.conn(), "waybill_exists", {Value("LOOK1")}, true).out, Value(id));
        // The blanks and the parcel suffix _2 are dropped before the search, so a scanned parcel
        // identifier leads to its shipment.
        QCOMPARE(call(d.conn(), "dbo.waybill_exists", {Value(" LOOK1_2 ")}, true).out, Value(id));
        // a shipment recorded by the office holds data; one made by a depot scan does not
        QCOMPARE(call(d.conn(), "waybill_exists_but_empty", {Value("LOOK1")}, true).out, Value(0));
        // The number is not on file, so the arrival scan itself makes the shipment. This gives the
        // row without office data that the next checks need.
        call(d.conn(), "arrival_scan3", {Value("SCANNED1"), Value(at(7, 30)), Value(Decimal(12, 1)), Value(1), Value(10), Value(20),
                                         Value(30), Value(Decimal(1, 1)), Value(), Value()});
        const Value scanned = call(d.conn(), "waybill_exists", {Value("SCANNED1")}, true).out;
        QVERIFY(scanned.to_int() > 0);
        // This lookup gives the id only for a shipment made by a scan. It gives 0 both for LOOK1,
        // which has data, and for a number that does not exist, so 0 alone does not tell the two
        // apart.
        QCOMPARE(call(d.conn(), "waybill_exists_but_empty", {Value("SCANNED1")}, true).out, scanned);
        QCOMPARE(call(d.conn(), "waybill_exists_but_empty", {Value("NINCS")}, true).out, Value(0));
    }

    void soft_deletion_is_named_and_recalled()
    {
        PAKRO_NEED_DATABASE();
        database d;
        const int id = static_cast<int>(call(d.conn(), "insert_pickup", new_pickup("DEL1"), true).out.to_int());
        // Null means that the shipment is not deleted; once it is, the same call gives the name of
        // the user who deleted it.
        QVERIFY(call(d.conn(), "waybill_deleted", {Value("DEL1")}, true).out.is_null());
        const int user = d.insert("INSERT INTO [user] (login_id, name) VALUES ('kata', 'Tóth Kata') RETURNING user_id");
        // The deletion is only a flag and a user id on the row. The row itself stays, which is
        // what makes the recall possible.
        d.conn().execute("UPDATE pickup SET deleted_record = 1, deleted_by = ? WHERE pickup_id = ?", {Value(user), Value(id)});
        QCOMPARE(call(d.conn(), "waybill_deleted", {Value("DEL1")}, true).out, Value(QString::fromUtf8("Tóth Kata")));
        // a deleted shipment is still on file
        QCOMPARE(call(d.conn(), "waybill_exists", {Value("DEL1")}, true).out, Value(id));
        call(d.conn(), "recall_pickup", {Value(" DEL1 ")});
        // COALESCE lets the test accept either null or 0 as not deleted.
        QCOMPARE(d.scalar("SELECT COALESCE(deleted_record, 0) FROM pickup WHERE pickup_id = ?", {Value(id)}).to_int(), 0);
        // The user has to be cleared together with the flag, or the row would still name someone
        // as its deleter.
        QVERIFY(d.scalar("SELECT deleted_by FROM pickup WHERE pickup_id = ?", {Value(id)}).is_null());
        QVERIFY(call(d.conn(), "waybill_deleted", {Value("DEL1")}, true).out.is_null());
    }

    // Here the row is really removed with DELETE, and what remains is an entry in
    // deleted_shipment_records with the number, the user and the time.
    void a_final_deletion_keeps_the_shipment_for_the_register()
    {
        PAKRO_NEED_DATABASE();
        database d;
        // The customer has to be a real row, because the list of deleted shipments is expected to
        // show its name.
        const int customer = d.insert("INSERT INTO customer (name) VALUES ('Alfa Kft.') RETURNING customer_id");
        const int id = static_cast<int>(
            call(d.conn(), "insert_pickup",
                 {Value(customer), Value("Kiss"), Value(), Value("GONE1"), Value(), Value("törlendő"), Value(), Value(), Value(), Value(), Value(1)},
                 true)
                .out.to_int());
        // Comes before the DELETE: the procedure refuses an id that has no shipment. The user 42
        // given here is the one that later stands in deleted_by.
        call(d.conn(), "save_pickup_record", {Value(id), Value(42)});
        d.conn().execute("DELETE FROM pickup WHERE pickup_id = ?", {Value(id)});
        const auto rec = d.conn().query("SELECT tracking_number, deleted_by, insert_date FROM deleted_shipment_records");
        QCOMPARE(rec.rows.size(), size_t(1));
        QCOMPARE(rec.rows[0][0].to_text(), QStringLiteral("GONE1"));
        QCOMPARE(rec.rows[0][1].to_int(), 42);
        QVERIFY(!rec.rows[0][2].is_null());
        const auto list = call(d.conn(), "get_deleted_pickups", {Value(" GONE1 ")}).rows;
        QCOMPARE(list.rows.size(), size_t(1));
        // Columns are looked up by name, so the test does not depend on their order in the
        // procedure's result.
        QCOMPARE(list.rows[0][static_cast<size_t>(list.column_index("pickup_id"))].to_int(), id);
        QCOMPARE(list.rows[0][static_cast<size_t>(list.column_index("customer_name"))].to_text(), QStringLiteral("Alfa Kft."));
        QCOMPARE(list.rows[0][static_cast<size_t>(list.column_index("note"))].to_text(), QString::fromUtf8("törlendő"));
        // A number without a deletion record gives an empty list, not an error.
        QVERIFY(call(d.conn(), "get_deleted_pickups", {Value("MÁS")}).rows.rows.empty());
    }

    void address_books_customers_orders_costs_and_dispatches()
    {
        PAKRO_NEED_DATABASE();
        database d;
        // Kept in a variable because the same moment is passed in and later compared with
        // last_activity_date.
        const QDateTime active = at(9, 15);
        const Value shipper = call(d.conn(), "insert_shipper",
                                   {Value(7), Value("Raktár"), Value("Nagy"), Value("Győr"), Value(9021), Value("Baross út 2."),
                                    Value("96/123"), Value(), Value("30/1"), Value("a@b.hu"), Value(active), Value(true)},
                                   true)
                                  .out;
        QVERIFY(shipper.to_int() > 0);
        const auto s = d.conn().query("SELECT customer_id, name, postal_code, last_activity_date, online, active FROM shipper WHERE shipper_id = ?",
                                      {shipper});
        QCOMPARE(s.rows[0][0].to_int(), 7);
        QCOMPARE(s.rows[0][1].to_text(), QString::fromUtf8("Raktár"));
        QCOMPARE(s.rows[0][2].to_int(), 9021);
        QCOMPARE(s.rows[0][3], Value(active));
        QVERIFY(s.rows[0][4].to_bool());
        QVERIFY(s.rows[0][5].to_bool());
        // Takes twelve values like insert_shipper. Most are null here, which shows that an address
        // can be stored with little more than its customer and name.
        QVERIFY(call(d.conn(), "insert_third_party", {Value(7), Value("Harmadik"), Value(), Value(), Value(), Value(), Value(), Value(),
                                                       Value(), Value(), Value(), Value(0)},
                     true)
                    .out.to_int() > 0);

        // The street is exactly 50 characters long and must be accepted.
        const Value customer = call(d.conn(), "insert_customer",
                                    {Value("Béta Bt."), Value("Kovács"), Value("Pécs"), Value(7621), Value(QString(50, u's')),
                                     Value("72/1"), Value(), Value(), Value(), Value(false), Value(2), Value(false), Value(),
                                     Value(), Value(), Value()},
                                    true)
                                   .out;
        const auto c = d.conn().query("SELECT name, payment_type, active, street FROM customer WHERE customer_id = ?", {customer});
        QCOMPARE(c.rows[0][0].to_text(), QStringLiteral("Béta Bt."));
        QCOMPARE(c.rows[0][1].to_int(), 2);
        QVERIFY(c.rows[0][2].to_bool());

        // Only the user is passed. The calling time has to be filled in by the call, the pickup
        // date has no time of day, and the courier stays open until one is chosen.
        const Value order = call(d.conn(), "insert_phone_call", {Value(5)}, true).out;
        const auto o = d.conn().query("SELECT inserted_by, calling_date, pickup_date, courier_id FROM phone_call WHERE phone_call_id = ?", {order});
        QCOMPARE(o.rows[0][0].to_int(), 5);
        QVERIFY(!o.rows[0][1].is_null());
        QCOMPARE(o.rows[0][2].as_datetime().time(), QTime(0, 0));
        QVERIFY(o.rows[0][3].is_null());

        const int sub = d.insert("INSERT INTO subcontractor (name, area_cost, network_cost) VALUES ('Gyors Kft.', 100, 200) RETURNING subcontractor_id");
        // A time of 14:00 is passed on purpose: only the day matters for a cost, and the check
        // below compares the first ten characters, 2024-03-05.
        const Value cost = call(d.conn(), "insert_subcontractor_cost", {Value(sub), Value(at(14, 0)), Value(100), Value(200)}, true).out;
        const auto k = d.conn().query("SELECT subcontractor_id, cost_date, area_cost, network_cost, sealed FROM subcontractor_cost "
                                      "WHERE subcontractor_cost_id = ?",
                                      {cost});
        QCOMPARE(k.rows[0][1].to_text().left(10), QStringLiteral("2024-03-05"));
        QCOMPARE(k.rows[0][3].to_int(), 200);
        // A new cost entry starts unsealed.
        QVERIFY(!k.rows[0][4].to_bool());

        // The dispatch needs an existing shipment, since an unknown id is refused, so one is made
        // first.
        const int id = static_cast<int>(call(d.conn(), "insert_pickup", new_pickup("DISP1"), true).out.to_int());
        call(d.conn(), "insert_dispatch", {Value(id), Value(at(0, 0)), Value(1), Value(9)});
        const auto di = d.conn().query("SELECT pickup_id, dispatch_date, dispatch_type, courier_id FROM dispatch");
        QCOMPARE(di.rows.size(), size_t(1));
        QCOMPARE(di.rows[0][0].to_int(), id);
        QCOMPARE(di.rows[0][3].to_int(), 9);
    }
};

QTEST_GUILESS_MAIN(test_shipment_procedures)
#include "test_shipment_procedures.moc"
