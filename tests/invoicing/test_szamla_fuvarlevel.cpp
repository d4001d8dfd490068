/*
 * Tests how an invoice gets a waybill of its own: the buyer has a consignee, and the issued
 * invoice is booked as a shipment to that consignee. A run goes open, take_buyer, add_waybill, the
 * waybill's options, then szamla_nyomtatasa; take_buyer fills consignee_id, which the shipment
 * carries later, and the invoice's number becomes the shipment's tracking number. Other tests call
 * szamlazasi_cimzett and fuvarlevelletrehozasa without a run, for refusals and parallel calls.
 * Results are read back from the database and from the boxes that scripted_messages records.
 */
#include "invoicing/szamla_fuvarlevel.h"
#include "support/recording_report_output.h"
#include "szamla_keszites_fixture.h"

#include <QTest>
#include <thread>

using namespace invoice_test;
using invoicing::szamlazas_rules;
using icon = platform::messages::icon;
using answer = platform::messages::answer;

namespace {

// The buyer's invoice-waybill address in Székesfehérvár, the courier of its postal code 1111.
struct waybill_fixture : issue_fixture {
    int courier = 0;
    waybill_fixture()
    {
        // The consignee is built from these columns, not from the buyer's main name and address:
        // the first test finds 8000 and this name in its row.
        conn().execute("UPDATE customer SET invoicewaybill_name = 'Hétpróba Kft. Titkárság', invoicewaybill_contact = 'Kiss Anna', "
                       "invoicewaybill_postal_code = 8000, invoicewaybill_city = 'Székesfehérvár', "
                       "invoicewaybill_street = 'Posta u. 3.', invoicewaybill_phone = '22/111-222' WHERE customer_id = 7");
        courier = static_cast<int>(insert("courier", {{"name", Value("Futár Feri")}, {"active", Value(true)},
                                                      {"depot_group", Value("BP1")}},
                                          "courier_id")
                                       .to_int());
        // The courier belongs to 1111 while the consignee's own postal code is 8000, so a waybill
        // that shows this courier and BP1 has them through the 1111 row.
        insert("postal_code", {{"postal_code", Value(1111)}, {"city", Value("Budapest")}, {"courier_id", Value(courier)},
                               {"depot_group", Value("BP1")}});
    }
    std::int64_t consignees() { return count("SELECT count(*) FROM consignee WHERE customer_id = 7 AND code = 'PKR7'"); }
};

} // namespace

