/*
 * Tests the rules of an invoicing run: choosing the buyer, collecting shipments into a work list,
 * surcharges, totals and export. Most tests put shipments into a database, open the rules, add
 * waybills one by one or by period, and then read the work list and the public result fields. The
 * table-driven tests share one database and therefore use fresh waybill numbers, while tests that
 * depend on the whole set of shipments build their own. Messages are recorded, and answered where
 * a question is asked, so each refusal or warning can be checked by its text. The expected amounts
 * are exact decimals, so a change in rounding or in the order of calculation shows up.
 */
#include "platform/spreadsheet.h"
#include "szamlazas_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

using namespace invoice_test;
using invoicing::szamlazas_rules;
namespace ml = invoicing::munkalista;
using icon = platform::messages::icon;

// The data tables carry their values in a QVariant, and this makes Decimal usable as a column type
// there. The macro has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(Decimal)

namespace {

// Value cells of a work-list row as the tests compare them: texts without their padding.
QString shown(const Value &v)
{
    if (v.is_null())
        return QStringLiteral("NULL");
    if (v.type() == Value::kind::decimal)
        return v.as_decimal().to_string();
    if (v.type() == Value::kind::boolean)
        return v.as_bool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.to_text().trimmed();
}

} // namespace

class test_szamlazas : public QObject {
    Q_OBJECT

    shared_run shared_;
    // Hands out the one fixture the table-driven tests have in common; cleanupTestCase releases it
    // after the last test.
    run_fixture &shared() { return shared_.get(); }
    // Gives a waybill number for the shared database, so that a data row does not run into a
    // shipment left there by an earlier one.
    QString fresh(const char *prefix) { return shared_.fresh(prefix); }

private Q_SLOTS:
    void cleanupTestCase() { shared_.reset(); }

