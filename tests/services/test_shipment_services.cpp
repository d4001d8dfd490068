/*
 * Checks the catables facade: the service codes of a line, courier and depot lookups, scans, new
 * shipments and addresses, and dispatch rows. A call's outcome is read in two places, its return
 * value and the message boxes gathered in scripted_messages, because some refusals are reported
 * and others are silent. init() sets the logged-in user before each test function, and that number
 * comes back in the scan rows. What was stored is mostly read back with plain SQL, past the
 * facade.
 */
#include "services/test_shipment_fixture.h"
#include "support/scripted_messages.h"

#include <QTest>

using namespace shipment_test;
using core::Decimal;
using icon = platform::messages::icon;

namespace {

// The order is part of the test. A flag's index is its column in flags_schema(), its place in the
// rows built below and its place in the expected text, so index 9, delivery_pay_at_delivery, gives
// UV. A new flag also changes the 25 and the 95 in service_text().
const char *const flag_columns[] = {
    "delivery_document_handling", "delivery_guaranteed", "delivery_insurance", "delivery_insurance_plus", "delivery_confidential",
    "delivery_return", "delivery_fragile", "delivery_one_by_one", "delivery_pickup_failed", "delivery_pay_at_delivery",
    "delivery_fuel_surcharge", "delivery_improper_packaging", "delivery_replacement_shipment", "delivery_pay_refused",
    "delivery_distance_surcharge", "delivery_notification", "delivery_sms_notification", "delivery_email_notification",
    "delivery_final_return", "delivery_live_return", "delivery_pickup_request", "delivery_pallet_replacement", "delivery_truck1",
    "delivery_truck2", "delivery_mall",
};

core::Schema flags_schema()
{
    std::vector<core::column> cols;
    for (const char *c : flag_columns)
        cols.push_back({QString::fromLatin1(c), core::type::L});
    return core::Schema(std::move(cols));
}

// A shipment with a sender customer, and the courier and depot of two postal codes.
struct lookups : facade {
    // 1111 has a courier and a depot, 2222 a depot alone, which lets a test tell a missing courier
    // from an unknown code. The courier goes in first because the postal code row carries its key.
    int courier = 0, customer = 0;
    lookups()
    {
        courier = insert("courier", {{"name", Value("Futár Feri")}, {"active", Value(1)}, {"depot_group", Value("1")}}, "courier_id");
        insert("postal_code", {{"postal_code", Value(1111)}, {"city", Value("Budapest")}, {"courier_id", Value(courier)}, {"depot_group", Value("1")}},
               "postal_code");
        insert("postal_code", {{"postal_code", Value(2222)}, {"city", Value("Vác")}, {"depot_group", Value("2")}}, "postal_code");
        customer = insert("customer", {{"name", Value("Alfa Kft.")}, {"postal_code", Value(1111)}}, "customer_id");
    }
    int shipment(const char *number, columns more = {})
    {
        more.emplace_back("tracking_number", Value(number));
        more.emplace_back("customer_id", Value(customer));
        return insert("pickup", more, "pickup_id");
    }
};

int boxes_titled(const test::scripted_messages &m, const QString &title)
{
    return static_cast<int>(std::count_if(m.boxes.begin(), m.boxes.end(), [&](const auto &b) { return b.title == title; }));
}

} // namespace

