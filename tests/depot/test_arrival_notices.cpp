/*
 * Tests how the notices for an arrived shipment are queued: a row in notification_log, a stamp on
 * the pickup row, an event in package_history and a line in the arrival panel's log.
 * notice_fixture adds one shipment to a station_fixture and sets the panel as after a save; a test
 * then calls sendmail or sendsms and reads the tables back through the fixture's connection. The
 * cases pin that the three records appear together, once per shipment and kind, or not at all. The
 * number check needs no database.
 */
#include "depot/arrival_notices.h"
#include "station_fixture.h"
#include "support/scripted_messages.h"

#include <QTest>
#include <atomic>
#include <thread>

using core::Decimal;
using core::Value;
using depot::scan_panel;
using depot_test::station_fixture;
using depot_test::workstation;

namespace {

// The same line is logged for a repeated e-mail and a repeated SMS, so a count of it covers both
// kinds.
const QString once = QStringLiteral("A kézbesítési értesítés már megtörtént egyszer!");

// The shipment K200 of consignee "O'Brien & <Társa>", asking for both notices,
// due tomorrow (the clock stands on 2024-03-05); the business line's company data.
struct notice_fixture {
    // Built first, since the constructor below needs its database, consignee and customer ids.
    station_fixture f;
    test::scripted_messages msgs;
    int id = 0;

    // The columns given here replace the defaults below or add to them, so a test names just what
    // differs in its shipment.
    explicit notice_fixture(const std::map<QString, Value> &columns = {})
    {
        // Values that need cleaning up on the way out: the e-mail test expects the name as O`Brien
        // &amp; &lt;Társa&gt; and the address without its blanks, and the SMS test expects the
        // mobile number as +36709876543.
        f.db.conn().execute(QStringLiteral("UPDATE consignee SET name = ?, street = ?, email = ?, phone = ?, mobile_phone = ? "
                                           "WHERE consignee_id = ?"),
                            {Value(QStringLiteral("O'Brien & <Társa>")), Value(QStringLiteral("Tisza L. krt. 2.")),
                             Value(QStringLiteral(" obrien@example.hu ")), Value(QStringLiteral("06 62 123 456")),
                             Value(QStringLiteral("06-70/987 65 43")), Value(f.consignee)});
        // Decimal(899000, 2) is 899000 with two decimal places, 8990.00. The arrival scan at 09:58
        // is the recording time quoted in the e-mail.
        std::map<QString, Value> all = {
            {QStringLiteral("consignee_id"), Value(f.consignee)},
            {QStringLiteral("customer_id"), Value(f.customer)},
            {QStringLiteral("delivery_date"), Value(depot_test::when(3, 6, 0, 0))},
            {QStringLiteral("arrival_scan"), Value(depot_test::when(3, 5, 9, 58))},
            {QStringLiteral("shipment_pay_at_delivery_amount"), Value(Decimal(899000, 2))},
            {QStringLiteral("note"), Value(QStringLiteral("Hívja előtte"))},
            {QStringLiteral("delivery_email_notification"), Value(1)},
            {QStringLiteral("delivery_sms_notification"), Value(1)},
        };
        // Assigning through [] overwrites a default of the same name. A null Value is stored as
        // well, which is how a test takes away the amount or the delivery date.
        for (const auto &[name, v] : columns)
            all[name] = v;
        id = f.add_pickup(QStringLiteral("K200"), all);
        auto &g = services::globals();
        // The company data closes the e-mail and ssms_vege closes the SMS; the expected texts
        // below repeat these strings.
        g.sregnev1 = QStringLiteral("Pakro Kft.");
        g.sregcim1 = QStringLiteral("6720 Szeged");
        g.sregcim2 = QStringLiteral("Fő utca 1.");
        g.sregtel1 = QStringLiteral("+36 62 555 000");
        g.customer_service_email = QStringLiteral("ugyfel@pakro.hu");
        g.ssms_vege = QStringLiteral("Pakro");
        f.ws.station.open();
        ready(f.ws);
    }
    // Clears the strings set by this fixture. The clock and the login are reset afterwards by the
    // destructor of f, because members are destroyed after this body has run.
    ~notice_fixture()
    {
        auto &g = services::globals();
        g.sregnev1.clear();
        g.sregcim1.clear();
        g.sregcim2.clear();
        g.sregtel1.clear();
        g.customer_service_email.clear();
        g.ssms_vege.clear();
    }

