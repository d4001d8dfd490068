/*
 * Drives a parcel scanning workstation through its public calls and checks what it shows, logs and
 * stores. A typical test builds a station_fixture, adds pickup and package rows, sets the clock or
 * the global user settings, opens the station and sends an identifier through scan(). It then
 * compares the returned focus target, the fields of the arrival panel, the log of that panel, the
 * recorded message boxes and the columns read back from the database. Clock, globals and the
 * settings file have to be in place before open(), because the dates, courier lists and scale
 * values are expected right after it. Message and log texts are compared literally, so a changed
 * full stop fails a test.
 */
#include "station_fixture.h"
#include "support/scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QTest>

using core::Value;
using depot::scan_panel;
using depot_test::station_fixture;
using depot_test::when;
using focus = depot::arrival_rules::focus_target;
using icon = platform::messages::icon;

// The test tables below hold these enums as columns, and QFETCH takes them back out through Qt's
// metatype system. The macro has to stand outside any namespace, so it comes before the anonymous
// one.
Q_DECLARE_METATYPE(depot::scan_panel)
Q_DECLARE_METATYPE(depot::arrival_rules::focus_target)

namespace {

// Walks the cursor from its first record to the end and collects the trimmed names in cursor
// order, so a comparison checks the sorting as well as the selection. The walk moves the cursor's
// position and leaves it at the end.
QStringList couriers_of(core::DataSession &s, const QString &alias)
{
    QStringList names;
    // An alias that is not open gives an empty list, the same as an open cursor without records.
    // Tests that must tell the two apart ask session.used() instead.
    core::Cursor *c = s.find(alias);
    if (!c)
        return names;
    for (c->go_top(); !c->eof(); c->skip())
        names << c->get(QStringLiteral("name")).to_text().trimmed();
    return names;
}

// The log lines from the one that begins with `first` on.
QStringList log_from(const QStringList &log, const QString &first)
{
    // The last exact match counts, so when the same line was logged by an earlier scan the result
    // starts at the latest one. A line that is not found gives an empty list, which then fails the
    // comparison with the expected lines.
    const qsizetype i = log.lastIndexOf(first);
    return i < 0 ? QStringList() : log.mid(i);
}

// The workstation's settings record with the scale's fields, as a row of attributes.
void write_settings(const QString &dir, const QString &attributes)
{
    // The schema file and the record must agree: an attribute passed in by a test is only
    // described to the reader if its field is listed here. Attributes left out of the record are
    // how the tests express empty fields.
    const core::Schema schema({{QStringLiteral("comport"), core::type::I},
                               {QStringLiteral("comsettings"), core::type::V(20)},
                               {QStringLiteral("comrthreshold"), core::type::I},
                               {QStringLiteral("comsthreshold"), core::type::I},
                               {QStringLiteral("merleg_tipus"), core::type::I}});
    QFile xsd(QDir(dir).filePath(QString::fromLatin1(services::settings_record::xsd_name)));
    // QVERIFY returns from this helper only, not from the test that called it, so the helper must
    // stay void and a failed open lets the caller run on with a missing file.
    QVERIFY(xsd.open(QIODevice::WriteOnly));
    xsd.write(services::settings_schema_text(schema));
    QFile xml(QDir(dir).filePath(QString::fromLatin1(services::settings_record::xml_name)));
    QVERIFY(xml.open(QIODevice::WriteOnly));
    // The attributes are pasted in as they are, without escaping, so a caller must pass
    // well-formed XML attributes. Both files are flushed and closed when the QFile objects go out
    // of scope at the end of the helper, before the caller opens the station.
    xml.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VFPData><ini " + attributes + "/></VFPData>").toUtf8());
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row. The fixture is
// a local variable of the test, so each row starts with a new one.
class test_scan_station : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The database is made once for the whole run and shared by the tests.
    void initTestCase() { depot_test::make_shared_database(); }
    // Released here rather than at static destruction, while the application object created by
    // QTEST_MAIN still exists.
    void cleanupTestCase() { depot_test::shared_database().reset(); }

    // The rows pair the same text with different panels, because the default package number and
    // the accepted separators depend on the panel.
    void identifiers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<scan_panel>("panel");
        QTest::addColumn<QString>("waybill");
        QTest::addColumn<int>("package");
        QTest::newRow("numbered, arrival") << " K7_3 " << scan_panel::arrival << "K7" << 3;
        QTest::newRow("numbered, hand-over") << " K7_3 " << scan_panel::hand_over << "K7" << 3;
        // Without a separator, arrival reports package 0, meaning that no package was named, while
        // hand-over and stock check take package 1.
        QTest::newRow("bare, arrival") << "K7" << scan_panel::arrival << "K7" << 0;
        QTest::newRow("bare, hand-over") << "K7" << scan_panel::hand_over << "K7" << 1;
        QTest::newRow("bare, stock check") << "K7" << scan_panel::stock_check << "K7" << 1;
        // Once an underscore is present the rest is read as a number, and no leading digits give
        // 0. The default of 1 for a bare number at hand-over therefore does not apply to "K7_" or
        // "K7_x2".
        QTest::newRow("underscore alone, arrival") << "K7_" << scan_panel::arrival << "K7" << 0;
        QTest::newRow("underscore alone, hand-over") << "K7_" << scan_panel::hand_over << "K7" << 0;
        QTest::newRow("letters after it, arrival") << "K7_x2" << scan_panel::arrival << "K7" << 0;
        QTest::newRow("letters after it, hand-over") << "K7_x2" << scan_panel::hand_over << "K7" << 0;
        // An inner blank separates the package number at arrival only: "K 7" becomes K and 7
        // there, while hand-over keeps "K 7" whole as the waybill and adds its default package 1.
        QTest::newRow("inner blank, arrival") << "K 7" << scan_panel::arrival << "K" << 7;
        QTest::newRow("inner blank, hand-over") << "K 7" << scan_panel::hand_over << "K 7" << 1;
        // Reading stops at the first character that is no digit, so "12b" gives 12.
        QTest::newRow("digits then letters") << "K7_12b" << scan_panel::release << "K7" << 12;
    }
    void identifiers()
    {
        QFETCH(QString, typed);
        QFETCH(scan_panel, panel);
        QFETCH(QString, waybill);
        QFETCH(int, package);
        const depot::scanned_identifier s = depot::split_identifier(typed, panel);
        QCOMPARE(s.waybill, waybill);
        QCOMPARE(s.package, package);
    }

