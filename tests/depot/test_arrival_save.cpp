/*
 * Runs the arrival panel's save against a real test database and checks what it leaves behind: the
 * stored rows, the panel's log, the boxes shown, the notices sent and the state of the panel
 * itself. A test builds a station_fixture, scripted message boxes and, where a fee may be asked
 * for, a fee_stand_in, then opens the station, scans a number and calls save(). The order matters,
 * since a save works on what the last scan put into the panel. The clock and the mail host sit in
 * services::globals(), shared by the tests. The last two tests run two workstations in parallel
 * threads on one database.
 */
#include "db/procedures.h"
#include "station_fixture.h"
#include "support/scripted_messages.h"

#include <QTest>
#include <atomic>
#include <thread>

using core::Decimal;
using core::Value;
using depot::scan_panel;
using depot_test::station_fixture;
using depot_test::when;
using depot_test::workstation;
using focus = depot::arrival_rules::focus_target;
using icon = platform::messages::icon;

namespace {

// Each thread's own clock (another workstation's); unset, the fixture's.
thread_local QDateTime station_clock;

// The fee procedure answers 412.56 for every shipment; the facade stores it in whole forints.
struct fee_stand_in {
    // Counts the calls, so a test can prove that no fee was asked for, not just that none was
    // stored.
    int calls = 0;
    fee_stand_in()
    {
        // The lambda keeps this, so the object must stay alive and in place while a save can still
        // call the procedure. The destructor registers the server's procedures again for the tests
        // that follow.
        db::register_procedure(QStringLiteral("get_transportation_cost"), [this](db::Connection &, std::vector<db::proc_param> &p) {
            ++calls;
            // The answer goes into the last parameter. Decimal(41256, 2) is 41256 with two
            // decimals, that is 412.56.
            p.back().value = Value(Decimal(41256, 2));
            return db::proc_result{};
        });
    }
    ~fee_stand_in() { server::register_procedures(); }
};

// Cuts the log from the last occurrence of the given line to its end, which leaves out what
// opening and scanning wrote before. A line that is missing gives an empty list, so the comparison
// fails instead of matching by chance.
QStringList log_from(const QStringList &log, const QString &first)
{
    const qsizetype i = log.lastIndexOf(first);
    return i < 0 ? QStringList() : log.mid(i);
}

// The steps run on their workstations at once, each in a thread of its own.
void at_once(const std::vector<std::function<void()>> &steps)
{
    // A starting gate: each thread adds one and spins until the count reaches the number of steps.
    // With two steps neither begins before both threads run, which makes their saves overlap as
    // far as possible.
    std::atomic<int> ready{0};
    const int n = static_cast<int>(steps.size());
    std::vector<std::thread> threads;
    // The step is copied into its thread, while the gate and the count are shared by reference.
    for (const auto &step : steps)
        threads.emplace_back([&, step] {
            ++ready;
            while (ready < n)
                std::this_thread::yield();
            step();
        });
    // The threads use this function's local variables, so they must end before it returns.
    // Destroying a thread not yet joined would also terminate the program.
    for (auto &t : threads)
        t.join();
}

} // namespace