    // The arrival panel as the save leaves it for the notices.
    void ready(workstation &w)
    {
        // The delivery date is not touched here: the panel has its own, 2024-03-06 by the
        // fixture's clock, and the SMS tests rely on that.
        w.arrival.pickup_id = id;
        w.arrival.fuvarlevelszam = QStringLiteral("K200");
    }
    // Type 1 is the e-mail and type 2 the SMS.
    int rows(int type) { return f.count(QStringLiteral("SELECT COUNT(*) FROM notification_log WHERE notification_type = ?"), {Value(type)}); }
    // Scan type 30 is the event of a queued e-mail and 32 that of a queued SMS.
    int events(int type) { return f.count(QStringLiteral("SELECT COUNT(*) FROM package_history WHERE scan_type = ?"), {Value(type)}); }
    db::result_set row(int type)
    {
        // The tests pick columns by position, from 0 for pickup_id to 7 for processed, so a new
        // column belongs at the end of the list.
        return f.db.conn().query(QStringLiteral("SELECT pickup_id, email_subject, email_address, email_body, mobile, sms_text, "
                                                "delivery_date, processed FROM notification_log WHERE notification_type = ?"),
                                 {Value(type)});
    }
    QStringList log() const { return f.ws.station.log(scan_panel::arrival); }
};

} // namespace