    // Up to and including the minute 03:00 a Tuesday opening keeps its own date, and from 03:01 it
    // moves on to the next working day. The exceptions matter too: Monday at 01:00 already gives
    // Tuesday, while Sunday at 01:00 stays on Sunday.
    void dates_at_opening_data()
    {
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<QDate>("date");
        QTest::newRow("Tuesday night") << when(3, 5, 2, 30) << QDate(2024, 3, 5);
        QTest::newRow("Tuesday in the minute 03:00") << when(3, 5, 3, 0, 55) << QDate(2024, 3, 5);
        QTest::newRow("Tuesday 03:01") << when(3, 5, 3, 1) << QDate(2024, 3, 6);
        QTest::newRow("Monday night") << when(3, 4, 1, 0) << QDate(2024, 3, 5);
        QTest::newRow("Sunday night") << when(3, 3, 1, 0) << QDate(2024, 3, 3);
        // Thursday the 14th at 10:00 is past the turn, and the next day is 15 March, a public
        // holiday in Hungary. With the weekend after it, the first working day is Monday the 18th.
        QTest::newRow("before a holiday and a weekend") << when(3, 14, 10, 0) << QDate(2024, 3, 18);
    }
    void dates_at_opening()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QDateTime, clock);
        QFETCH(QDate, date);
        station_fixture f;
        // The station takes the time from the fixture's clock, so it has to be set before open()
        // computes the dates.
        f.clock = clock;
        f.ws.station.open();
        const auto &s = f.ws.station;
        QCOMPARE(s.DeliDate, date);
        QCOMPARE(s.DepoDate, date);
        QCOMPARE(s.RaktDate, date);
        // The same day is also handed out as a date-time, which must be midnight exactly and not
        // carry the time of opening.
        QCOMPARE(s.get_delivery_date().as_datetime(), core::wall_clock(date, QTime(0, 0)));
        QCOMPARE(s.date_minimum, date.addYears(-1));
        QCOMPARE(s.date_maximum, date.addYears(1));
    }

    // A station left open over night has to move its dates by itself. tick() returns true only on
    // the call that changes them, which the test provokes by moving the clock and calling it by
    // hand.
    void the_turn_at_three()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        f.clock = when(3, 5, 2, 30);
        f.ws.station.open();
        // Five seconds before the turn nothing may happen yet, so the date must still be the 5th.
        f.clock = when(3, 5, 2, 59, 55);
        QVERIFY(!f.ws.station.tick());
        QCOMPARE(f.ws.station.DeliDate, QDate(2024, 3, 5));
        // Unlike an opening in the minute 03:00, which keeps the 5th, a tick in that minute on a
        // station opened earlier does move the dates, here to the 6th.
        f.clock = when(3, 5, 3, 0, 10);
        QVERIFY(f.ws.station.tick());
        for (const QDate &d : {f.ws.station.DeliDate, f.ws.station.DepoDate, f.ws.station.RaktDate})
            QCOMPARE(d, QDate(2024, 3, 6));
        // The operator is told exactly once. The later ticks are checked against the same count,
        // so a repeated warning would show up as a second box.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].title, QString());
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A dátumok átállítása megtörtént. Ellenőrizd!"));
        // once per opening, also the next night
        f.clock = when(3, 5, 3, 0, 20);
        QVERIFY(!f.ws.station.tick());
        // A second turn would give the 7th, so the unchanged 6th proves that the change is bound
        // to the opening and not to the calendar day.
        f.clock = when(3, 6, 3, 0, 10);
        QVERIFY(!f.ws.station.tick());
        QCOMPARE(f.ws.station.DeliDate, QDate(2024, 3, 6));
        QCOMPARE(msgs.boxes.size(), size_t(1));
    }

    // QDate::addYears falls back to 28 February when the target year has no 29th. The limits
    // therefore become 28 February 2023 and 28 February 2025 instead of invalid dates.
    void a_leap_day_allows_a_year_either_side()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        // At 02:00 the turn has not come yet, which keeps the delivery date on the leap day
        // itself. An opening later in the day would move it to 1 March and miss the case.
        f.clock = core::wall_clock(QDate(2024, 2, 29), QTime(2, 0));  // a Thursday night
        f.ws.station.open();
        QCOMPARE(f.ws.station.DeliDate, QDate(2024, 2, 29));
        QCOMPARE(f.ws.station.date_minimum, QDate(2023, 2, 28));
        QCOMPARE(f.ws.station.date_maximum, QDate(2025, 2, 28));
    }

    // A level 1 user sees only the couriers of their own depot, and the padded " 3 " shows that
    // the depot is trimmed before it is compared. A blank depot sets no filter, and level 2
    // ignores the depot although it is filled in.
    void courier_lists_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("depot");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("depot user") << 1 << " 3 " << QStringList{"Antal Ödön", "Szabó Béla"};
        QTest::newRow("depot user without a depot") << 1 << "" << QStringList{"Antal Ödön", "Kovács Éva", "Szabó Béla"};
        QTest::newRow("central user") << 2 << "3" << QStringList{"Antal Ödön", "Kovács Éva", "Szabó Béla"};
    }
    void courier_lists()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(QString, depot);
        QFETCH(QStringList, listed);
        station_fixture f;
        services::globals().alk_jog = level;
        services::globals().alk_depo = depot;
        f.ws.station.open();
        QCOMPARE(couriers_of(f.ws.session, QStringLiteral("cCourier")), listed);
        QCOMPARE(couriers_of(f.ws.session, QStringLiteral("cCourier2")), listed);
        // the routing label finds any active courier
        QCOMPARE(couriers_of(f.ws.session, QStringLiteral("tmpFutarok")), (QStringList{"Antal Ödön", "Kovács Éva", "Szabó Béla"}));
        // no settings record here: the scale cannot be started
        QVERIFY(!f.ws.station.scale_start_enabled);

        // Closing must release the cursors that open() created, otherwise their aliases stay taken
        // in the session.
        f.ws.station.close();
        for (const char *alias : {"cCourier", "cCourier2", "tmpFutarok"})
            QVERIFY(!f.ws.session.used(QString::fromLatin1(alias)));
    }

    // Covers a complete record, a record with gaps and one with values that cannot be used.
    void the_scale_settings_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("scale");
        QTest::newRow("as stored") << R"(comport="5" comsettings=" 2400,n,8,1 " comrthreshold="2" comsthreshold="3" merleg_tipus="2")"
                                   << 5 << "2400,n,8,1" << 2 << 3 << 2;
        // A missing port becomes 3, and missing thresholds and scale type become 1. A missing line
        // setting stays empty, as the next row shows.
        QTest::newRow("empty fields keep the defaults") << R"(comsettings="2400,n,7,1")" << 3 << "2400,n,7,1" << 1 << 1 << 1;
        // Port 40 is cut to the upper limit 16 and threshold 0 is raised to 1. The scale type 7 is
        // not cut to a limit but falls back to 1.
        QTest::newRow("out of range") << R"(comport="40" comrthreshold="0" merleg_tipus="7")" << 16 << "" << 1 << 1 << 1;
    }
    void the_scale_settings()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, attributes);
        station_fixture f;
        // The files must exist before open(), since the station reads them there and enables the
        // start of the scale only if it found a record.
        write_settings(f.ws.home.path(), attributes);
        f.ws.station.open();
        const depot::scale_port_values &s = f.ws.station.scale_settings;
        QVERIFY(f.ws.station.scale_start_enabled);
        QTEST(s.comport, "port");
        QTEST(s.comsettings, "line");
        QTEST(s.comrthreshold, "received");
        QTEST(s.comsthreshold, "sent");
        QTEST(s.merleg_tipus, "scale");
        // read and closed again at once
        QVERIFY(!f.ws.ca.ini_opened());
        QVERIFY(!f.ws.session.used(QStringLiteral("ini")));
    }

    // The flag picks the second panel of a pair: naplozd writes to hand-over or release, naplozd3
    // to arrival or stock check. The station is not opened here, so logging has to work without
    // open().
    void logs_go_to_their_panels()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        QStringList told;
        // The callback runs for a line in addition to storing it. Prefixing the panel's integer
        // value pins the enum order too: arrival 0, hand-over 1, release 2, stock check 3.
        f.ws.station.logged = [&](scan_panel p, const QString &t) { told << QString::number(int(p)) + t; };
        f.ws.station.naplozd(QStringLiteral("a"));
        f.ws.station.naplozd(QStringLiteral("b"), true);
        f.ws.station.naplozd3(QStringLiteral("c"));
        f.ws.station.naplozd3(QStringLiteral("d"), true);
        QCOMPARE(f.ws.station.log(scan_panel::hand_over), QStringList{"a"});
        QCOMPARE(f.ws.station.log(scan_panel::release), QStringList{"b"});
        QCOMPARE(f.ws.station.log(scan_panel::arrival), QStringList{"c"});
        QCOMPARE(f.ws.station.log(scan_panel::stock_check), QStringList{"d"});
        QCOMPARE(told, (QStringList{"1a", "2b", "0c", "3d"}));
    }

    // A shipment counts as written back once its receiver holds something other than blanks.
    // Blanks alone, a column that was not filled and an unknown number all give false.
    void written_back_test()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        f.add_pickup(QStringLiteral("W1"), {{QStringLiteral("receiver"), Value(QStringLiteral("Kiss Anna"))}});
        f.add_pickup(QStringLiteral("W2"), {{QStringLiteral("receiver"), Value(QStringLiteral("   "))}});
        f.add_pickup(QStringLiteral("W3"));
        QVERIFY(f.ws.station.visszairt(QStringLiteral("W1")));
        QVERIFY(!f.ws.station.visszairt(QStringLiteral("W2")));
        QVERIFY(!f.ws.station.visszairt(QStringLiteral("W3")));
        QVERIFY(!f.ws.station.visszairt(QStringLiteral("nincs ilyen")));
    }

    // The weight is x * y * z / divisor rounded to one decimal, and the text rounds that to whole
    // kilograms. For example 33 * 33 * 33 = 35937, divided by 6000 is 5.9895, which gives 6.0 and
    // "6 Kg".
    void dimensional_weight_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<QString>("dsuly");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a parcel") << 10 << 20 << 30 << 5000 << "1.2" << "1 Kg";
        QTest::newRow("rounded to one decimal") << 33 << 33 << 33 << 6000 << "6.0" << "6 Kg";
        QTest::newRow("shown rounded to whole kilograms") << 50 << 60 << 50 << 6000 << "25.0" << "25 Kg";
        // 2500 / 5000 is exactly 0.5 and must show as 1. Rounding halves to the even number would
        // give 0, so this row fixes the rounding mode.
        QTest::newRow("half a kilogram shown as one") << 25 << 25 << 4 << 5000 << "0.5" << "1 Kg";
        QTest::newRow("shown half up") << 50 << 50 << 15 << 5000 << "7.5" << "8 Kg";
        // A divisor of 0 gives weight 0 instead of a division by zero.
        QTest::newRow("no divisor") << 10 << 20 << 30 << 0 << "0" << "0 Kg";
        // The product 999700029999 does not fit into 32 bits, so multiplying the three int fields
        // directly would overflow. Divided by 5000 it is 199940005.9998, rounded to 199940006.0.
        QTest::newRow("the largest box") << 9999 << 9999 << 9999 << 5000 << "199940006.0" << "199940006 Kg";
    }
    void dimensional_weight()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, z);
        QFETCH(int, divisor);
        QFETCH(QString, dsuly);
        QFETCH(QString, shown);
        station_fixture f;
        services::globals().dimenzionalissulyoszto = core::Decimal::from_int(divisor);
        auto &a = f.ws.arrival;
        a.x = x;
        a.y = y;
        a.z = z;
        QCOMPARE(a.dsuly(), *core::Decimal::parse(dsuly));
        QCOMPARE(a.dsuly_text(), shown);
    }

    // The courier by the postal code at the Enter, handed over or not.
    void courier_by_postal_code_data()
    {
        QTest::addColumn<bool>("hand_over");
        QTest::addColumn<QString>("kind");   // normal, shipper, customer, no courier
        QTest::addColumn<int>("preset");     // delivery courier already set, 0: none
        QTest::addColumn<int>("courier");
        QTest::addColumn<QString>("depot");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("normal, handed over") << true << "normal" << 0 << 12 << "3"
                                             << QStringList{"Normál küldemény futárnak átadással...", "FÁ: K7: OK - 12"};
        // A courier already on the shipment wins over the one found by postal code, so 15 and its
        // depot group 9 stay, where the first row gets 12 and 3.
        QTest::newRow("normal, courier set before") << true << "normal" << 15 << 15 << "9"
                                                    << QStringList{"Normál küldemény futárnak átadással...", "FÁ: K7: OK - 15"};
        QTest::newRow("normal, not handed over") << false << "normal" << 0 << 12 << "3" << QStringList{"Normál küldemény futár beállítás"};
        // For an exchange the parcel goes back to where it came from, so courier 30 with depot 5
        // replaces even the preset courier 15. The final log line carries no courier number in
        // this case.
        QTest::newRow("exchange from another place") << true << "shipper" << 15 << 30 << "5"
                                                     << QStringList{"Cserecsomag futárnak átadással...", "Más feladási hely szerint.",
                                                                    "FÁ: K7: OK"};
        QTest::newRow("exchange from the sender") << true << "customer" << 15 << 30 << "5"
                                                  << QStringList{"Cserecsomag futárnak átadással...", "Feladó helye szerint.",
                                                                 "FÁ: K7: OK"};
        QTest::newRow("exchange, not handed over") << false << "shipper" << 0 << 30 << "5"
                                                   << QStringList{"Cserecsomag futár beállítás", "Más feladási hely szerint"};
        // No courier for the postal code is not an error: the log stops after the opening line and
        // nothing is stored, but the parcel can still be saved.
        QTest::newRow("postal code without courier") << true << "no courier" << 0 << 0 << ""
                                                     << QStringList{"Normál küldemény futárnak átadással..."};
    }
    void courier_by_postal_code()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, hand_over);
        QFETCH(QString, kind);
        QFETCH(int, preset);
        QFETCH(int, courier);
        QFETCH(QString, depot);
        QFETCH(QStringList, lines);
        station_fixture f;
        test::scripted_messages msgs;
        std::map<QString, Value> columns{{QStringLiteral("shipment_packs"), Value(1)},
                                         {QStringLiteral("customer_id"), Value(f.customer)},
                                         {QStringLiteral("consignee_id"),
                                          Value(kind == u"no courier" ? f.consignee_without_courier : f.consignee)}};
        if (preset) {
            columns[QStringLiteral("delivery_courier_id")] = Value(preset);
            columns[QStringLiteral("depot_group")] = Value(QStringLiteral("9"));
        }
        // The replacement date is what makes a shipment an exchange. The two kinds differ only in
        // shipper_id: with it the place of the shipper decides, without it that of the customer.
        if (kind == u"shipper" || kind == u"customer")
            columns[QStringLiteral("delivery_replacement_reverse_shipment_date")] = Value(when(3, 1, 0, 0));
        if (kind == u"shipper")
            columns[QStringLiteral("shipper_id")] = Value(f.shipper);
        const int id = f.add_pickup(QStringLiteral("K7"), columns);
        f.ws.station.open();
        // Has to be set before the scan, which stores the courier and does the hand-over in the
        // same step.
        f.ws.arrival.futarnak_atadassal = hand_over;

        QCOMPARE(f.ws.scan(QStringLiteral("K7")), focus::save_button);
        QVERIFY(f.ws.arrival.save_enabled);
        const QStringList log = f.ws.station.log(scan_panel::arrival);
        // Starting at the first expected line skips the general lines of the scan. The comparison
        // runs to the end of the log, so an additional line at the end fails as well.
        QCOMPARE(log_from(log, lines.first()), lines);
        QCOMPARE(f.pickup_column(id, "delivery_courier_id").to_int(0), courier);
        QCOMPARE(f.pickup_column(id, "depot_group").to_text().trimmed(), courier ? depot : QString());
        if (courier)
            QCOMPARE(f.ws.arrival.depo.to_text(), depot);
        // A hand-over needs both the option and a courier. In the other cases the courier may be
        // stored, but the hand-over columns of shipment and package must stay empty.
        const bool handed = hand_over && courier;
        QCOMPARE(f.pickup_column(id, "prepared_for_delivery").is_null(), !handed);
        // A bare number on a shipment of one piece is handed over as package 1, so that is the row
        // to look at.
        QCOMPARE(f.package_column(id, 1, "prepared_for_delivery_courier_id").to_int(0), handed ? courier : 0);
        if (handed) {
            QCOMPARE(f.pickup_column(id, "prepared_for_delivery").as_datetime(), when(3, 6, 0, 0));
            QCOMPARE(f.pickup_column(id, "prepared_for_delivery_courier_id").to_int(), courier);
            QCOMPARE(f.package_column(id, 1, "prepared_for_delivery").as_datetime(), when(3, 6, 0, 0));
            QCOMPARE(f.package_column(id, 1, "prepared_by").to_int(), 7);
        }
        // the update-shipment flag 0 leaves the shipment to the station's own write
        QVERIFY(f.pickup_column(id, "prepared_by").is_null());
        // The lookup cursors must be closed again after a scan, or they would still be open when
        // the next one needs the same aliases.
        for (const char *alias : {"cPickup", "cConsignee", "cshipper", "cCustomer"})
            QVERIFY2(!f.ws.session.used(QString::fromLatin1(alias)), alias);
        QVERIFY(f.ws.hooks.calls.isEmpty());
    }

    // A hand-over refused by the server takes the shipment's courier and day back with it.
    void a_refused_hand_over_changes_nothing_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("the parcel's hand-over") << "UPDATE package SET prepared_for_delivery";
        QTest::newRow("the shipment's write") << "UPDATE pickup";
    }
    // The two rows make either write fail, and the expected result is the same: neither table may
    // keep a part of the hand-over. The option is not set here, so the test relies on the
    // hand-over being on by default.
    void a_refused_hand_over_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, refused);
        station_fixture f;
        test::scripted_messages msgs;
        const int id = f.add_pickup(QStringLiteral("K7"), {{QStringLiteral("shipment_packs"), Value(1)},
                                                           {QStringLiteral("consignee_id"), Value(f.consignee)}});
        f.ws.station.open();
        // Set after open() so that only statements of the scan are refused, and cleared before the
        // checks read the database.
        f.ws.conn.refuse = QStringList{refused};
        f.ws.scan(QStringLiteral("K7"));
        f.ws.conn.refuse.clear();
        QCOMPARE(f.ws.station.log(scan_panel::arrival).last(), QStringLiteral("FÁ: K7: nem sikerült!"));
        QVERIFY(!msgs.boxes.empty());
        QVERIFY(msgs.boxes.back().text.contains(QStringLiteral("A szerver elutasította")));
        for (const char *column : {"delivery_courier_id", "depot_group", "prepared_for_delivery", "prepared_for_delivery_courier_id"})
            QVERIFY2(f.pickup_column(id, column).is_null(), column);
        // COUNT of a column ignores nulls, so 0 is right whether the package row is absent or
        // present without a hand-over day.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(prepared_for_delivery) FROM package WHERE pickup_id = ?"), {Value(id)}), 0);
        // The depot shown on the panel has to be taken back as well, not only the stored columns.
        QVERIFY(f.ws.arrival.depo.is_null());
        // the arrival itself can still be saved
        QVERIFY(f.ws.arrival.save_enabled);
        QVERIFY(!f.ws.session.used(QStringLiteral("cPickup")));
    }

    // What a scan proposes for the weight, count and dimensions.
    void measures_proposed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("reading");      // a scale reading of 7.7 kg waits in the box
        QTest::addColumn<QString>("weight");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("dimensions");
        QTest::addColumn<QString>("weight_line");
        QTest::addColumn<bool>("several_warning");
        QTest::newRow("bare number, measured weight") << "K7" << false << "4.5" << 3 << QList<int>{40, 30, 20} << "Suly frissites 3" << true;
        QTest::newRow("bare number, scale reading") << "K7" << true << "7.7" << 3 << QList<int>{40, 30, 20} << "" << true;
        // The measured weight of K8 is 0 and counts as not measured, so the stored 2.250 is used,
        // rounded to 2.3.
        QTest::newRow("bare number, stored weight") << "K8" << false << "2.3" << 1 << QList<int>{0, 0, 0} << "Suly frissites 2" << false;
        QTest::newRow("bare number, no weight at all") << "K9" << false << "1" << 1 << QList<int>{0, 0, 0} << "Suly frissites 2" << false;
        QTest::newRow("numbered package with its row") << "K7_2" << false << "1" << 1 << QList<int>{11, 12, 13} << "Suly frissites 4" << false;
        QTest::newRow("numbered package, reading kept") << "K7_2" << true << "7.7" << 1 << QList<int>{11, 12, 13} << "" << false;
        QTest::newRow("numbered package without a row") << "K7_5" << false << "1" << 1 << QList<int>{0, 0, 0} << "Suly frissites 4" << false;
    }
    void measures_proposed()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, typed);
        QFETCH(bool, reading);
        QFETCH(QString, weight);
        QFETCH(int, count);
        QFETCH(QList<int>, dimensions);
        QFETCH(QString, weight_line);
        QFETCH(bool, several_warning);
        station_fixture f;
        test::scripted_messages msgs;
        // Stored weight 9.0 and measured weight 4.5 differ on purpose, so the result tells which
        // was used. The shipment's 40, 30, 20 and package 2 with 11, 12, 13 do the same for the
        // dimensions.
        const int k7 = f.add_pickup(QStringLiteral("K7"), {{QStringLiteral("shipment_packs"), Value(3)},
                                                           {QStringLiteral("shipment_weight"), Value(*core::Decimal::parse("9.000"))},
                                                           {QStringLiteral("shipment_weight_measured"), Value(*core::Decimal::parse("4.500"))},
                                                           {QStringLiteral("shipment_weight_measured_count"), Value(3)},
                                                           {QStringLiteral("dimension_x"), Value(40)},
                                                           {QStringLiteral("dimension_y"), Value(30)},
                                                           {QStringLiteral("dimension_z"), Value(20)},
                                                           {QStringLiteral("shipment_type_id"), Value(2)}});
        f.add_package(k7, 2, 11, 12, 13);
        f.add_pickup(QStringLiteral("K8"), {{QStringLiteral("shipment_weight"), Value(*core::Decimal::parse("2.250"))},
                                            {QStringLiteral("shipment_weight_measured"), Value(*core::Decimal::parse("0.000"))}});
        f.add_pickup(QStringLiteral("K9"));
        f.ws.station.open();
        auto &a = f.ws.arrival;
        // Values as if left from an earlier parcel. A scan that forgets to replace or clear a
        // field leaves 99 or 50 behind and fails the comparison.
        a.x = a.y = a.z = 99;
        a.darab = 50;
        if (reading)
            a.scale_reading(*core::Decimal::parse("7.7"));
        f.ws.scan(typed);
        QCOMPARE(a.weight, *core::Decimal::parse(weight));
        QCOMPARE(a.darab, count);
        QCOMPARE((QList<int>{a.x, a.y, a.z}), dimensions);
        // A scan must not use up the scale reading: the mark stays set, and it is not set by a
        // proposed weight.
        QCOMPARE(a.suly_ok, reading);
        const QStringList log = f.ws.station.log(scan_panel::arrival);
        // Checks that the expected line is there and the other two are not. With an empty
        // weight_line none of the three may appear, which is the case when a scale reading is
        // kept.
        for (const char *line : {"Suly frissites 2", "Suly frissites 3", "Suly frissites 4"})
            QCOMPARE(log.contains(QString::fromLatin1(line)), weight_line == QString::fromLatin1(line));
        // Only the first box is examined, recognised by its title, so the warning has to come
        // before other messages of the scan.
        const bool warned = !msgs.boxes.empty() && msgs.boxes[0].title == u"FIGYELEM";
        QCOMPARE(warned, several_warning);
        if (warned)
            QCOMPARE(msgs.boxes[0].text, QStringLiteral("A küldemény több csomagból áll, de egy csomagos fuvarlevélszámot adott meg!"));
        QVERIFY(!f.ws.session.used(QStringLiteral("cpackage")));
    }

    // Shipment type, pallet options, depot, the current parcel and the focus after the Enter.
    void a_scan_sets_the_current_parcel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("user_depot");
        QTest::addColumn<QString>("depot");
        QTest::addColumn<focus>("next");
        QTest::newRow("parcel, depot of the shipment") << 2 << "" << "4" << focus::save_button;
        // Type 3 shows the pallet options and sends the focus there instead of to the save button.
        // The user's depot 8 takes precedence over the shipment's depot group 4.
        QTest::newRow("pallet, depot of the user") << 3 << "8" << "8" << focus::pallet_eur;
        QTest::newRow("no type") << 0 << "" << "4" << focus::save_button;
    }
    void a_scan_sets_the_current_parcel()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, type);
        QFETCH(QString, user_depot);
        QFETCH(QString, depot);
        QFETCH(focus, next);
        station_fixture f;
        test::scripted_messages msgs;
        std::map<QString, Value> columns{{QStringLiteral("depot_group"), Value(QStringLiteral("4"))},
                                         {QStringLiteral("invoice_header_id"), Value(501)},
                                         {QStringLiteral("delivery_email_notification"), Value(1)},
                                         {QStringLiteral("shipment_packs"), Value(2)}};
        // Type 0 stands for a shipment whose type column was not filled, so the column is left out
        // instead of storing 0.
        if (type)
            columns[QStringLiteral("shipment_type_id")] = Value(type);
        const int id = f.add_pickup(QStringLiteral("P1"), columns);
        if (!user_depot.isEmpty())
            services::globals().alk_depo = user_depot;
        f.ws.station.open();
        auto &a = f.ws.arrival;
        QCOMPARE(f.ws.scan(QStringLiteral("  P1_2 ")), next);
        // After the scan the box keeps only the waybill and the package number moves to its own
        // label. current_identifier() joins them again as P1_2.
        QCOMPARE(a.scan_text, QStringLiteral("P1"));
        QCOMPARE(a.package_label, QStringLiteral("2"));
        QCOMPARE(a.fuvarlevelszam, QStringLiteral("P1"));
        QCOMPARE(a.csomagsorszam, 2);
        QCOMPARE(a.current_identifier(), QStringLiteral("P1_2"));
        QCOMPARE(a.pickup_id, id);
        QCOMPARE(a.invoice_header_id, 501);
        QVERIFY(a.email_kuldes);
        QVERIFY(!a.sms_kuldes);
        QCOMPARE(a.shipment_type, type);
        QCOMPARE(a.pallet_visible(), type == 3);
        QCOMPARE(a.depo.to_text(), depot);
        QCOMPARE(a.szamlalo, 1);
        QCOMPARE(f.ws.station.log(scan_panel::arrival).mid(0, 3),
                 (QStringList{"Fuvarlevélszám: P1_2", "Többcsomagos küldemény: 2", QStringLiteral("Pickup_ID: %1").arg(id)}));

        // the next scan of a bare number clears the package label
        f.ws.scan(QStringLiteral("P1"));
        QCOMPARE(a.package_label, QString());
        QCOMPARE(a.csomagsorszam, 0);
        QCOMPARE(a.szamlalo, 2);
    }

    // The refusal has to come before the courier is set. The consignee has a courier by postal
    // code, so a check made too late would leave delivery_courier_id filled. The scan still
    // counts, hence the counter of 1.
    void a_written_back_shipment_is_refused()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        const int id = f.add_pickup(QStringLiteral("K7"), {{QStringLiteral("receiver"), Value(QStringLiteral("Kiss Anna"))},
                                                           {QStringLiteral("consignee_id"), Value(f.consignee)}});
        f.ws.station.open();
        QCOMPARE(f.ws.scan(QStringLiteral("K7")), focus::none);
        QVERIFY(!f.ws.arrival.save_enabled);
        QCOMPARE(f.ws.arrival.szamlalo, 1);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Visszaírt küldemény nem módosítható!!!"));
        QCOMPARE(f.ws.station.log(scan_panel::arrival).last(), QStringLiteral("Visszaírt küldemény nem módosítható!!!"));
        QVERIFY(f.pickup_column(id, "delivery_courier_id").is_null());
        QVERIFY(!f.ws.session.used(QStringLiteral("cPickup")));
    }

    // A lookup that fails must be kept apart from one that finds nothing: only the latter may
    // announce an unexpected parcel, print its label and allow saving.
    void a_failed_lookup_is_no_unexpected_parcel()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        f.ws.station.open();
        // One character over the limit of 20 makes the lookup itself fail.
        const QString number = QStringLiteral("A").repeated(21);
        QCOMPARE(f.ws.scan(number), focus::none);
        QVERIFY(!f.ws.arrival.save_enabled);
        QCOMPARE(f.ws.arrival.szamlalo, 1);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QVERIFY(msgs.boxes[0].text.startsWith(QStringLiteral("A fuvarlevélszám legfeljebb 20 karakter lehet (most 21): ")));
        QCOMPARE(f.ws.station.log(scan_panel::arrival).last(), QStringLiteral("Fuvarlevélszám lekérdezése nem sikerült!"));
        QVERIFY(!f.ws.station.log(scan_panel::arrival).contains(QStringLiteral("Váratlan küldemény")));
        QVERIFY(f.ws.hooks.calls.isEmpty());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM pickup")), 0);
    }

    void an_unexpected_parcel_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("typed weight") << false;
        QTest::newRow("scale reading") << true;
    }
    void an_unexpected_parcel()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, reading);
        station_fixture f;
        test::scripted_messages msgs;
        f.ws.station.open();
        auto &a = f.ws.arrival;
        // Fields left from an earlier parcel, which the scan of an unknown number has to reset. A
        // waiting scale reading is the exception and is kept, otherwise the weight becomes 1.
        a.x = 10;
        a.darab = 4;
        a.shipment_type = 2;
        a.depo = Value(QStringLiteral("3"));
        if (reading)
            a.scale_reading(*core::Decimal::parse("3.4"));
        QCOMPARE(f.ws.scan(QStringLiteral("Q900")), focus::save_button);
        QVERIFY(a.save_enabled);
        QCOMPARE(a.pickup_id, 0);
        QCOMPARE(a.darab, 1);
        QCOMPARE(a.weight, *core::Decimal::parse(reading ? "3.4" : "1"));
        QCOMPARE(a.x, 0);
        QCOMPARE(a.shipment_type, 0);
        QVERIFY(a.depo.is_null());
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("Váratlan csomag!"));
        // The title must consist of blanks, not be empty.
        QVERIFY(!msgs.boxes[0].title.isEmpty() && msgs.boxes[0].title.trimmed().isEmpty());
        QCOMPARE(f.ws.hooks.calls, QStringList{"label Q900"});
        // The line about the proposed weight is expected only without a reading, since a kept
        // reading means that no weight was proposed.
        QStringList expected{"Fuvarlevélszám: Q900", "Váratlan küldemény"};
        if (!reading)
            expected << QStringLiteral("Suly frissites 1");
        QCOMPARE(f.ws.station.log(scan_panel::arrival), expected);
        // nothing is stored before the save
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM pickup")), 0);
    }

    void keys_in_the_scan_box()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        f.ws.station.open();
        auto &a = f.ws.arrival;
        // an empty box does nothing and does not count
        QCOMPARE(f.ws.scan(QStringLiteral("   ")), focus::none);
        QCOMPARE(a.szamlalo, 0);
        QVERIFY(f.ws.station.log(scan_panel::arrival).isEmpty());
        f.ws.scan(QStringLiteral("Q1"));
        QVERIFY(a.save_enabled);
        // A change in the box after a scan makes the parcel on the panel no longer match the text,
        // so saving is locked until the next scan.
        a.other_key();
        QVERIFY(!a.save_enabled);
        f.ws.scan(QStringLiteral("Q1"));
        // a key of the next scan reaching "Mentés" begins the next identifier
        a.start_new_identifier(QStringLiteral("Q"));
        QCOMPARE(a.scan_text, QStringLiteral("Q"));
        QVERIFY(!a.save_enabled);
        QCOMPARE(a.fuvarlevelszam, QStringLiteral("Q1"));
        QCOMPARE(a.szamlalo, 2);
        a.reset_counter();
        QCOMPARE(a.szamlalo, 0);
    }
};

// Since the class is declared in this source file, its moc output must be included after it here,
// or the meta-object code would be missing at link time.
QTEST_MAIN(test_scan_station)
#include "test_scan_station.moc"