class test_szamla_fuvarlevel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this after each test function and each data row, so report variables set by one
    // print do not reach the next.
    void cleanup() { services::globals().clear_report_variables(); }

    // The first choice makes the consignee, the next one reuses it with the address as it now is.
    void the_consignee_follows_the_buyer()
    {
        PAKRO_NEED_DATABASE();
        waybill_fixture f;
        test::scripted_messages msgs;
        szamlazas_rules rules(f.ca());
        rules.open();
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        QCOMPARE(f.consignees(), 1);
        const int key = rules.consignee_id;
        QVERIFY(key > 0);
        QCOMPARE(f.scalar("SELECT postal_code FROM consignee WHERE consignee_id = ?", {Value(key)}).to_int(), 8000);
        QCOMPARE(f.scalar("SELECT name FROM consignee WHERE consignee_id = ?", {Value(key)}).to_text(),
                 QStringLiteral("Hétpróba Kft. Titkárság"));

        // The address changes while the rules object stays open, so taking the same buyer again
        // has to read the customer afresh and rewrite the consignee under its old key.
        f.conn().execute("UPDATE customer SET invoicewaybill_postal_code = 8200, invoicewaybill_city = 'Veszprém' "
                         "WHERE customer_id = 7");
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        QCOMPARE(rules.consignee_id, key);
        QCOMPARE(f.consignees(), 1);
        QCOMPARE(f.scalar("SELECT city FROM consignee WHERE consignee_id = ?", {Value(key)}).to_text(), QStringLiteral("Veszprém"));
        QCOMPARE(texts(msgs), QStringList());
    }

    // A refused creation leaves no consignee without its code.
    void a_refused_consignee_leaves_none_data()
    {
        QTest::addColumn<int>("buyer");
        // The refusal comes on the UPDATE that sets the code, when the consignee's row is already
        // inserted, so that row has to be taken back.
        QTest::newRow("the server refuses the code") << int(run_fixture::buyer);
        // The code ends in the customer's number, PKR7 for customer 7, so eight digits make it too
        // long.
        QTest::newRow("a code longer than its column") << 12345678;
    }
    void a_refused_consignee_leaves_none()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, buyer);
        waybill_fixture f;
        // The long-numbered buyer has to exist as a customer, or the failure would not come from
        // the length of the code.
        if (buyer == run_fixture::buyer)
            f.refuse("consignee", "UPDATE", "NEW.code = 'PKR7'");
        else
            f.add_customer(buyer, {{"name", Value("Nagy Zrt.")}});
        test::scripted_messages msgs;
        QCOMPARE(invoicing::szamlazasi_cimzett(f.ca(), buyer), -1);
        QVERIFY(texts(msgs).last().startsWith(QStringLiteral("Nem sikerült a címzett rekordot létrehozni!")));
        QCOMPARE(f.count("SELECT count(*) FROM consignee WHERE customer_id = ?", {Value(buyer)}),
                 buyer == run_fixture::buyer ? 1 : 0);  // Kovács Péter alone
    }

    void two_workstations_make_one_consignee()
    {
        PAKRO_NEED_DATABASE();
        waybill_fixture f;
        test::scripted_messages msgs;
        // Sized before the threads start: each one writes its own element, so no lock is needed as
        // long as the vector is not resized.
        std::vector<int> keys(4, 0);
        std::vector<std::thread> threads;
        for (size_t s = 0; s < keys.size(); ++s)
            threads.emplace_back([&, s, conn = f.db.connect()] {
                workstation ws(*conn);
                keys[s] = invoicing::szamlazasi_cimzett(*ws.ca, run_fixture::buyer);
            });
        // Joined before the first check, because a failed QCOMPARE returns from the test and
        // destroying a joinable std::thread terminates the program.
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(f.consignees(), 1);
        for (int k : keys)
            QCOMPARE(k, keys.front());
        QCOMPARE(texts(msgs), QStringList());
    }

    // With the tick the invoice travels as an internal-post shipment handed over for the chosen day.
    void an_issue_makes_its_waybill()
    {
        PAKRO_NEED_DATABASE();
        waybill_fixture f;
        // The counter stands at 700, so the invoice becomes 701 and its waybill is looked up as
        // tracking number '701'.
        f.conn().execute("UPDATE global_settings SET invoice_id = 700 WHERE zub = 0");
        f.add_shipment(QStringLiteral("W1"));
        test::recording_report_output printed;
        test::scripted_messages msgs;
        szamlazas_rules rules(f.ca());
        rules.open();
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        rules.add_waybill(QStringLiteral("W1"));
        rules.fuvarlevel_letrehozasa = true;
        rules.fuvarlevel_datum = QDate(2024, 3, 5);
        msgs.script(answer::yes);
        QVERIFY(rules.szamla_nyomtatasa());
        QCOMPARE(texts(msgs).last(), QStringLiteral("A fuvarlevél sikeresen létrehozva a számlához."));
        QCOMPARE(msgs.boxes.back().i, icon::information);

        // The checks below go by position, so a column put in the middle of this list shifts the
        // indexes after it.
        const db::result_set r = f.conn().query(
            "SELECT customer_id, shipment_packs, service_id, shipment_type_id, invoice_header_id, consignee_id, "
            "expense_incuring_shipper, expense_incuring_consignee, note, zub, delivery_courier_id, TRIM(depot_group), "
            "prepared_for_delivery, prepared_for_delivery_courier_id, inserted_by, online "
            "FROM pickup WHERE tracking_number = '701'");
        QCOMPARE(r.rows.size(), size_t(1));
        const auto &p = r.rows.front();
        QCOMPARE(p[0].to_int(), 354098);
        QCOMPARE(p[1].to_int(), 1);
        QCOMPARE(p[2].to_int(), 15);
        QCOMPARE(p[3].to_int(), 1);
        QCOMPARE(p[4].to_int(), 701);
        QCOMPARE(p[5].to_int(), rules.consignee_id);
        QCOMPARE(p[6].to_int(), 1);
        QCOMPARE(p[7].to_int(), 0);
        QCOMPARE(p[8].to_text(), QStringLiteral("számla"));
        QCOMPARE(p[9].to_int(), 0);
        QCOMPARE(p[10].to_int(), f.courier);
        QCOMPARE(p[11].to_text(), QStringLiteral("BP1"));
        QCOMPARE(p[12].as_datetime(), core::wall_clock(QDate(2024, 3, 5), QTime(0, 0)));
        QCOMPARE(p[13].to_int(), f.courier);
        QCOMPARE(p[14].to_int(), 1);
        QCOMPARE(p[15].to_int(), 0);
    }

    // A number already a waybill, and a save the server refuses: the invoice stays, no shipment is half made.
    void a_refused_waybill_keeps_the_invoice_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("the number is a waybill already") << true;
        QTest::newRow("the save is refused") << false;
    }
    void a_refused_waybill_keeps_the_invoice()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, taken);
        waybill_fixture f;
        f.add_shipment(QStringLiteral("W1"));
        // The counter starts from 0, so the invoice and its waybill will both be number 1; a
        // shipment holding that number blocks the waybill.
        const int existing = taken ? f.add_shipment(QStringLiteral("1"), {{"receiver", Value()}}) : 0;
        // The waybill is saved with service_id 15, so this refusal hits the waybill and leaves the
        // stamping of W1 alone.
        if (!taken)
            f.refuse("pickup", "UPDATE", "NEW.service_id = 15");
        test::recording_report_output printed;
        test::scripted_messages msgs;
        szamlazas_rules rules(f.ca());
        rules.open();
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        rules.add_waybill(QStringLiteral("W1"));
        rules.fuvarlevel_letrehozasa = true;
        msgs.script(answer::yes);
        QVERIFY(rules.szamla_nyomtatasa());
        QCOMPARE(f.count("SELECT count(*) FROM invoice_header WHERE invoice_header_id = 1"), 1);
        // Here count fetches W1's pickup_id, it does not count rows.
        QCOMPARE(f.pickup_invoice(f.count("SELECT pickup_id FROM pickup WHERE tracking_number = 'W1'")).to_int(), 1);
        QCOMPARE(f.count("SELECT count(*) FROM pickup WHERE tracking_number = '1'"), taken ? 1 : 0);
        // A package without its pickup would mean that the refused shipment was taken back only in
        // part.
        QCOMPARE(f.count("SELECT count(*) FROM package WHERE pickup_id NOT IN (SELECT pickup_id FROM pickup)"), 0);
        const auto &last = msgs.boxes.back();
        QCOMPARE(last.i, icon::warning);
        if (taken) {
            QCOMPARE(last.text, QStringLiteral("A fuvarlevélszám már rögzítve lett!"));
            QCOMPARE(last.title, QString::number(existing));
        } else {
            QVERIFY(last.text.startsWith(QStringLiteral("Nem sikerült a fuvarlevél adatait menteni!")));
        }
        QVERIFY(!texts(msgs).contains(QStringLiteral("A fuvarlevél sikeresen létrehozva a számlához.")));
    }

    void no_consignee_no_waybill()
    {
        PAKRO_NEED_DATABASE();
        waybill_fixture f;
        test::scripted_messages msgs;
        // The waybill gets a number, an existing buyer and a day but no consignee, so the
        // consignee is the one thing that can refuse it.
        invoicing::szamla_fuvarlevel w;
        w.number = QStringLiteral("900");
        w.customer_id = run_fixture::buyer;
        w.datum = QDate(2024, 3, 5);
        QVERIFY(!invoicing::fuvarlevelletrehozasa(f.ca(), w));
        QCOMPARE(texts(msgs), QStringList{QStringLiteral("Nem lehet a fuvarlevelet létrehozni, mert a címzett nem hozható létre!")});
        QCOMPARE(f.count("SELECT count(*) FROM pickup WHERE tracking_number = '900'"), 0);
    }
};

QTEST_MAIN(test_szamla_fuvarlevel)
#include "test_szamla_fuvarlevel.moc"