// Qt Test runs a slot once for each row of the _data slot that bears its name with "_data" added.
// The database tests build a new notice_fixture each time, so no rows carry over from one case to
// the next.
class test_arrival_notices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { depot_test::make_shared_database(); }
    // Drops the database while the program is still fully up, not during the destruction of
    // statics. By now no fixture may hold a reference to it.
    void cleanupTestCase() { depot_test::shared_database().reset(); }

    // The refusals also pin the order of the checks. 96123456 has eight digits where a good number
    // has nine after +36, yet it is refused for its network, so the network is looked at before
    // the length.
    void sms_numbers_data()
    {
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("refusal");
        // Blanks, dash and slash go and the leading 06 gives way to +36: 06-70/987 65 43 turns
        // into +36709876543.
        QTest::newRow("national prefix, blanks, slash") << "06-70/987 65 43" << "" << "+36709876543" << QStringList{};
        QTest::newRow("phone field with +36") << "" << "+36 (20) 555-1234" << "+36205551234" << QStringList{};
        QTest::newRow("mobile before phone") << "0630 111 2222" << "06 20 999 8888" << "+36301112222" << QStringList{};
        QTest::newRow("not a mobile network")
            << "06 96 123 456" << "" << ""
            << QStringList{"Telefonszám nem 20, 30 vagy 70-el kezdődik, az értesítés nem lehetséges.", "(96123456)"};
        QTest::newRow("Budapest landline")
            << "" << "06-1-234-5678" << ""
            << QStringList{"Telefonszám nem 20, 30 vagy 70-el kezdődik, az értesítés nem lehetséges.", "(12345678)"};
        // 30 is an accepted network, but ten digits follow +36 where nine are expected. This
        // refusal quotes the number with its prefix; the network refusals quote it without.
        QTest::newRow("a digit too many")
            << "06 30 123 45678" << "" << ""
            << QStringList{"Telefonszám nem megfelelő hosszú, az értesítés nem lehetséges.", "(+363012345678)"};
        // A mobile field holding just a blank counts as empty. With the phone field empty too
        // there is one line and no number in brackets.
        QTest::newRow("none") << " " << "" << "" << QStringList{"Telefonszám nem lett megadva a címzettnél, az értesítés nem lehetséges."};
    }
    void sms_numbers()
    {
        QFETCH(QString, mobile);
        QFETCH(QString, phone);
        QFETCH(QString, number);
        QStringList refusal;
        // An absent number is compared as an empty string. The list after it must be empty for an
        // accepted number, so nothing may be noted on success.
        QCOMPARE(depot::sms_number(mobile, phone, &refusal).value_or(QString()), number);
        QTEST(refusal, "refusal");
    }

    // The amount decides the middle of the text: 8990.00 loses its zero decimals, 1234.50 keeps
    // both digits behind a comma, and a null amount drops the "Utánvét" sentence altogether.
    void the_arrival_sms_data()
    {
        QTest::addColumn<Value>("amount");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Tisztelt Címzett! A mai napon K200 fuvarlevélszámú csomagja érkezik. ");
        QTest::newRow("whole forints") << Value(Decimal(899000, 2)) << head + "Utánvét: 8990 Ft. Pakro";
        QTest::newRow("a fraction") << Value(Decimal(123450, 2)) << head + "Utánvét: 1234,50 Ft. Pakro";
        QTest::newRow("no cash on delivery") << Value() << head + "Pakro";
    }
    void the_arrival_sms()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(Value, amount);
        notice_fixture n({{QStringLiteral("shipment_pay_at_delivery_amount"), amount}});
        depot::arrival_notices notices(n.f.ws.station);
        notices.sendsms(n.f.ws.arrival);
        const db::result_set r = n.row(2);
        QCOMPARE(r.rows.size(), size_t(1));
        QCOMPARE(r.rows[0][0].to_int(), n.id);
        // The subject belongs to the e-mail and stays null in an SMS row.
        QVERIFY(r.rows[0][1].is_null());
        QCOMPARE(r.rows[0][4].to_text(), QStringLiteral("+36709876543"));
        QTEST(r.rows[0][5].to_text(), "text");
        // the panel's delivery date at 07:30, not the shipment's stored one
        QCOMPARE(services::cutils::ToDateTime(r.rows[0][6]).as_datetime(), depot_test::when(3, 6, 7, 30));
        QCOMPARE(r.rows[0][7].to_int(), 0);
        QCOMPARE(n.events(32), 1);
        // 7 is the alk_kod that station_fixture puts into the globals, so the event names the user
        // who is logged in.
        QCOMPARE(n.f.value(QStringLiteral("SELECT user_id FROM package_history WHERE scan_type = 32")).to_int(), 7);
        QVERIFY(!n.f.pickup_column(n.id, "sms_delivery_notification_sent").is_null());
        QCOMPARE(n.log(), QStringList{"Az SMS a +36709876543 számra fog menni."});
        // The outcome is reported in the panel's log alone; a message box would hold up the
        // scanning.
        QVERIFY(n.msgs.boxes.empty());

        // A second scan of the shipment queues nothing more.
        notices.sendsms(n.f.ws.arrival);
        QCOMPARE(n.rows(2), 1);
        // mid(1) skips the line of the first call, leaving the two that the repeated call added.
        QCOMPARE(n.log().mid(1), (QStringList{once, "Az SMS értesítés megszakítva."}));
    }

    void a_refused_number_queues_nothing()
    {
        PAKRO_NEED_DATABASE();
        notice_fixture n;
        // Without a WHERE this changes both consignees, which does no harm here. The phone field
        // still holds 06 62 123 456, but the refusal quotes 96123456: a mobile number that fails
        // is not replaced by the phone number.
        n.f.db.conn().execute(QStringLiteral("UPDATE consignee SET mobile_phone = '06 96 123 456'"));
        depot::arrival_notices(n.f.ws.station).sendsms(n.f.ws.arrival);
        QCOMPARE(n.log(), (QStringList{"Telefonszám nem 20, 30 vagy 70-el kezdődik, az értesítés nem lehetséges.", "(96123456)"}));
        QCOMPARE(n.rows(2), 0);
        QCOMPARE(n.events(32), 0);
        // The stamp is what blocks a repeat, so a refused number must not set it; otherwise the
        // shipment could not be notified once the number is corrected.
        QVERIFY(n.f.pickup_column(n.id, "sms_delivery_notification_sent").is_null());
    }

    void the_arrival_email_data()
    {
        QTest::addColumn<bool>("by_shipper");
        QTest::addColumn<QString>("sender");
        // The address ends in a comma and a blank because neither the customer nor the shipper was
        // given a street.
        QTest::newRow("the ordering customer") << false << "Feladó neve: Alfa Kft.<BR>Feladó címe: 6000 Kecskemét, <BR>";
        QTest::newRow("the shipper") << true << "Feladó neve: Feladó Ferenc<BR>Feladó címe: 6000 Kecskemét, <BR>";
    }
    void the_arrival_email()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, by_shipper);
        QFETCH(QString, sender);
        notice_fixture n;
        // The shipment starts without a shipper, and then the ordering customer is named as
        // sender. Once shipper_id is set, the shipper takes that place. The fixture holds a single
        // shipment, so the UPDATE needs no WHERE.
        if (by_shipper)
            n.f.db.conn().execute(QStringLiteral("UPDATE pickup SET shipper_id = ?"), {Value(n.f.shipper)});
        depot::arrival_notices(n.f.ws.station).sendmail(n.f.ws.arrival);
        QCOMPARE(n.log(), QStringList{"Az e-mail feldolgozás alatt."});
        const db::result_set r = n.row(1);
        QCOMPARE(r.rows.size(), size_t(1));
        QCOMPARE(r.rows[0][1].to_text(), QStringLiteral("Értesítés csomagfeladásról (K200)"));
        QCOMPARE(r.rows[0][2].to_text(), QStringLiteral("obrien@example.hu"));
        // The mirror image of the SMS row: an e-mail row carries no mobile number.
        QVERIFY(r.rows[0][4].is_null());
        // The body is compared as a whole, so any change of wording, spacing or line break in the
        // template has to be made here too. The apostrophe turns into a backtick and the other
        // special characters into entities, the phone line shows the phone field and not the
        // mobile one, and the amount ends in "FT" where the SMS has "Ft".
        const QString body = QStringLiteral(
            "<HTML><BODY>Tisztelt O`Brien &amp; &lt;Társa&gt;!<BR><BR>"
            "Értesítjük, hogy az Pakro Kft. hamarosan csomagot kézbesít Önnek.<BR><BR>"
            "Rendszerünk a következő adatokat rögzítette:<BR>") + sender + QStringLiteral(
            "Rögzítés időpontja: 2024.03.05 09:58<BR>"
            "A várható szállítás időpontja: 2024.03.06 8:00 és 17:00 között<BR><BR>"
            "Címzett neve: O`Brien &amp; &lt;Társa&gt;<BR>"
            "Kiszállítási cím: 6720 Szeged, Tisza L. krt. 2.<BR>"
            "Email cím: obrien@example.hu<BR>"
            "Telefon: 06 62 123 456<BR>"
            "Utánvét összege: 8990 FT<BR>"
            "Szállítási megjegyzés: Hívja előtte<BR><BR>"
            "A csomag fuvarlevél száma: K200<BR><BR>"
            "Kérjük erre az e-mail címre ne válaszoljon. Amennyiben kérdése, észrevétele van kérjük keresse fel "
            "ügyfélszolgálatunkat az alábbi elérhetőségeken!<BR><BR>"
            "Ügyfélszolgálatunk munkanapokon 07:30 és 18:00 óra között érhető el:<BR>"
            "E-mail: ugyfel@pakro.hu<BR>"
            "Telefon: +36 62 555 000<BR>"
            "Pakro Kft.<BR>"
            "6720 Szeged, Fő utca 1.<BR></BODY></HTML>");
        QCOMPARE(r.rows[0][3].to_text(), body);
        QCOMPARE(n.events(30), 1);
        QVERIFY(!n.f.pickup_column(n.id, "email_delivery_notification_sent").is_null());
        QVERIFY(n.msgs.boxes.empty());
    }

    // Each row alters one column of the shipment. sms_rows tells whether the SMS still goes out,
    // since a reason that stops the e-mail need not stop the SMS.
    void an_email_not_queued_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<Value>("value");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("sms_rows");
        const QString stopped = QStringLiteral("Az e-mail értesítés megszakítva.");
        // 4 March lies before the clock's 5 March. The e-mail judges the date stored with the
        // shipment; the SMS takes the panel's day, so it is queued even here.
        QTest::newRow("delivered yesterday") << "delivery_date" << Value(depot_test::when(3, 4, 0, 0))
                                             << QStringList{"A kézbesítési dátum kisebb az aktuális dátumnál!", stopped} << 1;
        QTest::newRow("no delivery date") << "delivery_date" << Value() << QStringList{"A kézbesítési dátum nincs beállítva!", stopped} << 1;
        // The e-mail has a stamp column of its own, so having been queued before holds back the
        // e-mail but not the SMS.
        QTest::newRow("queued before") << "email_delivery_notification_sent" << Value(depot_test::when(3, 4, 8, 0))
                                       << QStringList{once, stopped} << 1;
        // no consignee: no address, and no number for the SMS either
        QTest::newRow("no address") << "consignee_id" << Value(0)
                                    << QStringList{"E-Mail cím nem lett megadva a címzettnél, az értesítés nem lehetséges."} << 0;
    }
    void an_email_not_queued()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, column);
        QFETCH(Value, value);
        notice_fixture n({{column, value}});
        // One of the cases starts with the stamp already set, so the test cannot simply expect
        // null afterwards. It checks that the column is null after the call exactly when it was
        // null before.
        const Value stamp_before = n.f.pickup_column(n.id, "email_delivery_notification_sent");
        depot::arrival_notices notices(n.f.ws.station);
        notices.sendmail(n.f.ws.arrival);
        QTEST(n.log(), "lines");
        QCOMPARE(n.rows(1), 0);
        QCOMPARE(n.events(30), 0);
        QCOMPARE(n.f.pickup_column(n.id, "email_delivery_notification_sent").is_null(), stamp_before.is_null());
        // the SMS of the same shipment is queued all the same, for the panel's day at 07:30
        notices.sendsms(n.f.ws.arrival);
        QTEST(n.rows(2), "sms_rows");
        // The case without a consignee has no SMS row, and reading rows[0] there would run past
        // the end.
        if (n.rows(2) == 1)
            QCOMPARE(services::cutils::ToDateTime(n.row(2).rows[0][6]).as_datetime(), depot_test::when(3, 6, 7, 30));
    }

    void a_refused_queue_row_leaves_nothing_data()
    {
        QTest::addColumn<bool>("email");
        QTest::newRow("e-mail") << true;
        QTest::newRow("SMS") << false;
    }
    void a_refused_queue_row_leaves_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, email);
        notice_fixture n;
        // Added after the setup, and only to the workstation's connection, so the checks below
        // still reach the tables.
        n.f.ws.conn.refuse << QStringLiteral("INSERT INTO notification_log");
        depot::arrival_notices notices(n.f.ws.station);
        email ? notices.sendmail(n.f.ws.arrival) : notices.sendsms(n.f.ws.arrival);
        // A server failure reaches the user as one warning box, unlike a refused number or date,
        // which is written to the panel's log.
        QCOMPARE(n.msgs.boxes.size(), size_t(1));
        QCOMPARE(n.msgs.boxes[0].i, platform::messages::icon::warning);
        QCOMPARE(n.msgs.boxes[0].title, QString());
        // This text comes from refusing_connection, which shows that the server's own message is
        // passed on to the user.
        QVERIFY(n.msgs.boxes[0].text.contains(QStringLiteral("A szerver elutasította")));
        // Only the insert into the queue was refused, yet the stamp and the event must be absent
        // too: the three are written together or not at all. A stamp left behind would block the
        // next attempt.
        QVERIFY(n.f.pickup_column(n.id, email ? "email_delivery_notification_sent" : "sms_delivery_notification_sent").is_null());
        QCOMPARE(n.events(email ? 30 : 32), 0);
        QCOMPARE(n.rows(email ? 1 : 2), 0);
        QVERIFY(n.log().isEmpty());
    }

    // The stamp decides: a station that read the shipment before another one
    // queued its notice queues nothing.
    void the_stamp_decides()
    {
        PAKRO_NEED_DATABASE();
        notice_fixture n;
        // Calls the procedure directly, past the checks in arrival_notices, as a station would
        // that had read the shipment before the stamp was set. The parameters go by position; the
        // result is the first value of the first row.
        auto queue = [&] {
            std::vector<db::proc_param> p = {Value(n.id), Value(2), Value(depot_test::when(3, 5, 10, 0)), Value(7), {}, {}, {},
                                             Value(QStringLiteral("+36709876543")), Value(QStringLiteral("szöveg")), {}};
            return n.f.ws.ca.connection().call_procedure(QStringLiteral("dbo.queue_arrival_notice"), p).rows.rows.at(0).at(0).to_int();
        };
        QCOMPARE(queue(), 1);
        // The second call finds the stamp and answers 0. The counts below show that it added
        // neither a queue row nor an event.
        QCOMPARE(queue(), 0);
        QCOMPARE(n.rows(2), 1);
        QCOMPARE(n.events(32), 1);
        QCOMPARE(n.rows(1), 0);
    }

    void two_stations_save_one_shipment()
    {
        PAKRO_NEED_DATABASE();
        notice_fixture n;
        // Has its own connection, session and panel, but the same shipment, and it shares the
        // process-wide globals with the first station.
        workstation second(n.f.db.connect());
        second.station.open();
        n.ready(second);
        depot::arrival_notices first_notices(n.f.ws.station), second_notices(second.station);
        // A starting gate: each thread counts itself in and waits until both have arrived, so that
        // their calls overlap. Without it the first could be finished before the second begins,
        // and the test would show no more than a plain repeat.
        std::atomic<int> ready{0};
        auto both = [&](depot::arrival_notices &notices, workstation &w) {
            return std::thread([&] {
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                notices.sendmail(w.arrival);
                notices.sendsms(w.arrival);
            });
        };
        std::thread a = both(first_notices, n.f.ws), b = both(second_notices, second);
        // Both threads are joined before the first comparison. A failing QCOMPARE returns from the
        // function, and destroying a thread that is still joinable ends the program; the threads
        // also use objects that live in this function.
        a.join();
        b.join();
        QCOMPARE(n.rows(1), 1);
        QCOMPARE(n.rows(2), 1);
        QCOMPARE(n.events(30), 1);
        QCOMPARE(n.events(32), 1);
        // Either station may win, and one may win the e-mail while the other wins the SMS, so the
        // two logs are counted together. Two notices with one loser each make two "already
        // happened" lines and one success line per kind.
        const QStringList logs = n.log() + second.station.log(scan_panel::arrival);
        QCOMPARE(logs.count(once), 2);
        QCOMPARE(logs.count(QStringLiteral("Az e-mail feldolgozás alatt.")), 1);
        QCOMPARE(logs.count(QStringLiteral("Az SMS a +36709876543 számra fog menni.")), 1);
        QVERIFY(n.msgs.boxes.empty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the class.
QTEST_MAIN(test_arrival_notices)
#include "test_arrival_notices.moc"