class test_shipment_services : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The 17 is the user number
    // that the scan tests expect in user_id.
    void init()
    {
        services::globals().clear_login();
        services::globals().alk_kod = 17;
    }

    // The first row names its flags out of column order; the expected text shows that the codes
    // follow the order of the columns, each with a space in front.
    void service_text_data()
    {
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<QString>("expected");
        QTest::newRow("document, insurance plus, SMS") << QStringList{"delivery_sms_notification", "delivery_insurance_plus",
                                                                      "delivery_document_handling"}
                                                       << " DOK B+ SMS";
        QTest::newRow("none") << QStringList{} << "";
        QStringList all;
        for (const char *c : flag_columns)
            all << QString::fromLatin1(c);
        QTest::newRow("all 25") << all
                                << QString::fromUtf8(" DOK GAR B B+ BIZ VÁ TÖR TÉT MAF UV ÜA CSOM CSERE FV TF ÉRT SMS EMAIL VV ÉV ÁF CSR TGK1 TGK2 NÁ");
    }
    void service_text()
    {
        QFETCH(QStringList, set);
        QFETCH(QString, expected);
        core::Cursor c("cdelivery", flags_schema());
        std::vector<Value> row(25);   // null flags count as false
        // Unset flags at even positions stay null and those at odd positions are false, so both
        // kinds are tried in one row.
        for (int i = 0; i < 25; ++i)
            if (set.contains(QString::fromLatin1(flag_columns[i])))
                row[static_cast<size_t>(i)] = Value(true);
            else if (i % 2)
                row[static_cast<size_t>(i)] = Value(false);
        c.load({row});
        c.go_top();
        QCOMPARE(services::catables::service_text(c), expected);
        // Guards the expected literal itself: 25 codes with their leading spaces make 95
        // characters, so a code lost or garbled in the source is noticed.
        if (set.size() == 25)
            QCOMPARE(expected.size(), 95);
    }

    // Szolgaltatasok() reads the current row of cDelivery. While that cursor is not open it gives
    // empty text rather than an error. Creating cDelivery changes its result and leaves that of
    // Szolgaltatasok_cPickups() empty.
    void service_text_of_the_named_cursors()
    {
        PAKRO_NEED_DATABASE();
        facade f;
        QCOMPARE(f.ca->Szolgaltatasok(), QString());
        core::Cursor &c = f.session.create("cDelivery", flags_schema());
        std::vector<Value> row(25, Value(false));
        row[9] = Value(true);
        c.load({row});
        c.go_top();
        QCOMPARE(f.ca->Szolgaltatasok(), QStringLiteral(" UV"));
        QCOMPARE(f.ca->Szolgaltatasok_cPickups(), QString());
    }

    // Three outcomes have to stay apart: a value, null from a row that has none, and null from a
    // code with no row. The last one is reported in a box.
    void courier_and_depot_of_a_postal_code()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        QCOMPARE(f.ca->Futar(Value(1111)), Value(f.courier));
        QCOMPARE(f.ca->FutarNev(Value(1111)), Value(QString::fromUtf8("Futár Feri")));
        QCOMPARE(f.ca->Korzet(Value(1111)), Value("1"));
        QVERIFY(f.ca->Futar(Value(2222)).is_null());
        QCOMPARE(f.ca->Korzet(Value(2222)), Value("2"));
        QVERIFY(m.boxes.empty());
        // a postal code read as text runs no query
        QVERIFY(f.ca->Futar(Value("1111")).is_null());
        QVERIFY(f.ca->Korzet(Value()).is_null());
        QVERIFY(m.boxes.empty());
        // an unknown code: the single-value query's own box
        QVERIFY(f.ca->Futar(Value(9999)).is_null());
        QCOMPARE(boxes_titled(m, "execute_scalar_sql_command HIBA"), 1);
    }

    // Works on the current row of cPickup. The row starts with another delivery courier and depot
    // 9, which neither postal code has, so an overwrite is easy to see.
    void courier_assignment_on_the_shipment_row()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        const int other = f.insert("courier", {{"name", Value("Másik")}, {"active", Value(1)}}, "courier_id");
        const int id = f.shipment("ASSIGN1", {{"delivery_courier_id", Value(other)}, {"depot_group", Value("9")}});
        f.ca->open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
        core::Cursor *c = f.session.find("cPickup");
        QCOMPARE(f.ca->FutarKorzetBeallitas(Value(1111)), Value(true));
        QCOMPARE(c->get("pickup_courier_id"), Value(f.courier));
        QCOMPARE(c->get("depot_group"), Value("1"));
        // only when empty: a delivery courier already set stays, and so does the depot
        c->set("depot_group", Value("9"));
        // Depot 9 was put back first so that writing 1 over it would be caught. The call still
        // returns true, although courier and depot stay as they were.
        QCOMPARE(f.ca->FutarKorzetBeallitasKiszallitashoz(Value(1111), Value(true)), Value(true));
        QCOMPARE(c->get("delivery_courier_id"), Value(other));
        QCOMPARE(c->get("depot_group"), Value("9"));
        QCOMPARE(f.ca->FutarKorzetBeallitasKiszallitashoz(Value(1111)), Value(true));
        QCOMPARE(c->get("delivery_courier_id"), Value(f.courier));
        QCOMPARE(c->get("depot_group"), Value("1"));
        // a code without a courier writes nothing, though its depot was looked up
        c->set("pickup_courier_id", Value());
        // False means that the code was looked up and has no courier; null, as for the text code
        // below, means that no lookup took place.
        QCOMPARE(f.ca->FutarKorzetBeallitas(Value(2222)), Value(false));
        QVERIFY(c->get("pickup_courier_id").is_null());
        QVERIFY(f.ca->FutarKorzetBeallitas(Value("1111")).is_null());
        QVERIFY(m.boxes.empty());
        // an unknown code: the box once for the courier and once for the depot
        QCOMPARE(f.ca->FutarKorzetBeallitasKiszallitashoz(Value(9999), Value(false)), Value(false));
        QCOMPARE(boxes_titled(m, "execute_scalar_sql_command HIBA"), 2);
        QCOMPARE(c->get("delivery_courier_id"), Value(f.courier));
    }

    // The code comes from the shipment's shipper when it has one, otherwise from its customer. PC2
    // has a shipper without a code, so the answer is null; falling back to 1111 would name the
    // wrong pickup place.
    void pickup_postal_code()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        const int without_code = f.insert("shipper", {{"customer_id", Value(f.customer)}, {"name", Value("Telephely")}}, "shipper_id");
        const int at_customer = f.shipment("PC1");
        const int at_shipper = f.shipment("PC2", {{"shipper_id", Value(without_code)}});
        QCOMPARE(f.ca->get_pickup_postal_code(Value(at_customer)), Value(1111));
        QVERIFY(f.ca->get_pickup_postal_code(Value(at_shipper)).is_null());   // not the customer's
        QVERIFY(m.boxes.empty());
        // A shipment that is not found gives 0 and a warning, so callers can tell it from null, a
        // shipment whose address has no code.
        QCOMPARE(f.ca->get_pickup_postal_code(Value(987654)), Value(0));
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].i, icon::warning);
        QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(m.boxes[0].text.startsWith(QString::fromUtf8("Hiba történt!\nLine: ")));
    }

    // add_package_scan returns the key of the new package_history row, or -1 when nothing was
    // stored. The -1 comes with a box for a note that is too long and silently for a key out of
    // range, so the boxes are counted as well.
    void scan_events()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        const int id = f.shipment("SCAN1");
        const int row = f.ca->add_package_scan(Value(id), Value(29), Value(at(5, 10, 15, 42)), Value(), Value(), Value(), Value(),
                                               Value(), Value(), Value(), Value(QStringLiteral("Számlaszám: 12345678")));
        QVERIFY(row > 0);
        const auto r = f.conn().query("SELECT pickup_id, scan_type, scan_date, user_id, note, insert_date FROM package_history WHERE id = ?",
                                      {Value(row)});
        QCOMPARE(r.rows[0][0].to_int(), id);
        QCOMPARE(r.rows[0][1].to_int(), 29);
        // The 42 seconds are dropped, not rounded: 10:15:42 is stored as 10:15:00, where rounding
        // would give 10:16.
        QCOMPARE(r.rows[0][2], Value(at(5, 10, 15)));
        QCOMPARE(r.rows[0][3].to_int(), 17);
        QCOMPARE(r.rows[0][4].to_text(), QString::fromUtf8("Számlaszám: 12345678"));
        QVERIFY(!r.rows[0][5].is_null());
        // a scan 1 of an order whose waybill is unknown, the key handed over as text elsewhere
        QVERIFY(f.ca->add_package_scan(Value(), Value(1), Value(at(5, 9)), Value(), Value(), Value(), Value(f.courier), Value("1"),
                                       Value(55)) > row);
        QVERIFY(f.ca->add_package_scan(Value(QString::number(id)), Value(12), Value(at(5, 9)), Value(), Value(), Value(), Value(), Value()) > row);
        QVERIFY(m.boxes.empty());

        const int before = f.scalar("SELECT COUNT(*) FROM package_history").to_int();
        // 2147483647, the largest 32-bit int, is refused and so is the text one above it, both
        // without a box. One below, 2147483646, is stored although no shipment inserted here has
        // that key; it is the + 1 in the count at the end.
        QCOMPARE(f.ca->add_package_scan(Value(2147483647), Value(29), Value(at(5, 9)), Value(), Value(), Value(), Value(), Value()), -1);
        QCOMPARE(f.ca->add_package_scan(Value("2147483648"), Value(29), Value(at(5, 9)), Value(), Value(), Value(), Value(), Value()), -1);
        QVERIFY(m.boxes.empty());
        QVERIFY(f.ca->add_package_scan(Value(2147483646), Value(29), Value(at(5, 9)), Value(), Value(), Value(), Value(), Value()) > 0);
        // a note longer than its column: the box, nothing stored
        QCOMPARE(f.ca->add_package_scan(Value(id), Value(34), Value(at(5, 9)), Value(), Value(), Value(), Value(), Value(), Value(),
                                        Value(), Value(QString(21, u'x'))),
                 -1);
        // The 20 characters of the note stored above fit the column; 21 are one too many.
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].title, QStringLiteral("add_package_scan HIBA"));
        QVERIFY(m.boxes[0].text.startsWith(QString::fromUtf8("Hiba történt!\nLine: ")));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM package_history").to_int(), before + 1);
    }

    // insert_pickup returns the new key or -1. The same number a second time is refused with its
    // own message, under a title that names the call.
    void new_shipments_and_addresses()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        const int id = f.ca->insert_pickup(Value(f.customer), Value("Kiss"), Value(), Value("NEW1"), Value(), Value(), Value(), Value(),
                                           Value(), Value(), Value(2));
        QVERIFY(id > 0);
        QCOMPARE(f.ca->insert_pickup(Value(f.customer), Value("Kiss"), Value(), Value("NEW1"), Value(), Value(), Value(), Value(),
                                     Value(), Value(), Value(2)),
                 -1);
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].i, icon::none);
        QCOMPARE(m.boxes[0].title, QStringLiteral("insert_pickup HIBA"));
        QVERIFY(m.boxes[0].text.contains(QString::fromUtf8("már rögzítve lett")));
        m.clear();

        // online comes before the last activity here and after it at the server
        const QDateTime active = at(5, 8, 30);
        // The first argument picks the table: 1 writes to shipper. last_activity_date and online
        // are read back separately, because a date and a flag handed to the server in the wrong
        // order would show there.
        const int shipper = f.ca->insert_address(Value(1), Value(f.customer), Value("Telep"), Value("Nagy"), Value("Győr"), Value(9021),
                                                 Value("Baross út 2."), Value("96/1"), Value(), Value(), Value("x@y.hu"), Value(true),
                                                 Value(active));
        QVERIFY(shipper > 0);
        const auto s = f.conn().query("SELECT name, last_activity_date, online FROM shipper WHERE shipper_id = ?", {Value(shipper)});
        QCOMPARE(s.rows[0][0].to_text(), QStringLiteral("Telep"));
        QCOMPARE(s.rows[0][1], Value(active));
        QVERIFY(s.rows[0][2].to_bool());
        QVERIFY(f.ca->insert_address(Value(0), Value(f.customer), Value("Címzett"), Value(), Value(), Value(), Value(), Value(), Value(),
                                     Value(), Value(), Value(false), Value(active)) > 0);
        QVERIFY(m.boxes.empty());
        QCOMPARE(f.ca->insert_address(Value(3), Value(f.customer), Value("Sehova"), Value(), Value(), Value(), Value(), Value(), Value(),
                                      Value(), Value(), Value(false), Value(active)),
                 -1);
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].i, icon::warning);
        QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
        // The one row in these two tables is the shipper from above. The address of kind 0 went
        // elsewhere, and the refused kind 3 left nothing.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM shipper").to_int() + f.scalar("SELECT COUNT(*) FROM third_party").to_int(), 1);
    }

    // A waybill number or contact with a NUL in it is refused whole, with the
    // box, rather than stored cut at the NUL.
    void a_text_with_a_nul_makes_no_shipment()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        const QString cut = QStringLiteral("NUL1") + QChar(0) + QStringLiteral("X");
        QCOMPARE(f.ca->insert_pickup(Value(f.customer), Value("Kiss"), Value(), Value(cut), Value(), Value(), Value(), Value(),
                                     Value(), Value(), Value(1)),
                 -1);
        QCOMPARE(f.ca->insert_pickup(Value(f.customer), Value(cut), Value(), Value("NUL2"), Value(), Value(), Value(), Value(),
                                     Value(), Value(), Value(1)),
                 -1);
        QCOMPARE(m.boxes.size(), size_t(2));
        for (const auto &b : m.boxes)
            QVERIFY2(b.text.contains(QStringLiteral("NUL (0-s kódú)")), qPrintable(b.text));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM pickup").to_int(), 0);
    }

    // waybill_exists has three answers: the shipment's key, 0 for a number that is not there, and
    // -1 for a lookup that failed. A caller that tests just for nonzero would take the -1 for a
    // key.
    void a_failed_lookup_is_not_an_unknown_number()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        const int id = f.shipment("KNOWN1");
        QCOMPARE(f.ca->waybill_exists(Value("KNOWN1")), id);
        QCOMPARE(f.ca->get_pickup_id(Value("KNOWN1")), id);
        QCOMPARE(f.ca->waybill_exists(Value("UNKNOWN")), 0);
        QVERIFY(m.boxes.empty());
        // 21 digits are one over the limit of 20, so the lookup itself is refused and the box
        // names that limit.
        QCOMPARE(f.ca->waybill_exists(Value(QString(21, u'7'))), -1);
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].i, icon::none);
        QVERIFY(m.boxes[0].text.contains(QString::fromUtf8("legfeljebb 20 karakter")));
    }

    // Pairs that must name one shipment: surrounding blanks, upper or lower case and a parcel
    // suffix such as _2 do not count, so " ab12_3 " and "AB12" are the same number.
    void one_number_however_it_is_typed_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("parcel suffix") << "X_1" << "X";
        QTest::newRow("bare then suffix") << "X" << "X_2";
        QTest::newRow("case") << "x" << "X";
        QTest::newRow("case and suffix") << " ab12_3 " << "AB12";
    }

    // Through insert_pickup and the lookups a number is the one shipment, as the scans see it.
    void one_number_however_it_is_typed()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, first);
        QFETCH(QString, second);
        test::scripted_messages m;
        lookups f;
        const int id = f.ca->insert_pickup(Value(f.customer), Value("Kiss"), Value(), Value(first), Value(), Value(), Value(), Value(),
                                           Value(), Value(), Value(1));
        QVERIFY(id > 0);
        // Refused as a duplicate of the first spelling; the count after it shows that no second
        // row came in.
        QCOMPARE(f.ca->insert_pickup(Value(f.customer), Value("Kiss"), Value(), Value(second), Value(), Value(), Value(), Value(),
                                     Value(), Value(), Value(1)),
                 -1);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM pickup").to_int(), 1);
        for (const QString &n : {first, second, first.toLower(), second.toLower()})
            QCOMPARE(f.ca->get_pickup_id(Value(n)), id);
        const auto r = f.ca->save_arrival_scan(Value(second), Value(at(5, 8)), Value(Decimal(1, 0)), Value(1), Value(0), Value(0),
                                               Value(0), Value(Decimal(0, 0)), Value("1"), Value(), Value());
        QCOMPARE(r.pickup_id, id);
    }

    void an_arrival_scan_through_the_facade()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        using outcome = services::catables::arrival_scan_result::outcome;
        const int id = f.shipment("ARR1", {{"shipment_packs", Value(2)}, {"delivery_sms_notification", Value(1)}, {"invoice_header_id", Value(5)}});
        auto scan = [&](const char *identifier) {
            return f.ca->save_arrival_scan(Value(identifier), Value(at(5, 8, 10, 30)), Value(Decimal(15, 1)), Value(1), Value(10),
                                           Value(20), Value(30), Value(Decimal(1, 0)), Value(" 1 "), Value(3), Value(2));
        };
        // " ARR1_2 " is trimmed and split into the shipment ARR1 and parcel 2. The SMS flag and
        // the invoice number come back from the shipment row.
        auto r = scan(" ARR1_2 ");
        QCOMPARE(r.result, outcome::recorded);
        QCOMPARE(r.pickup_id, id);
        QCOMPARE(r.parcel, 2);
        QVERIFY(!r.already_arrived);
        QVERIFY(r.sms_notice);
        QVERIFY(!r.email_notice);
        QCOMPARE(r.invoice_header_id, 5);
        QCOMPARE(f.scalar("SELECT user_id FROM package_history WHERE id = ?", {Value(r.history_id)}).to_int(), 17);
        QCOMPARE(f.scalar("SELECT pallet_type FROM package WHERE pickup_id = ? AND number = 2", {Value(id)}).to_int(), 2);
        QVERIFY(scan("ARR1_2").already_arrived);
        // A number with no shipment gets one of its own, hence the higher key, and the outcome
        // tells the caller so. This raises no box.
        r = scan("ARR9");
        QCOMPARE(r.result, outcome::unexpected);
        QVERIFY(r.pickup_id > id);
        QVERIFY(m.boxes.empty());

        // A receiver on the shipment changes the outcome of the next scan to written_back, again
        // without a box.
        f.conn().execute("UPDATE pickup SET receiver = 'Nagy' WHERE pickup_id = ?", {Value(id)});
        QCOMPARE(scan("ARR1").result, outcome::written_back);
        QVERIFY(m.boxes.empty());
        // a refused call: the server's text in a plain box
        r = scan("ARR1234567890123456789");
        // ARR followed by 19 digits makes 22 characters, two over the limit. The failure arrives
        // as an outcome and a box, not as an exception.
        QCOMPARE(r.result, outcome::failed);
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY(m.boxes[0].text.contains(QString::fromUtf8("legfeljebb 20 karakter")));
    }

    // Another workstation is creating the same number: the wait ends after the
    // lock timeout in the one Hungarian message, under the facade's title, and
    // a second try succeeds once the other has given up.
    void a_number_another_workstation_holds()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        // A copy of the connection string with a short lock timeout, so that the wait below ends
        // soon. The facade under test gets its own connection and session for it.
        db::connection_string quick = f.db.connection_string();
        quick.set("Lock Timeout", "1");
        auto mine = db::open(quick);
        core::DataSession session;
        services::catables ca(*mine, session, f.ini);
        auto other = f.db.connect();
        // The transaction stays open, so HELD1 is neither visible to others nor free: a second
        // insert has to wait for the outcome of this one.
        other->begin();
        other->execute("INSERT INTO pickup (tracking_number, deleted_record) VALUES ('HELD1', 0)");
        auto create = [&] {
            return ca.insert_pickup(Value(f.customer), Value("Kiss"), Value(), Value("HELD1"), Value(), Value(), Value(), Value(), Value(),
                                    Value(), Value(1));
        };
        QCOMPARE(create(), -1);
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].title, QStringLiteral("insert_pickup HIBA"));
        QCOMPARE(m.boxes[0].text, db::busy_message());
        other->rollback();
        // After the rollback the number is free again, and the connection that ran into the
        // timeout is still usable.
        QVERIFY(create() > 0);
    }

    void depot_scans_and_dispatch_rows()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        lookups f;
        const int id = f.shipment("DEPOT1", {{"shipment_packs", Value(1)}});
        QVERIFY(f.ca->delivery_package_scan(Value("  DEPOT1 "), Value(f.courier), Value(at(6)), Value(17), Value(1), Value(" 1 "), Value(1)));
        QCOMPARE(f.scalar("SELECT prepared_for_delivery_courier_id FROM pickup WHERE pickup_id = ?", {Value(id)}).to_int(), f.courier);
        QCOMPARE(f.scalar("SELECT depot_move_depot_group FROM package WHERE pickup_id = ?", {Value(id)}).to_text(), QStringLiteral("1"));
        // The _1 names the parcel, and the check time is stored on its package row. The shipment
        // count of 1 below shows that neither padded number created another shipment.
        QVERIFY(f.ca->warehouse_check(Value(" DEPOT1_1 "), Value(f.courier), Value(at(6))));
        QCOMPARE(f.scalar("SELECT warehouse_check FROM package WHERE pickup_id = ?", {Value(id)}), Value(at(6)));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM pickup").to_int(), 1);
        QVERIFY(f.ca->insert_dispatch(Value(id), Value(at(6)), Value(1), Value(f.courier)));
        QVERIFY(m.boxes.empty());

        // Three refusals give three boxes in the order of the calls, so index 2 is the dispatch
        // row for the key that is not there.
        QVERIFY(!f.ca->delivery_package_scan(Value("DEPOT1"), Value(f.courier), Value(at(6)), Value(17), Value(1), Value("1234"), Value(1)));
        QVERIFY(!f.ca->warehouse_check(Value(QString(33, u'1')), Value(f.courier), Value(at(6))));
        QVERIFY(!f.ca->insert_dispatch(Value(987654), Value(at(6)), Value(1), Value(f.courier)));
        QCOMPARE(m.boxes.size(), size_t(3));
        QVERIFY(m.boxes[2].text.contains(QString::fromUtf8("Nincs 987654 azonosítójú küldemény")));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM dispatch").to_int(), 1);

        // inside the delivery list's unit of work a failed row takes the day's rows with it
        f.ca->begin_work();
        // The delete, the good insert and the failing one share one transaction. Rolling back
        // undoes the delete as well, so the 1 counted at the end is the old row and not the new
        // one.
        QVERIFY(f.ca->execute_sql_command("DELETE FROM dispatch WHERE courier_id = ?", {Value(f.courier)}));
        QVERIFY(f.ca->insert_dispatch(Value(id), Value(at(6)), Value(1), Value(f.courier)));
        QVERIFY(!f.ca->insert_dispatch(Value(987654), Value(at(6)), Value(1), Value(f.courier)));
        f.ca->rollback_work();
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM dispatch").to_int(), 1);
    }
};

QTEST_GUILESS_MAIN(test_shipment_services)
#include "test_shipment_services.moc"
