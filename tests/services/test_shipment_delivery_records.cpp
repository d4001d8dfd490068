/*
 * Runs the load that turns filtered shipments into the stop lines of the cDelivery cursor, and
 * checks how rows merge, how fees add up and how lines are sorted. A test inserts consignees
 * first, since a shipment row carries their key, then calls get_delivery_records and reads the
 * lines back. The messages object is declared before the fixture and so outlives the facade. The
 * last two tests cover the paths that leave no list behind.
 */
#include "services/test_shipment_fixture.h"
#include "support/scripted_messages.h"

#include <QTest>

using namespace shipment_test;
using core::Decimal;

namespace {

// Shipments received on the 5th; those of one sender, consignee, pickup day,
// service and type share a stop.
struct deliveries : facade {
    int customer = 0, service = 0, type_parcel = 0, type_pallet = 0;
    deliveries()
    {
        // The sender has a full address and a contact because a return leg is delivered to the
        // customer: its line then shows Alfa Kft., Alfa Anna and 1111, Budapest, Fő utca 1.
        customer = insert("customer", {{"name", Value("Alfa Kft.")}, {"contact", Value("Alfa Anna")}, {"postal_code", Value(1111)},
                                       {"city", Value("Budapest")}, {"street", Value("Fő utca 1.")}, {"phone", Value("1/111")}},
                          "customer_id");
        service = static_cast<int>(scalar("SELECT MIN(service_id) FROM service").to_int());
        // Leaves out 3, the pallet type below, so a shipment of the default type does not share a
        // stop with a pallet.
        type_parcel = static_cast<int>(scalar("SELECT MIN(shipment_type_id) FROM shipment_type WHERE shipment_type_id <> 3").to_int());
        type_pallet = 3;
    }
    // The defaults give the phone text "62/1, 30/2". Null for both leaves just the separator,
    // which the Cukor line checks.
    int consignee(const char *name, const Value &postal_code, const char *city = "Szeged", const Value &phone = Value("62/1"),
                  const Value &mobile = Value("30/2"))
    {
        return insert("consignee", {{"customer_id", Value(customer)}, {"name", Value(name)}, {"postal_code", postal_code},
                                    {"city", Value(city)}, {"street", Value("Kárász utca 5.")}, {"phone", phone}, {"mobile_phone", mobile},
                                    {"contact", Value("Nagy Béla")}},
                      "consignee_id");
    }
    // Works on its own copy of more. Of the columns set here a test may pass shipment_type_id
    // itself; another one would be named twice in the INSERT, which SQL refuses.
    int shipment(const char *number, int consignee, columns more = {})
    {
        more.emplace_back("tracking_number", Value(number));
        more.emplace_back("customer_id", Value(customer));
        more.emplace_back("consignee_id", Value(consignee));
        more.emplace_back("receiver", Value("Átvevő"));
        more.emplace_back("receiver_date", Value(at(5, 14)));
        more.emplace_back("pickup_date", Value(at(4)));
        more.emplace_back("service_id", Value(service));
        bool typed = false;
        for (const auto &[k, v] : more)
            typed = typed || QByteArray(k) == "shipment_type_id";
        if (!typed)
            more.emplace_back("shipment_type_id", Value(type_parcel));
        return insert("pickup", more, "pickup_id");
    }
    db::filter received() const
    {
        return db::filter("where receiver_date between ? and ? and receiver <> ?", {Value(at(5)), Value(at(5, 23, 59, 59)), Value("")});
    }
    // Looks the cursor up anew on each call, because a load may close the old list and leave none;
    // the result is then null.
    core::Cursor *lines() { return session.find("cDelivery"); }
    // The lines in their order, as "first waybill number: column".
    QStringList column(const char *name)
    {
        // Needs an open list. The walk follows the cursor's active order, and the closing go_top
        // leaves the first line current for a later get.
        QStringList out;
        core::Cursor *c = lines();
        for (c->go_top(); !c->eof(); c->skip())
            out << c->get("tracking_number").to_text() + ": " + c->get(name).to_text();
        c->go_top();
        return out;
    }
};

} // namespace