    void only_central_users_open_the_run_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("opens");
        QTest::newRow("depot user") << 1 << false;
        QTest::newRow("central user") << 2 << true;
        QTest::newRow("developer") << 99 << true;
    }
    // Needs no database. Refusal must bring exactly one warning, and access must bring no message
    // at all.
    void only_central_users_open_the_run()
    {
        QFETCH(int, level);
        QFETCH(bool, opens);
        test::scripted_messages msgs;
        services::globals().alk_jog = level;
        QCOMPARE(szamlazas_rules::may_open(), opens);
        // Put back before the messages are checked, so that a failure among those checks does not
        // leave this level in the globals.
        services::globals().alk_jog = 0;
        if (opens) {
            QVERIFY(msgs.boxes.empty());
        } else {
            QCOMPARE(msgs.boxes.size(), size_t(1));
            QCOMPARE(msgs.boxes[0].i, icon::warning);
            QCOMPARE(msgs.boxes[0].title, QString());
            QCOMPARE(msgs.boxes[0].text, QStringLiteral("Ehhez nincs jogosultsága!"));
        }
    }

    // The clock stands on Monday 2024-03-04.
    void the_buyer_sets_the_terms_data()
    {
        QTest::addColumn<Value>("payment_type");
        QTest::addColumn<Value>("latency");
        QTest::addColumn<Value>("tariff");
        QTest::addColumn<QDate>("deadline");
        QTest::addColumn<int>("haladek");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("promotional");
        QTest::newRow("transfer without a latency: 8 days") << Value(2) << Value() << Value() << QDate(2024, 3, 12) << 1
                                                            << QString::fromUtf8("Egyedi tarifás ügyfél") << false;
        // 4 March plus 30 days is 3 April 2024, a Wednesday, so the date needs no moving.
        QTest::newRow("transfer, code 3: 30 days") << Value(2) << Value(3) << Value(1) << QDate(2024, 4, 3) << 3
                                                   << QString::fromUtf8("Alap tarifás ügyfél") << false;
        // 4 March plus 90 days is 2 June 2024, a Sunday; the expected deadline is the Monday after
        // it.
        QTest::newRow("no payment type is a transfer; 90 days end on a Saturday")
            << Value() << Value(6) << Value(3) << QDate(2024, 6, 3) << 6 << QString::fromUtf8("Akciós tarifás ügyfél") << true;
        // Cash overrides the buyer's latency code 3: the deadline is today and haladek is 0.
        QTest::newRow("cash: today") << Value(1) << Value(3) << Value(2) << QDate(2024, 3, 4) << 0
                                     << QString::fromUtf8("Egyedi tarifás ügyfél") << false;
    }
    void the_buyer_sets_the_terms()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(Value, payment_type);
        QFETCH(Value, latency);
        QFETCH(Value, tariff);
        QFETCH(QDate, deadline);
        QFETCH(int, haladek);
        QFETCH(QString, caption);
        QFETCH(bool, promotional);
        run_fixture &f = shared();
        test::scripted_messages msgs;
        // The buyer's row is shared by all the data rows, so each of them sets every column the
        // checks depend on. Otherwise it would see the terms of the row before.
        f.conn().execute(QStringLiteral("UPDATE customer SET payment_type = ?, payment_latency_days = ?, tariff_id = ?, "
                                        "invoice_name = ?, invoice_postal_code = 1052, invoice_city = 'Budapest', "
                                        "invoice_street = ?, postal_name = ?, zub = 1 WHERE customer_id = 7"),
                         {payment_type, latency, tariff, Value(QString::fromUtf8("Hétpróba Számla Kft.")),
                          Value(QString::fromUtf8("Váci utca 2.")), Value(QString::fromUtf8("Hétpróba Posta"))});
        szamlazas_rules rules(f.ca());
        rules.open();
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        QVERIFY(rules.customerstored);
        QCOMPARE(rules.customerid, run_fixture::buyer);
        QCOMPARE(rules.fizhatido, deadline);
        // The date of fulfilment is expected to be the same as the payment deadline.
        QCOMPARE(rules.teljesites, deadline);
        QCOMPARE(rules.haladek, haladek);
        QCOMPARE(rules.kp, payment_type == Value(1));
        QCOMPARE(rules.tarifa_felirat, caption);
        QCOMPARE(rules.akcios, promotional);
        QVERIFY(rules.zub);
        QVERIFY(!rules.azonnali);
        // Two different names are stored on purpose: the postal name goes to the buyer's data, the
        // invoice name and address to the status line.
        QCOMPARE(rules.vevo.nev, QString::fromUtf8("Hétpróba Posta"));
        QCOMPARE(rules.statusz, QString::fromUtf8("Hétpróba Számla Kft., 1052 Budapest, Váci utca 2."));
        // The lookup must close its work area again before it returns.
        QVERIFY(!f.ca().session().used(QStringLiteral("cCustomer")));
        QVERIFY(msgs.boxes.empty());

        // A failed lookup must also clear the mark of the buyer taken before, or the run would go
        // on as if one were chosen.
        QVERIFY(!rules.take_buyer(999));
        QVERIFY(!rules.customerstored);
        QCOMPARE(msgs.boxes.size(), size_t(1));
    }

    // Goes through the answers of add_waybill in turn: accepted, duplicate, unknown, blank, and
    // accepted with a warning. The messages are cleared between the groups, so each count belongs
    // to the group before it.
    void the_add_step_takes_each_number_once()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        // W100 has nothing wrong with it. W200 has no fee, W300 is already invoiced, W400 has no
        // receiver and a fee of 1, and W500 is deleted.
        f.add_shipment("W100", {{"receiver_date", Value(at(3, 1))}});
        f.add_shipment("W200", {{"transportation_cost", Value()}, {"receiver_date", Value(at(2, 27))}});
        f.add_shipment("W300", {{"invoice_header_id", Value(55)}, {"receiver_date", Value(at(3, 2))}});
        f.add_shipment("W400", {{"receiver", Value(QString())}, {"transportation_cost", money("1")}});
        f.add_shipment("W500", {{"deleted_record", Value(true)}});
        szamlazas_rules rules(f.ca());
        rules.open();

        // Blanks around the number and the part from the underscore on are dropped, so " W100_3 "
        // finds W100.
        QVERIFY(rules.add_waybill(QStringLiteral(" W100_3 ")));
        QCOMPARE(numbers(rules.munkalista()), QStringList({"W100"}));
        QVERIFY(msgs.boxes.empty());
        QCOMPARE(rules.lblTeljesites, QString::fromUtf8("Teljesítés időszaka: 2024.03.01 - 2024.03.01"));

        // A blank separates the suffix just as the underscore does, so this is W100 again. The
        // duplicate is recognised by the cleaned number, and the list keeps its one row.
        rules.add_waybill(QStringLiteral("W100 2"));
        QCOMPARE(texts(msgs), QStringList({QString::fromUtf8("Ezt a fuvarlevélszámot már felvetted!")}));
        QCOMPARE(rules.munkalista()->count(), 1);

        // A deleted shipment gets the same answer as a number that does not exist.
        for (const char *unknown : {"NINCS1", "W500"}) {
            msgs.clear();
            QVERIFY(!rules.add_waybill(QString::fromLatin1(unknown)));
            QCOMPARE(msgs.boxes.size(), size_t(1));
            QCOMPARE(msgs.boxes[0].i, icon::warning);
            QCOMPARE(msgs.boxes[0].title, QString());
            QCOMPARE(msgs.boxes[0].text, QString::fromUtf8("Ismeretlen fuvarlevélszám!"));
        }
        QCOMPARE(rules.munkalista()->count(), 1);
        QVERIFY(!rules.add_waybill(QStringLiteral("   ")));

        // Warnings only: each of these is listed all the same.
        msgs.clear();
        rules.add_waybill(QStringLiteral("W200"));
        rules.add_waybill(QStringLiteral("W300"));
        QCOMPARE(msgs.boxes.size(), size_t(2));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("W200"));
        QCOMPARE(msgs.boxes[0].text, QString::fromUtf8("A fuvarlevélszámhoz tartozó fuvardíj nincs rögzítve vagy 0!"));
        QCOMPARE(msgs.boxes[1].title, QStringLiteral("FIGYELEM"));
        QCOMPARE(msgs.boxes[1].text, QString::fromUtf8("A fuvarlevélhez már készült számla az alábbi sorszámmal: 55"));
        // The period runs from the earliest to the latest receiver date in the list, not from the
        // first to the last row added: W200 came second but moves the start back to 27 February.
        QCOMPARE(rules.lblTeljesites, QString::fromUtf8("Teljesítés időszaka: 2024.02.27 - 2024.03.02"));
        msgs.clear();
        // A fee of 1 draws the same warning as a missing one. Both warnings appear for this row,
        // the fee first and then the missing receiver.
        rules.add_waybill(QStringLiteral("W400"));
        QCOMPARE(texts(msgs), QStringList({QString::fromUtf8("A fuvarlevélszámhoz tartozó fuvardíj nincs rögzítve vagy 0!"),
                                           QString::fromUtf8("Még nincs visszaírva!")}));
        QCOMPARE(msgs.boxes[1].title, QStringLiteral("FIGYELEM"));

        // Newest first, numbered in the order added.
        core::Cursor *list = rules.munkalista();
        QCOMPARE(numbers(list), QStringList({"W400", "W300", "W200", "W100"}));
        QCOMPARE(cell(list, row_of(list, "W400"), "sorszam"), Value(4));
        // The missing fee is stored as 0 and not as null, so the row can take part in the sums.
        QCOMPARE(cell(list, row_of(list, "W200"), "fuvardij"), Value(dec("0")));
        QCOMPARE(rules.tetel, 4);
        // The shipment lookup must leave no work area open.
        QVERIFY(!f.ca().session().used(QStringLiteral("cpickups")));
    }

    // Row contents of one shipment; `shipment` changes its columns, keys with
    // "consignee." or "shipper." give it an address-book row of its own.
    void a_row_follows_its_shipment_data()
    {
        QTest::addColumn<QVariantMap>("shipment");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Wraps a Value so that it fits into the variant map. A null Value remains a value in the
        // map, which is how a row asks for a null column.
        auto v = [](const Value &x) { return QVariant::fromValue(x); };
        // The measured 4.25 wins over the declared 3.0 and is rounded to 4.3.
        QTest::newRow("measured weight, rounded to one decimal")
            << QVariantMap{{"shipment_weight", v(money("3.0"))}, {"shipment_weight_measured", v(money("4.25"))}} << "weight" << "4.3";
        // A measured weight of 0 counts as not measured, so the declared one is used.
        QTest::newRow("a measured 0 gives the declared weight")
            << QVariantMap{{"shipment_weight", v(money("3.0"))}, {"shipment_weight_measured", v(money("0"))}} << "weight" << "3.0";
        QTest::newRow("no weight at all") << QVariantMap{{"shipment_weight", v(Value())}} << "weight" << "0.0";
        QTest::newRow("no packs") << QVariantMap{{"shipment_packs", v(Value())}} << "packs" << "0";
        QTest::newRow("no service") << QVariantMap{{"service_id", v(Value())}} << "service_type" << "";
        QTest::newRow("no shipment type") << QVariantMap{{"shipment_type_id", v(Value())}} << "shipment_type_id" << "0";
        QTest::newRow("descriptions") << QVariantMap{} << "shipment_type" << "Csomag";
        QTest::newRow("the customer's pickup postal code") << QVariantMap{} << "felvetel_irsz" << "1111";
        QTest::newRow("the shipper's pickup postal code") << QVariantMap{{"shipper.postal_code", v(Value(6720))}} << "felvetel_irsz" << "6720";
        QTest::newRow("no pickup postal code") << QVariantMap{{"shipper.postal_code", v(Value())}} << "felvetel_irsz" << "0";
        QTest::newRow("no consignee postal code: 8200")
            << QVariantMap{{"consignee.postal_code", v(Value())}} << "cimzett_irsz" << "8200";
        QTest::newRow("the address leaves out a missing part")
            << QVariantMap{{"consignee.postal_code", v(Value())}} << "cim" << "Szeged, Kárász utca 5.";
        QTest::newRow("the address in full") << QVariantMap{} << "cim" << "1111, Budapest, Fő utca 1.";
        QTest::newRow("the customer pays") << QVariantMap{} << "expense_id" << "7";
        // The order for the payer is the partner on the shipment, then the customer's paying
        // parent, then the customer itself. A partner of 0 is treated like none.
        QTest::newRow("a partner pays") << QVariantMap{{"expense_incuring_partner_id", v(Value(42))}} << "expense_id" << "42";
        QTest::newRow("a partner 0 is no partner") << QVariantMap{{"expense_incuring_partner_id", v(Value(0))}} << "expense_id" << "7";
        QTest::newRow("the paying parent") << QVariantMap{{"customer_id", v(Value(8))}} << "expense_id" << "9";
        // 1234.56 * 0.27 = 333.3312, which is rounded to 333.33; the gross in the next row is
        // 1234.56 + 333.33 = 1567.89.
        QTest::newRow("VAT at 27 %, rounded") << QVariantMap{{"transportation_cost", v(money("1234.56"))}} << "afa" << "333.33";
        QTest::newRow("gross") << QVariantMap{{"transportation_cost", v(money("1234.56"))}} << "brutto" << "1567.89";
        QTest::newRow("service text")
            << QVariantMap{{"delivery_sms_notification", v(Value(true))}, {"delivery_document_handling", v(Value(true))}}
            << "delivery_options" << "DOK SMS";
        // A missing delivery flag stays null in the work list, while a missing fixed fee is turned
        // into false.
        QTest::newRow("a flag keeps its NULL") << QVariantMap{} << "delivery_fragile" << "NULL";
        QTest::newRow("a missing fixed fee is false") << QVariantMap{} << "fixed_cost" << "false";
        // A missing receiver date becomes the fixed date 1900-01-01, so the column is never null
        // for such a row.
        QTest::newRow("no receiver date") << QVariantMap{{"receiver_date", v(Value())}} << "receiver_date" << "1900-01-01 00:00:00";
    }
    // Splits the map into plain shipment columns and address columns, creates the address rows
    // first and lets the shipment refer to them. The work list then holds one row, of which a
    // single field is compared.
    void a_row_follows_its_shipment()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QVariantMap, shipment);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        run_fixture &f = shared();
        test::scripted_messages msgs;
        columns changes;
        std::vector<QByteArray> names;
        // The changes are built from pointers into these byte arrays, so the arrays stay alive
        // until the shipment is added. The reserve keeps the vector from moving its elements while
        // it grows.
        names.reserve(static_cast<size_t>(shipment.size()));
        columns consignee{{"customer_id", Value(7)}, {"name", Value("Szegedi Anna")}, {"city", Value("Szeged")},
                          {"street", Value(QString::fromUtf8("Kárász utca 5."))}};
        // Separate flags are needed, because a null postal code is itself a case and could not be
        // told from a code that was not given.
        bool own_consignee = false, own_shipper = false;
        Value shipper_postal;
        for (auto i = shipment.cbegin(); i != shipment.cend(); ++i) {
            const Value value = i.value().value<Value>();
            if (i.key() == QLatin1String("consignee.postal_code")) {
                consignee.emplace_back("postal_code", value);
                own_consignee = true;
            } else if (i.key() == QLatin1String("shipper.postal_code")) {
                shipper_postal = value;
                own_shipper = true;
            } else {
                names.push_back(i.key().toLatin1());
                changes.emplace_back(names.back().constData(), value);
            }
        }
        // An address row is inserted only when the case asks for one; otherwise the shipment keeps
        // the fixture's default address.
        if (own_consignee)
            changes.emplace_back("consignee_id", f.insert("consignee", consignee, "consignee_id"));
        if (own_shipper)
            changes.emplace_back("shipper_id", f.insert("shipper", {{"customer_id", Value(7)}, {"name", Value("Feladó")},
                                                                    {"postal_code", shipper_postal}},
                                                        "shipper_id"));
        const QString number = fresh("R");
        f.add_shipment(number, changes);
        szamlazas_rules rules(f.ca());
        rules.open();
        QVERIFY(rules.add_waybill(number));
        core::Cursor *list = rules.munkalista();
        QCOMPARE(list->count(), 1);
        QCOMPARE(shown(cell(list, row_of(list, number), field.toLatin1().constData())), expected);
    }

    // K2 differs from K1 in capitals, blanks and time of day and must get the same key. K3 differs
    // in the house number, K4 in the day and K5 in the service, and each of these must give
    // another key.
    void one_consignment_has_one_key()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        const int spaced = f.add_consignee(7, " Kovács Péter ", Value(1111), " Budapest", QString::fromUtf8("Fő utca 1. "));
        const int lower = f.add_consignee(7, "kovács péter", Value(1111), "Budapest", QString::fromUtf8("Fő utca 1."));
        const int elsewhere = f.add_consignee(7, "Kovács Péter", Value(1111), "Budapest", QString::fromUtf8("Fő utca 3."));
        f.add_shipment("K1", {{"consignee_id", Value(spaced)}, {"receiver_date", Value(at(3, 1, 9))}});
        f.add_shipment("K2", {{"consignee_id", Value(lower)}, {"receiver_date", Value(at(3, 1, 17, 30))}});
        f.add_shipment("K3", {{"consignee_id", Value(elsewhere)}});
        f.add_shipment("K4", {{"consignee_id", Value(lower)}, {"receiver_date", Value(at(3, 2))}});
        f.add_shipment("K5", {{"consignee_id", Value(lower)}, {"service_id", Value(4)}});
        szamlazas_rules rules(f.ca());
        rules.open();
        for (const char *n : {"K1", "K2", "K3", "K4", "K5"})
            rules.add_waybill(QString::fromLatin1(n));
        core::Cursor *list = rules.munkalista();
        // The key is trimmed before it is compared, since text columns of the work list are
        // padded.
        auto key = [&](const char *n) { return cell(list, row_of(list, n), "indexkulcs").to_text().trimmed(); };
        // Name and address are lower-cased, stripped of outer blanks and joined without a
        // separator between the two. The digest is taken over the UTF-8 bytes, so accented letters
        // depend on that encoding.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QString::fromUtf8("kovács péter1111, budapest, fő utca 1.").toUtf8(), QCryptographicHash::Md5).toHex());
        // 8 digits of the receiver date, two two-digit parts, a seven-digit part and the 32
        // hexadecimal digits of the digest make 51 characters. The time of day is not in it.
        QCOMPARE(key("K1"), QStringLiteral("20240301") + QStringLiteral("03") + QStringLiteral("02") + QStringLiteral("0000007") + digest);
        QCOMPARE(key("K2"), key("K1"));
        QVERIFY(key("K3") != key("K1"));
        QVERIFY(key("K4") != key("K1"));
        QVERIFY(key("K5") != key("K1"));
    }

    // The period is 1 to 4 March. P1, P3, P7 and P9 belong to the buyer: P3 has another customer
    // but the buyer pays, P7 is half a minute before the last midnight, and a partner of 0 in P9
    // means none. P2 and P10 are paid by others, P4 has no receiver, P5 is already invoiced and P6
    // is one second early.
    void the_period_query_takes_the_buyers_written_back_shipments()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        f.add_shipment("P1");
        f.add_shipment("P2", {{"expense_incuring_partner_id", Value(run_fixture::partner)}});
        f.add_shipment("P3", {{"customer_id", Value(run_fixture::partner)}, {"expense_incuring_partner_id", Value(7)}});
        f.add_shipment("P4", {{"receiver", Value()}});
        f.add_shipment("P5", {{"invoice_header_id", Value(77)}});
        f.add_shipment("P6", {{"receiver_date", Value(at(2, 29, 23, 59, 59))}});
        f.add_shipment("P7", {{"receiver_date", Value(at(3, 4, 23, 59, 30))}});
        f.add_shipment("P8", {{"deleted_record", Value(true)}});
        f.add_shipment("P9", {{"expense_incuring_partner_id", Value(0)}});
        f.add_shipment("P10", {{"customer_id", Value(8)}});
        f.add_shipment("HAND", {{"receiver_date", Value(at(2, 1))}});

        szamlazas_rules rules(f.ca());
        rules.open();
        rules.query_period();
        // The list is not even created when no buyer has been taken.
        QVERIFY2(!rules.munkalista(), "without a buyer nothing happens");
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        QCOMPARE(rules.visszairas_tol, QDate(2024, 3, 1));
        QCOMPARE(rules.visszairas_ig, QDate(2024, 3, 4));
        // Added by hand and dated outside the period; it must be gone afterwards, because the
        // query replaces the list instead of adding to it.
        rules.add_waybill(QStringLiteral("HAND"));
        // Both flags are set to the opposite of what is expected, so the checks below prove that
        // the query itself resets them.
        rules.konszolidalas_enabled = false;
        rules.konszolidalhato = true;

        rules.query_period();
        QCOMPARE(numbers(rules.munkalista()), QStringList({"P9", "P7", "P3", "P1"}));
        // The one message fits P8: as W500 shows, the add step answers a deleted shipment as an
        // unknown number.
        QCOMPARE(texts(msgs), QStringList({QString::fromUtf8("Ismeretlen fuvarlevélszám!")}));
        QVERIFY(rules.konszolidalas_enabled);
        QVERIFY(!rules.konszolidalhato);
        QCOMPARE(rules.tetel, 4);
        QVERIFY(!f.ca().session().used(QStringLiteral("cpickups")));

        // The partner's list holds what it pays for, whoever the customer is.
        QVERIFY(rules.take_buyer(run_fixture::partner));
        rules.query_period();
        core::Cursor *list = rules.munkalista();
        QCOMPARE(numbers(list), QStringList({"P2"}));
        QCOMPARE(cell(list, row_of(list, "P2"), "customer_id"), Value(dec("7")));
        QCOMPARE(cell(list, row_of(list, "P2"), "expense_id"), Value(dec("42")));
    }

    void two_workstations_list_the_same_rows()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        // T1 and T4 share a date, and so do T2 and T5. The receiver date alone therefore does not
        // settle the order, and both workstations must still arrive at the same one.
        for (int i = 1; i <= 5; ++i)
            f.add_shipment(QStringLiteral("T%1").arg(i), {{"receiver_date", Value(at(3, i % 3 + 1))}});
        // Connection, workstation and rules are declared in this order because each refers to the
        // one before it and has to be destroyed first.
        std::unique_ptr<db::Connection> other_connection = f.db.connect();
        workstation other(*other_connection);
        szamlazas_rules here(f.ca()), there(*other.ca);
        for (szamlazas_rules *r : {&here, &there}) {
            r->open();
            QVERIFY(r->take_buyer(run_fixture::buyer));
            r->query_period();
        }
        QCOMPARE(numbers(there.munkalista()), numbers(here.munkalista()));
        QCOMPARE(numbers(here.munkalista()).size(), 5);
        QCOMPARE(there.netto, here.netto);
    }

    // Removed and surcharge rows count: the running number has three digits.
    // A query of more shipments than fit says so once and stops adding.
    void the_work_list_holds_at_most_999_rows()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        // One transaction around the 1003 inserts avoids a commit for each shipment.
        db::in_transaction(f.conn(), [&] {
            for (int i = 1; i <= 1003; ++i)
                f.add_shipment(QStringLiteral("L%1").arg(i, 4, 10, QChar(u'0')));
        });
        szamlazas_rules rules(f.ca());
        rules.open();
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        rules.query_period();
        core::Cursor *list = rules.munkalista();
        QCOMPARE(list->count(), 999);
        // Four shipments do not fit, L1000 to L1003, and L0999 is the last one in. The numbers are
        // padded to four digits, so sorting them as text gives the same order as counting.
        for (const char *beyond : {"L1000", "L1001", "L1003"})
            QCOMPARE(row_of(list, beyond), -1);
        QVERIFY(row_of(list, "L0999") >= 0);
        // One box for all four: the message names the first that was left out and says that those
        // after it were not added either.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].i, icon::warning);
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A munkalista megtelt: legfeljebb 999 sort tarthat, az eltávolított és a "
                                                    "felársorokat is beleértve. A(z) L1000 fuvarlevél nem került fel, és az "
                                                    "utána következők sem."));

        msgs.clear();
        // Removing a row lowers the visible count to 998 but does not free its place, so the next
        // waybill is still refused. The message for a single waybill lacks the part about the
        // following ones.
        rules.remove_row(row_of(list, "L0500"));
        rules.add_waybill(QStringLiteral("L1000"));
        QCOMPARE(list->count(), 998);
        QCOMPARE(row_of(list, "L1000"), -1);
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A munkalista megtelt: legfeljebb 999 sort tarthat, az eltávolított és a "
                                                    "felársorokat is beleértve. A(z) L1000 fuvarlevél nem került fel."));
    }

    // The rate column holds a code: 1 is 18 %, 2 is 25 %, 3 is 27 % and 4 is 0 %. The first three
    // each have a VAT category of their own. An empty row list means that the surcharge row must
    // not exist, and an empty box list means that the text box is not compared.
    void totals_with_surcharges_and_vat_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QStringList>("fees");
        QTest::addColumn<Decimal>("fuel");
        QTest::addColumn<Decimal>("discount");
        QTest::addColumn<QStringList>("fuel_row");
        QTest::addColumn<QStringList>("discount_row");
        QTest::addColumn<QStringList>("totals");      // net, VAT, gross
        QTest::addColumn<QStringList>("categories");  // afa1, afa2, afa3
        QTest::addColumn<QStringList>("box");
        // Fees 24000, fuel 12.5 % of that = 3000, discount 2.5 % of 27000 = 675. The discount thus
        // applies to the fees with the fuel surcharge already added. Net is 27000 - 675 = 26325,
        // and VAT is 27 % of it, 7107.75.
        QTest::newRow("27 %, fuel 12.5 %, discount 2.5 %")
            << 3 << QStringList{"20000", "4000"} << dec("12.5") << dec("2.5") << QStringList{"3000.00", "810.00", "3810.00"}
            << QStringList{"-675.00", "-182.25", "-857.25"} << QStringList{"26325", "7107.75", "33432.75"}
            << QStringList{"0", "0", "7107.75"}
            << QStringList{QString::fromUtf8(" Tétel: 2"), QString::fromUtf8(" Nettó:      26.325,00"),
                           QString::fromUtf8("   ÁFA:       7.107,75"), QString::fromUtf8("Bruttó:      33.432,75")};
        // 15000 + 1500 = 16500, and 5 % of that is 825, which leaves 15675. Taken from the fees
        // alone the discount would be 750, so this row also fixes the order of the two steps.
        QTest::newRow("27 %, fuel 10 %, discount 5 %")
            << 3 << QStringList{"10000", "5000"} << dec("10") << dec("5") << QStringList{"1500.00", "405.00", "1905.00"}
            << QStringList{"-825.00", "-222.75", "-1047.75"} << QStringList{"15675", "4232.25", "19907.25"}
            << QStringList{"0", "0", "4232.25"} << QStringList{};
        QTest::newRow("18 %: everything in the first category")
            << 1 << QStringList{"10000"} << dec("0") << dec("0") << QStringList{} << QStringList{}
            << QStringList{"10000", "1800", "11800"} << QStringList{"1800", "0", "0"} << QStringList{};
        // The fuel row exists although its VAT is 0, since its existence depends on the percentage
        // and not on the rate.
        QTest::newRow("0 %: no VAT and no category")
            << 4 << QStringList{"10000"} << dec("10") << dec("0") << QStringList{"1000.00", "0.00", "1000.00"} << QStringList{}
            << QStringList{"11000", "0", "11000"} << QStringList{"0", "0", "0"}
            << QStringList{QString::fromUtf8(" Tétel: 1"), QString::fromUtf8(" Nettó:      11.000,00"),
                           QString::fromUtf8("   ÁFA:           0,00"), QString::fromUtf8("Bruttó:      11.000,00")};
        // 2.5 % of 3333.33 is 83.33325, stored as -83.33. VAT is rounded for each row and then
        // added up: 833.33 - 20.83 = 812.50.
        QTest::newRow("25 %, a discount of a fraction of a forint")
            << 2 << QStringList{"3333.33"} << dec("0") << dec("2.5") << QStringList{} << QStringList{"-83.33", "-20.83", "-104.16"}
            << QStringList{"3250", "812.50", "4062.50"} << QStringList{"0", "812.50", "0"} << QStringList{};
    }
    void totals_with_surcharges_and_vat()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, rate);
        QFETCH(QStringList, fees);
        QFETCH(Decimal, fuel);
        QFETCH(Decimal, discount);
        QFETCH(QStringList, fuel_row);
        QFETCH(QStringList, discount_row);
        QFETCH(QStringList, totals);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, box);
        run_fixture &f = shared();
        test::scripted_messages msgs;
        QStringList added;
        for (const QString &fee : fees) {
            // Fresh numbers for each fee; they are remembered so that exactly these are added to
            // the list below.
            added << fresh("S");
            f.add_shipment(added.back(), {{"transportation_cost", money(fee.toLatin1().constData())}});
        }
        szamlazas_rules rules(f.ca());
        rules.open();
        // Rate and percentages are set before the waybills are added, so the listed rows get their
        // VAT at this rate. A later change of the rate would not reach them.
        rules.set_afa_kulcs(rate);
        rules.set_uzemanyagfelar(fuel);
        rules.set_engedmeny(discount);
        for (const QString &number : added)
            rules.add_waybill(number);
        rules.recompute();

        core::Cursor *list = rules.munkalista();
        const ml::fields &fl = ml::field();
        // The same check runs for the fuel row and the discount row: each is found by its flag
        // column, and -1 means that there is none.
        for (auto [flag_column, expected] : {std::pair{fl.uzemanyagsor, fuel_row}, std::pair{fl.kedvezmenysor, discount_row}}) {
            int found = -1;
            for (int recno : list->visible_rows())
                if (ml::flag(*list, recno, flag_column))
                    found = recno;
            if (expected.isEmpty()) {
                QCOMPARE(found, -1);
                continue;
            }
            QVERIFY(found >= 0);
            QCOMPARE((QStringList{shown(list->value(found, fl.fuvardij)), shown(list->value(found, fl.afa)),
                                  shown(list->value(found, fl.brutto))}),
                     expected);
            // Surcharge rows carry 0 in this column, unlike a quantity that would add to a sum.
            QCOMPARE(list->value(found, fl.n), Value(dec("0")));
        }
        QCOMPARE(rules.netto, dec(totals[0].toLatin1().constData()));
        QCOMPARE(rules.afa, dec(totals[1].toLatin1().constData()));
        QCOMPARE(rules.brutto, dec(totals[2].toLatin1().constData()));
        QCOMPARE(rules.afa1, dec(categories[0].toLatin1().constData()));
        QCOMPARE(rules.afa2, dec(categories[1].toLatin1().constData()));
        QCOMPARE(rules.afa3, dec(categories[2].toLatin1().constData()));
        // The item count is that of the waybills; fuel and discount rows are left out of it.
        QCOMPARE(rules.tetel, static_cast<int>(fees.size()));
        if (!box.isEmpty())
            QCOMPARE(rules.txtSzamla.split(u'\r'), box);
        QVERIFY(msgs.boxes.empty());
    }

    // The surcharge rows exist exactly while their percentage is above 0; a
    // rate chosen later leaves the listed waybills' VAT as it was.
    void surcharge_rows_follow_the_percentages()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        f.add_shipment("U1", {{"transportation_cost", money("10000")}, {"receiver_date", Value(at(3, 2))}});
        f.add_shipment("U2", {{"transportation_cost", money("2000")}, {"receiver_date", Value(at(2, 28))}});
        szamlazas_rules rules(f.ca());
        rules.open();
        rules.set_engedmeny(dec("2.5"));
        rules.set_uzemanyagfelar(dec("10"));
        // Setting percentages does not create a list; the surcharge rows wait for the first
        // waybill.
        QVERIFY(!rules.munkalista());
        rules.add_waybill(QStringLiteral("U1"));
        core::Cursor *list = rules.munkalista();
        // One waybill brings both surcharge rows with it: 1 + 2 = 3. The waybill is still listed
        // first.
        QCOMPARE(list->count(), 3);
        QCOMPARE(numbers(list).front(), QStringLiteral("U1"));
        rules.add_waybill(QStringLiteral("U2"));
        // U1 took number 1 and the surcharge rows 2 and 3, so the second waybill gets 4. The
        // numbers run over all rows, not just over the waybills.
        QCOMPARE(cell(list, row_of(list, "U2"), "sorszam"), Value(dec("4")));
        QCOMPARE(rules.lblTeljesites, QString::fromUtf8("Teljesítés időszaka: 2024.02.28 - 2024.03.02"));
        // The surcharge rows carry the earliest receiver date of the list. They were made when U1
        // of 2 March was the sole waybill, so U2 must have moved them back to 28 February.
        for (int recno : list->visible_rows())
            if (ml::is_surcharge(*list, recno))
                QCOMPARE(list->value(recno, ml::field().receiver_date), Value(at(2, 28)));

        // The fuel row disappears at once, without a call to recompute: U1, U2 and the discount
        // remain. Net is 12000 less 2.5 %, which is 12000 - 300 = 11700.
        rules.set_uzemanyagfelar(dec("0"));
        QCOMPARE(list->count(), 3);
        QCOMPARE(rules.netto, dec("11700"));

        rules.set_afa_kulcs(1);
        rules.recompute();
        // U1 keeps the 27 % it was added with, 2700, although the rate is now 18 %.
        QCOMPARE(cell(list, row_of(list, "U1"), "afa"), Value(dec("2700")));
        // The waybills keep 2700 + 540 = 3240, while the discount row is worked out again at the
        // new rate: 18 % of 300 is 54. The whole sum then goes to the category of the rate now
        // chosen, and the old category is emptied.
        QCOMPARE(rules.afa, dec("3240") - dec("54"));
        QCOMPARE(rules.afa1, rules.afa);
        QCOMPARE(rules.afa3, dec("0"));

        // With the discount at 0 its row is gone, so the loop below meets waybills alone.
        rules.set_engedmeny(dec("0"));
        for (int recno : list->visible_rows())
            rules.remove_row(recno);
        // An emptied list must give a summary of zeros and not leave the last totals standing.
        QCOMPARE(rules.txtSzamla.split(u'\r'),
                 (QStringList{QString::fromUtf8(" Tétel: 0"), QString::fromUtf8(" Nettó:           0,00"),
                              QString::fromUtf8("   ÁFA:           0,00"), QString::fromUtf8("Bruttó:           0,00")}));
        QVERIFY(msgs.boxes.empty());
    }

    // The shipment itself costs 2000 with 540 VAT, so a refused line shows exactly these amounts,
    // and an accepted one adds price times quantity.
    void the_extra_cost_line_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<Decimal>("net");
        QTest::addColumn<Decimal>("vat");
        // 2500 * 2 = 5000, with the fee 7000; 27 % of it is 1890.
        QTest::newRow("a line") << "2500" << "2" << false << dec("7000") << dec("1890");
        // 1000.50 * -1.5 = -1500.75, so the net is 2000 - 1500.75 = 499.25. The line's VAT of
        // -405.2025 is rounded to -405.20, which leaves 134.80.
        QTest::newRow("decimal comma, negative quantity") << "1000,50" << "-1,5" << false << dec("499.25") << dec("134.80");
        QTest::newRow("empty price") << "" << "2" << true << dec("2000") << dec("540");
        QTest::newRow("not a number") << "sok" << "1" << true << dec("2000") << dec("540");
        // A price with eight digits before the decimal sign is too long for the field and is
        // refused like a text that is no number.
        QTest::newRow("eight integer digits") << "12345678" << "1" << true << dec("2000") << dec("540");
    }
    void the_extra_cost_line()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(bool, refused);
        QFETCH(Decimal, net);
        QFETCH(Decimal, vat);
        run_fixture &f = shared();
        test::scripted_messages msgs;
        const QString number = fresh("X");
        f.add_shipment(number);
        szamlazas_rules rules(f.ca());
        rules.open();
        rules.add_waybill(number);
        // The fields are the texts as typed, price and quantity last. They are filled in before
        // the line is switched on, because that is when they are checked.
        rules.mezok = {QStringLiteral("Raktározás"), QStringLiteral("6312"), QStringLiteral("db"), price, quantity};
        rules.set_extra_koltsegsor(true);
        QCOMPARE(rules.netto, net);
        QCOMPARE(rules.afa, vat);
        QCOMPARE(rules.brutto, net + vat);
        // The extra line is part of the sums but not of the item count.
        QCOMPARE(rules.tetel, 1);
        if (refused) {
            QCOMPARE(texts(msgs), QStringList({QString::fromUtf8("Az extra költségsor adataiban hiba van!")}));
            QCOMPARE(msgs.boxes[0].title, QString());
        } else {
            QVERIFY(msgs.boxes.empty());
        }
        msgs.clear();
        // Switching the line off must bring back the fee alone, and it must not complain about the
        // fields, even where they are still wrong.
        rules.set_extra_koltsegsor(false);
        QCOMPARE(rules.netto, dec("2000"));
        QVERIFY(msgs.boxes.empty());
    }

    // Typed items and a work list exclude each other. Adding a waybill while items exist asks for
    // permission to drop them, and the answer decides which of the two remains.
    void a_waybill_after_typed_items_asks_first()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        f.add_shipment("I1");
        szamlazas_rules rules(f.ca());
        rules.open();
        rules.create_item_list().append(
            {Value("Javítás"), Value("db"), Value("1234"), money("100"), money("1"), money("1.27"), Value(1), Value(1), Value(false)});
        rules.txtSzamla = QStringLiteral("tételek");
        // Set to false beforehand, so that the check after the second attempt shows it was turned
        // on again.
        rules.konszolidalas_enabled = false;

        // The answer has to be scripted before the call, since the question is asked inside it.
        // With no, nothing changes: the typed item stays and no work list is created.
        msgs.script(platform::messages::answer::no);
        QVERIFY(!rules.add_waybill(QStringLiteral("I1")));
        QVERIFY(!rules.munkalista());
        QCOMPARE(rules.tetelek()->count(), 1);
        QCOMPARE(msgs.boxes.back().i, icon::question);
        QCOMPARE(msgs.boxes.back().text, QString::fromUtf8("Módosító számlát kezdtél. A módosító számla tételeit törölhetem?"));

        // With yes, the items are dropped, the correcting-invoice flag is off and the waybill is
        // added in the same call, without a second attempt.
        msgs.script(platform::messages::answer::yes);
        QVERIFY(rules.add_waybill(QStringLiteral("I1")));
        QVERIFY(!rules.tetelek());
        QVERIFY(rules.konszolidalas_enabled);
        QVERIFY(!rules.modositoszamla);
        QCOMPARE(numbers(rules.munkalista()), QStringList({"I1"}));
    }

    void the_list_can_be_viewed_and_exported()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        // The consignees are created in an order that is not alphabetical, so neither their keys
        // nor the order of adding can produce the expected list by chance.
        const int bela = f.add_consignee(7, "Béla", Value(1111), "Budapest", "Kis utca 1.");
        const int zoltan = f.add_consignee(7, "Zoltán", Value(1111), "Budapest", "Kis utca 2.");
        const int anna = f.add_consignee(7, "Anna", Value(1111), "Budapest", "Kis utca 3.");
        f.add_shipment("V1", {{"consignee_id", Value(bela)}, {"receiver_date", Value(at(3, 2))}});
        f.add_shipment("V2", {{"consignee_id", Value(zoltan)}, {"receiver_date", Value(at(3, 1, 8))}});
        f.add_shipment("V3", {{"consignee_id", Value(anna)}, {"receiver_date", Value(at(3, 1, 18))}});
        szamlazas_rules rules(f.ca());
        rules.open();
        for (const char *n : {"V1", "V2", "V3"})
            rules.add_waybill(QString::fromLatin1(n));
        // The viewing order goes by the day and then by the consignee's name. V3 for Anna comes
        // before V2 for Zoltán on 1 March although it was received ten hours later, so the time of
        // day does not count.
        rules.order_for_viewing();
        QCOMPARE(numbers(rules.munkalista()), QStringList({"V3", "V2", "V1"}));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tetelek.xlsx"));
        QVERIFY(rules.export_work_list(file));
        // The file is read back into a separate cursor with a text, a logical and a long character
        // column. That checks the column headings and that such values can be read again, not just
        // that a file was written.
        core::Cursor back(QStringLiteral("back"), core::Schema::parse(QStringLiteral("a V(20), b L, c C(80)")));
        const auto read = platform::read_worksheet(file, QStringLiteral("tetelek"), {"fuvarlevelszam", "fixed_cost", "indexkulcs"}, back,
                                                   {"a", "b", "c"});
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.appended, 3);
        QVERIFY(msgs.boxes.empty());

        // The folder does not exist, so the file cannot be created: the export must return false
        // and tell the user once.
        QVERIFY(!rules.export_work_list(dir.filePath(QStringLiteral("nincs/ilyen/tetelek.xlsx"))));
        QCOMPARE(texts(msgs), QStringList({QString::fromUtf8("Az exportálás nem sikerült!")}));
        QCOMPARE(msgs.boxes[0].title, QString());
    }
};

// The moc include after this line supplies the meta-object code of the test class, which is
// declared in this source file and not in a header.
QTEST_MAIN(test_szamlazas)
#include "test_szamlazas.moc"