class test_arrival_save : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { depot_test::make_shared_database(); }
    void cleanupTestCase() { depot_test::shared_database().reset(); }

    // "K7_2" is the second parcel of shipment K7, "K7" the shipment as a whole. Only the parcel
    // has the line about the weight of a shipment of several parcels, and an invoiced shipment
    // ends with the note that no fee is calculated.
    void saving_an_arrival_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("invoiced");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a parcel of three") << "K7_2" << false
                                           << QStringList{"Érkeztetés mentése...", "Súly mentése (több csomagos)...", "CSÉ: K7_2: OK",
                                                          "Fuvardíj számítás és mentés...", "DÍJ: K7: OK"};
        QTest::newRow("the shipment as a whole") << "K7" << false
                                                 << QStringList{"Érkeztetés mentése...", "CSÉ: K7: OK", "Fuvardíj számítás és mentés...",
                                                                "DÍJ: K7: OK"};
        QTest::newRow("invoiced") << "K7_2" << true
                                  << QStringList{"Érkeztetés mentése...", "Súly mentése (több csomagos)...", "CSÉ: K7_2: OK",
                                                 "Fuvardíj számítás nincs, mert már számlázva."};
    }
    void saving_an_arrival()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(bool, invoiced);
        QFETCH(QStringList, lines);
        station_fixture f;
        test::scripted_messages msgs;
        fee_stand_in fee;
        std::map<QString, Value> columns{{QStringLiteral("shipment_packs"), Value(3)},
                                         {QStringLiteral("consignee_id"), Value(f.consignee)},
                                         {QStringLiteral("shipment_type_id"), Value(2)},
                                         {QStringLiteral("transportation_cost"), Value(Decimal(100000, 2))}};
        if (invoiced)
            columns[QStringLiteral("invoice_header_id")] = Value(900);
        const int id = f.add_pickup(QStringLiteral("K7"), columns);
        f.ws.station.open();
        auto &a = f.ws.arrival;
        f.ws.scan(typed);
        // Weight and sizes are set after the scan, because the next Enter would replace a typed
        // weight.
        a.weight = *Decimal::parse("4.5");
        a.x = 10;
        a.y = 20;
        a.z = 30;
        // Drops boxes from opening and scanning, so the check below sees those of the save alone.
        msgs.clear();
        QCOMPARE(a.save(), focus::scan_box);

        QCOMPARE(log_from(f.ws.station.log(scan_panel::arrival), lines.first()), lines);
        QVERIFY(msgs.boxes.empty());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM package_history WHERE pickup_id = ? AND scan_type = 29"), {Value(id)}), 1);
        QCOMPARE(f.value(QStringLiteral("SELECT user_id FROM package_history WHERE pickup_id = ?"), {Value(id)}).to_int(), 7);
        QCOMPARE(f.pickup_column(id, "arrival_scan").as_datetime(), when(3, 5, 10, 0));
        // A parcel's weights go into its own package row, and parcel 1 must stay untouched. For a
        // whole shipment they go into the measured columns of the pickup row.
        if (typed == u"K7_2") {
            QCOMPARE(f.package_column(id, 2, "weight").to_decimal(), *Decimal::parse("4.500"));
            // The sizes give 10 x 20 x 30 = 6000, and 6000 / 5000 = 1.2 is the expected dweight.
            QCOMPARE(f.package_column(id, 2, "dweight").to_decimal(), *Decimal::parse("1.2"));
            QCOMPARE(f.package_column(id, 2, "last_scan_type").to_int(), 3);
            QVERIFY(f.package_column(id, 1, "last_scan_type").is_null());
        } else {
            QCOMPARE(f.pickup_column(id, "shipment_weight_measured").to_decimal(), *Decimal::parse("4.5"));
            QCOMPARE(f.pickup_column(id, "shipment_dweight_measured").to_decimal(), *Decimal::parse("1.2"));
        }
        // A new fee of 412.56 is rounded to 413, while an invoiced shipment keeps its 1000 and the
        // procedure is not called at all.
        QCOMPARE(f.pickup_column(id, "transportation_cost").to_decimal(), *Decimal::parse(invoiced ? "1000" : "413"));
        QCOMPARE(fee.calls, invoiced ? 0 : 1);

        // the panel is ready for the next parcel
        QCOMPARE(a.scan_text, QString());
        QCOMPARE(a.fuvarlevelszam, QString());
        QCOMPARE(a.csomagsorszam, 0);
        QCOMPARE(a.package_label, QString());
        QCOMPARE(a.darab, 1);
        QCOMPARE((QList<int>{a.x, a.y, a.z}), (QList<int>{0, 0, 0}));
        QCOMPARE(a.weight, *Decimal::parse("4.5"));   // a typed weight stays until the next Enter
        QVERIFY(!a.save_enabled);
        // a second click finds an empty box and does nothing
        QCOMPARE(a.save(), focus::none);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM package_history")), 1);
    }

    // The reading comes before the scan and must win over the 9 recorded for the shipment: 2.7 is
    // stored. The save then lowers suly_ok and puts the weight back to 1, so the next parcel
    // cannot inherit the reading.
    void a_scale_reading_is_used_once()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        fee_stand_in fee;
        const int id = f.add_pickup(QStringLiteral("K7"), {{QStringLiteral("shipment_weight"), Value(Decimal(9, 0))}});
        f.ws.station.open();
        auto &a = f.ws.arrival;
        a.scale_reading(*Decimal::parse("2.7"));
        f.ws.scan(QStringLiteral("K7"));
        a.save();
        QCOMPARE(f.pickup_column(id, "shipment_weight_measured").to_decimal(), *Decimal::parse("2.7"));
        QVERIFY(!a.suly_ok);
        QCOMPARE(a.weight, Decimal::from_int(1));
        QCOMPARE(f.ws.station.log(scan_panel::arrival).last(), QStringLiteral("Suly frissites 5"));
    }

    // Scanning "R1_2" may mark parcel 2 only, scanning "R1" marks all three.
    void the_pallet_type_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("pallets");   // of parcels 1 to 3, 0: none
        QTest::newRow("a parcel") << "R1_2" << QList<int>{0, 2, 0};
        QTest::newRow("the whole shipment") << "R1" << QList<int>{2, 2, 2};
    }
    void the_pallet_type()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(QList<int>, pallets);
        station_fixture f;
        test::scripted_messages msgs;
        fee_stand_in fee;
        // With shipment type 3 the scan sends the focus to the pallet choice, so the type is set
        // between scan and save.
        const int id = f.add_pickup(QStringLiteral("R1"), {{QStringLiteral("shipment_packs"), Value(3)},
                                                           {QStringLiteral("shipment_type_id"), Value(3)}});
        f.ws.station.open();
        QCOMPARE(f.ws.scan(typed), focus::pallet_eur);
        f.ws.arrival.pallet_type = 2;
        f.ws.arrival.save();
        QList<int> stored;
        // A parcel without a pallet type holds null, which to_int(0) turns into the 0 of the
        // expected list.
        for (int n = 1; n <= 3; ++n)
            stored << static_cast<int>(f.package_column(id, n, "pallet_type").to_int(0));
        QCOMPARE(stored, pallets);
    }

    // A number the server does not know gets a pickup row at the save, with group, type and
    // customer left null. The arrival event is stored as usual, but no fee is calculated and a
    // label is the one hook called, even with a mail host set.
    void an_unexpected_parcel_is_saved_under_its_number()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        fee_stand_in fee;
        globals_mail_host();
        f.ws.station.open();
        f.ws.scan(QStringLiteral("Q900"));
        QCOMPARE(f.ws.arrival.save(), focus::scan_box);
        QCOMPARE(f.ws.station.log(scan_panel::arrival).last(), QStringLiteral("CSÉ: Q900: OK"));
        const db::result_set r = f.db.conn().query(QStringLiteral("SELECT pickup_id, depot_group, shipment_type_id, customer_id FROM pickup"));
        QCOMPARE(r.rows.size(), size_t(1));
        const Value id = r.rows[0][0];
        QVERIFY(r.rows[0][1].is_null());
        QVERIFY(r.rows[0][2].is_null());
        QVERIFY(r.rows[0][3].is_null());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM package_history WHERE pickup_id = ? AND scan_type = 29"), {id}), 1);
        QCOMPARE(fee.calls, 0);
        QCOMPARE(f.ws.hooks.calls, QStringList{"label Q900"});
        QVERIFY(!f.ws.station.log(scan_panel::arrival).contains(QStringLiteral("Fuvardíj számítás és mentés...")));
        // The host would otherwise stay set for later tests, and the notices test counts on having
        // none unless it sets one.
        services::globals().omail = {};
    }

    // The e-mail needs both the customer's flag and a mail server, the SMS only its flag. When
    // both go out, the e-mail is first.
    void notices_of_a_saved_shipment_data()
    {
        QTest::addColumn<bool>("email");
        QTest::addColumn<bool>("sms");
        QTest::addColumn<bool>("smtp_host");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("both, e-mail first") << true << true << true << QStringList{"mail", "sms"};
        QTest::newRow("e-mail without a mail server") << true << true << false << QStringList{"sms"};
        QTest::newRow("e-mail only") << true << false << true << QStringList{"mail"};
        QTest::newRow("none asked") << false << false << true << QStringList{};
    }
    void notices_of_a_saved_shipment()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, email);
        QFETCH(bool, sms);
        QFETCH(bool, smtp_host);
        QFETCH(QStringList, calls);
        station_fixture f;
        test::scripted_messages msgs;
        fee_stand_in fee;
        if (smtp_host)
            globals_mail_host();
        const int id = f.add_pickup(QStringLiteral("N1"), {{QStringLiteral("delivery_email_notification"), Value(email ? 1 : 0)},
                                                           {QStringLiteral("delivery_sms_notification"), Value(sms ? 1 : 0)}});
        f.ws.station.open();
        f.ws.scan(QStringLiteral("N1"));
        f.ws.arrival.save();
        // The hooks record the kind of notice and the pickup's id, so for id 5 the first row
        // expects "mail 5", then "sms 5".
        QStringList expected;
        for (const QString &c : calls)
            expected << QStringLiteral("%1 %2").arg(c).arg(id);
        QCOMPARE(f.ws.hooks.calls, expected);
        services::globals().omail = {};
    }

    // Two ways to fail after a good scan: the shipment gets a receiver in the database meanwhile,
    // or the connection refuses the insert of the event.
    void refused_saves_store_nothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("box");
        QTest::newRow("written back meanwhile") << "receiver" << "Visszaírt küldemény nem módosítható!!!";
        QTest::newRow("the parcel's scan refused") << "refuse" << "A szerver elutasította";
    }
    void refused_saves_store_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, how);
        QFETCH(QString, box);
        station_fixture f;
        test::scripted_messages msgs;
        fee_stand_in fee;
        const int id = f.add_pickup(QStringLiteral("K7"), {{QStringLiteral("shipment_packs"), Value(3)}});
        f.ws.station.open();
        auto &a = f.ws.arrival;
        f.ws.scan(QStringLiteral("K7_2"));
        msgs.clear();
        // Changed behind the panel's back, after the scan has read the shipment. The save passes
        // only if it looks at the stored row again.
        if (how == u"receiver")
            f.db.conn().execute(QStringLiteral("UPDATE pickup SET receiver = 'Kiss Anna' WHERE pickup_id = ?"), {Value(id)});
        else
            // the event is the call's last write, on SQLite alone and in PostgreSQL's one statement
            f.ws.conn.refuse = QStringList{QStringLiteral("INSERT INTO package_history"), QStringLiteral("WITH first_write")};
        QCOMPARE(a.save(), focus::scan_box);
        f.ws.conn.refuse.clear();
        // The failure is logged under the shipment's number, while a stored parcel is logged as
        // "K7_2".
        QCOMPARE(f.ws.station.log(scan_panel::arrival).last(), QStringLiteral("CSÉ: K7: Nem sikerült!!!"));
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.contains(box));
        // When the event is refused, the earlier writes of the same call have already run, so
        // these nulls show that they were undone with it.
        QVERIFY(f.pickup_column(id, "arrival_scan").is_null());
        QVERIFY(f.package_column(id, 2, "weight").is_null());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM package_history")), 0);
        QCOMPARE(fee.calls, 0);
        // the panel keeps its parcel; "Mentés" waits for the next Enter
        QCOMPARE(a.fuvarlevelszam, QStringLiteral("K7"));
        QCOMPARE(a.csomagsorszam, 2);
        QVERIFY(!a.save_enabled);
    }

    // The limit of 20 is told twice in the same words: the first box comes from the scan, the last
    // from the save. No pickup row may be left for the 21 characters.
    void a_number_too_long_makes_no_row()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        f.ws.station.open();
        const QString number = QStringLiteral("B").repeated(21);
        f.ws.scan(number);
        QVERIFY(msgs.boxes.front().text.startsWith(QStringLiteral("A fuvarlevélszám legfeljebb 20 karakter lehet (most 21): ")));
        // a save forced all the same is refused by the server with the same text
        f.ws.arrival.save();
        QCOMPARE(f.ws.station.log(scan_panel::arrival).last(), QStringLiteral("CSÉ: ") + number + QStringLiteral(": Nem sikerült!!!"));
        QVERIFY(msgs.boxes.back().text.startsWith(QStringLiteral("A fuvarlevélszám legfeljebb 20 karakter lehet (most 21): ")));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM pickup")), 0);
    }

    // Two stations scan one number the server does not know and save at once.
    void two_stations_save_one_unknown_number()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        fee_stand_in fee;
        // The second workstation has a connection of its own, so the two saves meet in the
        // database and not in shared objects.
        workstation second(f.db.connect());
        // The variable is read in the thread that asks for the time. Each saving thread sees its
        // own minute, and the main thread, where it is unset, falls back to the fixture's clock.
        services::globals().clock = [&f] { return station_clock.isValid() ? station_clock : f.clock; };
        f.ws.station.open();
        second.station.open();
        // Both scans are done before the threads start, so both panels hold the number as unknown
        // and only the saves compete.
        f.ws.scan(QStringLiteral("Q77"));
        second.scan(QStringLiteral("Q77"));
        at_once({[&] {
                     station_clock = when(3, 5, 10, 1);
                     f.ws.arrival.save();
                 },
                 [&] {
                     station_clock = when(3, 5, 10, 2);
                     second.arrival.save();
                 }});
        QCOMPARE(f.ws.station.log(scan_panel::arrival).last(), QStringLiteral("CSÉ: Q77: OK"));
        QCOMPARE(second.station.log(scan_panel::arrival).last(), QStringLiteral("CSÉ: Q77: OK"));
        // The later save must find the row the other has made: one pickup and one package, but an
        // event from each station.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM pickup")), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM package")), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM package_history WHERE scan_type = 29")), 2);
        // Either station may win, so the test expects no fixed minute. The arrival time must be
        // that of the event stored first, 10:01 or 10:02.
        const QDateTime first = f.value(QStringLiteral("SELECT scan_date FROM package_history ORDER BY id LIMIT 1")).as_datetime();
        QCOMPARE(f.value(QStringLiteral("SELECT arrival_scan FROM pickup")).as_datetime(), first);
        QCOMPARE(fee.calls, 0);
    }

    // Two stations scan one known shipment and save at once.
    void two_stations_scan_one_shipment()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        fee_stand_in fee;
        workstation second(f.db.connect());
        services::globals().clock = [&f] { return station_clock.isValid() ? station_clock : f.clock; };
        const int id = f.add_pickup(QStringLiteral("K7"), {{QStringLiteral("consignee_id"), Value(f.consignee)},
                                                           {QStringLiteral("shipment_packs"), Value(1)}});
        f.ws.station.open();
        second.station.open();
        // Here the scan runs inside the thread as well, so assigning the courier competes too. The
        // workstation is held by reference, but the time is copied, since the parameter is gone
        // when the thread runs.
        auto whole_scan = [](workstation &w, const QDateTime &at) {
            return [&w, at] {
                station_clock = at;
                w.scan(QStringLiteral("K7"));
                w.arrival.save();
            };
        };
        at_once({whole_scan(f.ws, when(3, 5, 10, 1)), whole_scan(second, when(3, 5, 10, 2))});
        // Both stations must report success with the same courier, 12, whichever came first.
        for (workstation *w : {&f.ws, &second}) {
            const QStringList log = w->station.log(scan_panel::arrival);
            QVERIFY2(log.contains(QStringLiteral("FÁ: K7: OK - 12")), qPrintable(log.join(u'|')));
            QVERIFY(log.contains(QStringLiteral("CSÉ: K7: OK")));
        }
        QCOMPARE(f.pickup_column(id, "delivery_courier_id").to_int(), 12);
        QCOMPARE(f.package_column(id, 1, "prepared_for_delivery_courier_id").to_int(), 12);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM package_history WHERE pickup_id = ? AND scan_type = 29"), {Value(id)}), 2);
        const QDateTime first = f.value(QStringLiteral("SELECT scan_date FROM package_history ORDER BY id LIMIT 1")).as_datetime();
        QCOMPARE(f.pickup_column(id, "arrival_scan").as_datetime(), first);
        QVERIFY(msgs.boxes.empty());
    }

private:
    static void globals_mail_host() { services::globals().omail.smtp_host = QStringLiteral("smtp.example.hu"); }
};

// The class with Q_OBJECT lives in a .cpp file, so the generated moc code has to be included after
// it.
QTEST_MAIN(test_arrival_save)
#include "test_arrival_save.moc"