class test_shipment_delivery_records : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Three shipments to one consignee become one line, carried by the lowest waybill number,
    // A100, although B200 was inserted first.
    void shipments_to_one_stop_merge_into_one_line()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        deliveries f;
        const int to = f.consignee("Béla Bolt", Value(6720));
        f.shipment("B200", to, {{"shipment_packs", Value(2)}, {"shipment_weight", Value(Decimal(1500, 3))},
                                {"shipment_weight_measured", Value(Decimal(1600, 3))}, {"registration_number", Value(" B ")}});
        f.shipment("A100", to, {{"shipment_packs", Value(1)}, {"delivery_pay_at_delivery", Value(1)},
                                {"shipment_pay_at_delivery_amount", Value(Decimal(50000, 2))}, {"registration_number", Value("A")},
                                {"delivery_document_handling", Value(1)}, {"note", Value("  kapucsengő  ")}});
        // Null packs count as 0, so the line has 2 + 1 + 0 = 3. The 999.00 comes without the
        // pay-at-delivery flag and stays out of the sum, which is 500.00 from A100 alone.
        f.shipment("A150", to, {{"shipment_packs", Value()}, {"shipment_pay_at_delivery_amount", Value(Decimal(99900, 2))}});
        // the caller's own shipment list stays open as it was
        f.ca->open_pickups3(db::filter("where tracking_number = ?", {Value("B200")}));
        core::Cursor *own = f.session.find("cpickups");
        QCOMPARE(own->count(), 1);

        f.ca->get_delivery_records(f.received());
        core::Cursor *c = f.lines();
        QVERIFY(c);
        QCOMPARE(c->count(), 1);
        QCOMPARE(c->get("tracking_number"), Value("A100"));
        QCOMPARE(c->get("konsz_count").to_int(), 3);
        QCOMPARE(c->get("shipment_packs").to_int(), 3);
        QCOMPARE(c->get("shipment_weight").to_decimal(), Decimal(150, 2));
        QCOMPARE(c->get("shipment_weight_measured").to_decimal(), Decimal(160, 2));
        QCOMPARE(c->get("shipment_pay_at_delivery_amount").to_decimal(), Decimal(500, 0));
        QCOMPARE(c->get("utanvet2").to_decimal(), Decimal(500, 0));
        QVERIFY(c->get("delivery_pay_at_delivery").to_bool());
        QCOMPARE(c->get("fl").as_text(), QStringLiteral("*A100* *A150* *B200*"));
        // The entries follow the waybill order and are trimmed. A150 has no registration number
        // but keeps an empty place, so entry and shipment still match by position.
        QCOMPARE(c->get("registration_number").as_text(), QStringLiteral("A, , B"));
        QCOMPARE(c->get("szolgaltatasok").as_text(), QStringLiteral(" DOK UV"));
        QCOMPARE(c->get("megj").as_text(), QString::fromUtf8("kapucsengő"));
        QCOMPARE(c->get("nev").as_text(), QStringLiteral("Béla Bolt"));
        QCOMPARE(c->get("felado").as_text(), QStringLiteral("Alfa Kft."));
        QCOMPARE(c->get("cim").as_text(), QString::fromUtf8("6720, Szeged, Kárász utca 5."));
        QCOMPARE(c->get("telefonszam").as_text(), QStringLiteral("62/1, 30/2"));
        QCOMPARE(c->get("irsz").to_int(), 6720);
        QCOMPARE(c->get("konsz_hash").as_text().size(), 32);
        QCOMPARE(c->get("pickup_date"), Value(QDate(2024, 3, 4)));
        QCOMPARE(c->order(), QStringLiteral("irsz"));

        // The load must not reuse or move the caller's cursor: the same object is still registered
        // under the name, with its one row current.
        QCOMPARE(f.session.find("cpickups"), own);
        QCOMPARE(own->count(), 1);
        QCOMPARE(own->get("tracking_number"), Value("B200"));
        QVERIFY(f.ca->pickups_opened());
        QVERIFY(m.boxes.empty());
    }

    void consignee_fees_are_gross_and_rounded_per_shipment()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        deliveries f;
        const int invoice = 5;
        const columns paid = {{"expense_incuring_consignee", Value(1)}};
        auto with = [](columns c, columns more) {
            c.insert(c.end(), more.begin(), more.end());
            return c;
        };
        // two invoiced 10.50 fees: 13.335 each, rounded by themselves
        const int two = f.consignee("Kettő", Value(1000));
        // An invoiced fee is multiplied by 1.27: 10.50 gives 13.335, which becomes 13, and 13 + 13
        // = 26. Rounding the sum 26.67 instead would give 27.
        f.shipment("F1", two, with(paid, {{"invoice_header_id", Value(invoice)}, {"transportation_cost", Value(Decimal(1050, 2))}}));
        f.shipment("F2", two, with(paid, {{"invoice_header_id", Value(invoice)}, {"transportation_cost", Value(Decimal(1050, 2))}}));
        // invoiced 100 and not invoiced: 127
        const int mixed = f.consignee("Vegyes", Value(2000));
        f.shipment("G1", mixed, with(paid, {{"invoice_header_id", Value(invoice)}, {"transportation_cost", Value(Decimal(100, 0))}}));
        // Counts as 0 in the sum. Since the other shipment of the stop is invoiced, the merged
        // line keeps its consignee flag.
        f.shipment("G2", mixed, with(paid, {{"transportation_cost", Value(Decimal(100, 0))}}));
        // neither invoiced: no fee and no consignee payment on the merged line
        const int none = f.consignee("Semmi", Value(3000));
        f.shipment("H1", none, with(paid, {{"transportation_cost", Value(Decimal(100, 0))}}));
        // An invoice number of 0 is treated like null, that is, as not invoiced.
        f.shipment("H2", none, with(paid, {{"invoice_header_id", Value(0)}, {"transportation_cost", Value(Decimal(100, 0))}}));
        // alone and not invoiced: the flag stays, the fee is 0
        const int alone = f.consignee("Egyedül", Value(4000));
        f.shipment("J1", alone, with(paid, {{"transportation_cost", Value(Decimal(100, 0))}}));

        f.ca->get_delivery_records(f.received());
        QCOMPARE(f.column("transportation_cost"), (QStringList{"F1: 26.00", "G1: 127.00", "H1: 0.00", "J1: 0.00"}));
        QCOMPARE(f.column("fuvardij2"), (QStringList{"F1: 26.00", "G1: 127.00", "H1: 0.00", "J1: 0.00"}));
        QCOMPARE(f.column("expense_incuring_consignee"), (QStringList{"F1: 1", "G1: 1", "H1: 0", "J1: 1"}));
    }

    void stops_of_exchanges_pallets_and_the_order_of_the_lines()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        deliveries f;
        const int late = f.consignee("Csaba", Value(9000));
        // Sorts before Csaba at the same postal code, since Hungarian treats cs as a letter of its
        // own after c; a plain character comparison would put Csaba first.
        const int early = f.consignee("Cukor", Value(9000), "Győr", Value(), Value());
        const int nowhere = f.consignee("Cím nélkül", Value(), "Pécs");
        const int live = f.consignee("Élő", Value(9999));
        f.shipment("S1", late);
        f.shipment("S2", early);
        // A missing postal code sorts as 0, ahead of the real codes, while the address text leaves
        // its place empty. The pallet counts come before the note: 2 raklap x 10 csomag.
        f.shipment("S3", nowhere, {{"shipment_type_id", Value(f.type_pallet)}, {"shipment_packs", Value(2)}, {"pallet_packs", Value(10)},
                                   {"note", Value("x")}});
        f.shipment("S4", live, {{"delivery_live_return", Value(1)}});
        // the return leg of an exchange without a shipper goes back to the customer
        f.shipment("S5", late, {{"delivery_replacement_reverse_shipment_date", Value(at(4, 9))}, {"shipment_type_id", Value(f.type_pallet)},
                                {"note", Value("x")}});
        const QString twenty = QStringLiteral("T2345678901234567890");
        f.shipment(twenty.toLatin1().constData(), f.consignee("Ödön", Value(9500)));

        f.ca->get_delivery_records(f.received());
        // live returns first, then by postal code and name in Hungarian order (cs after c)
        QCOMPARE(f.column("nev"), (QStringList{"S4: Élő", "S3: Cím nélkül", "S5: Alfa Kft.", "S2: Cukor", "S1: Csaba", twenty + ": Ödön"}));
        QCOMPARE(f.column("irsz"), (QStringList{"S4: 9999", "S3: 0", "S5: 1111", "S2: 9000", "S1: 9000", twenty + ": 9500"}));
        core::Cursor *c = f.lines();
        // The sort key joins a letter, B for the lines sought here, the postal code and the name,
        // with no separator between them.
        QVERIFY(c->seek(Value(QStringLiteral("B0Cím nélkül"))));
        QCOMPARE(c->get("cim").as_text(), QString::fromUtf8(", Pécs, Kárász utca 5."));
        QCOMPARE(c->get("megj").as_text(), QStringLiteral("2 raklap x 10 csomag, x"));
        // This is S5. Its reverse date swaps the two ends, so the line goes to Alfa Kft. with
        // Csaba as felado, apart from S1 although both name the same consignee. Neither pack count
        // was given, hence the two question marks.
        QVERIFY(c->seek(Value(QStringLiteral("B1111Alfa Kft."))));
        QCOMPARE(c->get("felado").as_text(), QStringLiteral("Csaba"));
        QCOMPARE(c->get("kontakt").as_text(), QStringLiteral("Alfa Anna"));
        QCOMPARE(c->get("cim").as_text(), QString::fromUtf8("1111, Budapest, Fő utca 1."));
        QCOMPARE(c->get("megj").as_text(), QStringLiteral("? raklap x ? csomag, x"));
        QVERIFY(c->seek(Value(QStringLiteral("B9000Cukor"))));
        QCOMPARE(c->get("telefonszam").as_text(), QStringLiteral(", "));
        // the whole waybill number, not one cut to 18
        QVERIFY(f.column("tracking_number").contains(twenty + ": " + twenty));
    }

    // No shipment is inserted, so the filter finds nothing. The list opened before the call must
    // be gone afterwards, or its rows would pass for the result. Callers get a null cursor, not an
    // empty one.
    void no_match_builds_nothing_and_an_open_delivery_list_is_closed_first()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        deliveries f;
        const int courier = f.insert("courier", {{"name", Value("Feri")}, {"active", Value(1)}}, "courier_id");
        f.ca->open_delivery(Value(QDate(2024, 3, 5)), Value(courier));
        QVERIFY(f.ca->delivery_opened());
        f.ca->get_delivery_records(f.received());
        QVERIFY(!f.ca->delivery_opened());
        QVERIFY(f.lines() == nullptr);
        QVERIFY(!f.ca->pickups_opened());
        QVERIFY(m.boxes.empty());
    }

    // A column that does not exist makes the query itself fail. Unlike an empty result, this shows
    // one box and calls end_program, which the fixture counts in ended.
    void a_failed_load_is_the_download_failure()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        deliveries f;
        f.ca->get_delivery_records(db::filter("where no_such_column = ?", {Value(1)}));
        QVERIFY(f.lines() == nullptr);
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
        QVERIFY(m.boxes[0].text.startsWith(QString::fromUtf8("A letöltés nem sikerült!")));
        QCOMPARE(f.ended, 1);
    }
};

QTEST_GUILESS_MAIN(test_shipment_delivery_records)
#include "test_shipment_delivery_records.moc"
