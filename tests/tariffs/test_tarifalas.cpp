/*
 * Drives the tariff form's rules object through its public calls and checks three things after
 * each step: what the rules report, what the session's cursors hold and what the server's tables
 * hold. A typical test builds a tariffs_db, puts rows or a customer into it, creates rules_t on
 * its catalogue object, calls open(), chooses a customer or base set, acts, and calls close().
 * Message boxes are caught by a scripted_messages object, which has to exist before the call that
 * raises a box and which also supplies the answers to questions. A null customer id stands for a
 * base set throughout, and tariff ids 1, 2 and 3 mark normal base, individual and promotional
 * rows. The access level in services::globals() is process-wide state that the tests share.
 */
#include "tariffs/tariff_fixture.h"

#include <QTest>
#include <atomic>
#include <barrier>
#include <thread>

using namespace tariff_test;
using tariffs::extra_field;
using tariffs::tariff_grid;
using rules_t = tariffs::tarifalas_rules;

namespace {

// Gives the position of a column in service_price_fields(), which is the index that price_text,
// set_price and typed_price take. Tests name the column so that a reordered field list does not
// break them. An unknown name gives -1, and the callers pass that on unchecked.
int field_of(const char *column)
{
    const auto &fields = tariffs::service_price_fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (QByteArray(fields[i].column) == column)
            return static_cast<int>(i);
    return -1;
}

// The pages of 4, 6, 7 and 8 that are enabled, as "4,8".
QString optional_pages(const rules_t &r)
{
    QStringList out;
    // Pages 1, 2, 3, 5 and 9 are left out because choosing_a_customer expects them enabled in
    // every case.
    for (int page : {4, 6, 7, 8})
        if (r.page_enabled(page))
            out << QString::number(page);
    return out.join(u',');
}

// These lists set the column order of the dumped rows, so the expected strings such as
// "0|50000|400" depend on it. Changing the order here means changing every expectation built on
// the list.
const QString bands = QStringLiteral("value_min, value_max, price");
const QString typed_bands = QStringLiteral("shipment_type_id, service_id, value_min, value_max, price_bpbp, price, price_vv, tariff_id");
const QString typed_steps = QStringLiteral("shipment_type_id, service_id, n_pcs, price_bpbp, price, price_vv, tariff_id");

} // namespace

// Qt Test runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, once per row. Tests with a table of cases on the server mostly share one database through
// emptied(); the others create their own tariffs_db, so their triggers and rows cannot reach
// another test.
class test_tarifalas : public QObject {
    Q_OBJECT
    std::unique_ptr<tariffs_db> shared_;

    // One database for the rows of a table of cases, without tariff rows at each start.
    tariffs_db &emptied()
    {
        // Created on first use, so a run of tests that need no shared database does not pay for
        // one.
        if (!shared_)
            shared_ = std::make_unique<tariffs_db>();
        // Clears the tariff tables but not the customers, so customers of earlier cases stay
        // behind. Each case therefore works with the id it has just been given and not with a
        // fixed one.
        for (const char *t : all_tables)
            shared_->conn().execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // only_central_users_and_above changes this level, and the shared database is built just
        // once, so the level is put back here for each case. Level 2 is the lowest that test shows
        // as allowed.
        services::globals().alk_jog = 2;
        return *shared_;
    }

private Q_SLOTS:
    // Qt Test calls this once after the last test function, so the shared database is released at
    // the end of the run and not with the test object.
    void cleanupTestCase() { shared_.reset(); }

    void only_central_users_and_above_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("depot user") << 1 << false;
        QTest::newRow("central user") << 2 << true;
    }
    void only_central_users_and_above()
    {
        QFETCH(int, level);
        QFETCH(bool, allowed);
        // Has to be in place before access_allowed() runs, because the refusal is shown as a
        // message box.
        test::scripted_messages m;
        services::globals().alk_jog = level;
        QCOMPARE(rules_t::access_allowed(), allowed);
        // texts() joins title and text with " | ", so a box without a title begins with the
        // separator. An allowed level must raise no box at all.
        QCOMPARE(texts(m), allowed ? QStringList() : QStringList({" | Ehhez nincs jogosultsága!"}));
        if (!allowed)
            QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
    }

    // An empty database gets the normal base set's default rows on opening,
    // with no customer and tariff id 1; the next opening writes nothing.
    void opening_writes_the_base_defaults()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        {
            // The inner block ends this rules object before the tables are read, so the checks
            // below see what was written to the server and not what a live form still holds.
            rules_t r(*f.ca);
            r.open();
            QCOMPARE(r.name_text(), QStringLiteral("Alap tarifa"));
            QCOMPARE(r.code_label(), QStringLiteral("Ügyfélkód: "));
            QCOMPARE(r.kind_label(), QString());
            QVERIFY(!r.marker_shown());
            QVERIFY(!r.delete_enabled());
            QCOMPARE(optional_pages(r), QStringLiteral("4,6,7,8"));
            QVERIFY(r.customerid().is_null());
            QCOMPARE(r.tariffid(), 1);
            QCOMPARE(r.tarifatipus(), 1);
            QCOMPARE(r.price_text(field_of("delivery_sms_notification")), QStringLiteral("150,00"));
            // A null service price is shown as "Nincs megadva", while a null extra value on the
            // next line is shown as an empty text. Both columns are "-" in the dumps below.
            QCOMPARE(r.price_text(field_of("delivery_guaranteed")), QStringLiteral("Nincs megadva"));
            QCOMPARE(r.extra_text(extra_field::value_percent), QString());
            QCOMPARE(r.extra_text(extra_field::pay_at_delivery_price), QStringLiteral("20,00"));
            // The cursors hold the rows with their server keys.
            QVERIFY(!r.cursor(tariff_grid::pay_at_delivery)->get("id").is_null());
            QVERIFY(!f.session.find("ctariff_delivery_options")->get("id").is_null());
            QVERIFY(f.session.find("tmp_ctariff_pallet"));
            // Pallets get no default rows in the base set, so the cursor has to exist and be
            // empty.
            QCOMPARE(f.session.find("tmp_ctariff_pallet")->count(), 0);
            r.close();
        }
        QCOMPARE(texts(m), QStringList());
        // The null customer selects the base set's rows. At this point only tariff id 1 has any,
        // so one line per table is expected.
        auto base = [&](const char *table, const QString &cols) { return f.dump(table, Value(), cols); };
        // A "-" in a dump stands for null: delivery_guaranteed has no default, unlike the six
        // prices before it.
        QCOMPARE(base("tariff_delivery_options",
                      "delivery_document_handling, delivery_sms_notification, delivery_pickup_request, delivery_confidential, "
                      "delivery_notification, delivery_email_notification, delivery_guaranteed"),
                 QStringList({"300|150|1000|500|150|150|-"}));
        QCOMPARE(base("tariff_extra",
                      "tariff_pay_at_delivery_extra_value, tariff_pay_at_delivery_extra_price, tariff_insurance_plus_extra_value, "
                      "tariff_insurance_plus_extra_price, waiting, tariff_rshipment_extra_value, tariff_rshipment_extra_price, "
                      "shipment_value_percent"),
                 QStringList({"10000|20|10000|50|2000|100000|0|-"}));
        QCOMPARE(base("tariff_insurance_plus", bands), QStringList({"0|50000|0"}));
        QCOMPARE(base("tariff_pay_at_delivery", bands), QStringList({"0|50000|400"}));
        QCOMPARE(base("tariff_rshipment", bands), QStringList({"0|50000|0"}));
        for (const char *t : {"tariff_weight", "tariff_pallet", "tariff_tray", "tariff_weight_extra"})
            QCOMPARE(f.rows(t, Value()), 0);

        // A second rules object on the same database stands for the next opening of the form. It
        // finds the rows of tariff id 1 and must not add to them.
        rules_t again(*f.ca);
        again.open();
        again.load_base_set(3);   // the promotional set gets its own defaults
        again.close();
        for (const char *t : {"tariff_delivery_options", "tariff_extra", "tariff_insurance_plus", "tariff_pay_at_delivery"}) {
            // The third argument narrows the count to one tariff id. Exactly one row for id 1
            // after two openings shows that the defaults were not written twice, and one for id 3
            // that the promotional set has rows of its own.
            QCOMPARE(f.rows(t, Value(), 1), 1);
            QCOMPARE(f.rows(t, Value(), 3), 1);
        }
    }

    // A new customer (kind and mode empty) gets the default rows and copies of
    // the base pallet and carton rows, all with its id and tariff id 2; its
    // weight tables stay empty; choosing it again writes nothing.
    void a_new_customer_gets_its_rows()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        // The base rows must exist before the customer is chosen, because choosing is what copies
        // them.
        f.base_pallets_and_cartons();
        // The two null values are kind and mode, the state of a customer whose tariff was never
        // set.
        const int id = f.customer(Value(), Value(), "Új Ügyfél Bt.");
        rules_t r(*f.ca);
        r.open();
        QVERIFY(r.choose_customer(id));
        QCOMPARE(texts(m), QStringList());
        QCOMPARE(r.customerid(), Value(id));
        // An empty kind is handled as 2, the individual tariff, which is also why the label two
        // lines down is the individual one.
        QCOMPARE(r.tariffid(), 2);
        QCOMPARE(r.name_text(), QStringLiteral("Új Ügyfél Bt."));
        QCOMPARE(r.kind_label(), QStringLiteral("Egyedi tarifás ügyfél"));
        QCOMPARE(r.code_label(), QStringLiteral("Ügyfélkód: %1").arg(id));
        QVERIFY(r.delete_enabled());
        // An empty mode is handled as 1, which opens page 4 of the optional pages. The base set,
        // by contrast, has all four open.
        QCOMPARE(optional_pages(r), QStringLiteral("4"));

        const Value c(id);
        // The defaults equal those of the base set, but carry tariff id 2. delivery_mall has no
        // default and stays null.
        QCOMPARE(f.dump("tariff_delivery_options", c,
                        "delivery_document_handling, delivery_sms_notification, delivery_pickup_request, delivery_confidential, "
                        "delivery_notification, delivery_email_notification, delivery_mall, tariff_id"),
                 QStringList({"300|150|1000|500|150|150|-|2"}));
        QCOMPARE(f.dump("tariff_extra", c,
                        "tariff_pay_at_delivery_extra_value, tariff_pay_at_delivery_extra_price, tariff_insurance_plus_extra_value, "
                        "tariff_insurance_plus_extra_price, waiting, tariff_rshipment_extra_value, tariff_rshipment_extra_price, tariff_id"),
                 QStringList({"10000|20|10000|50|2000|100000|0|2"}));
        QCOMPARE(f.dump("tariff_insurance_plus", c, bands + ", tariff_id"), QStringList({"0|50000|0|2"}));
        QCOMPARE(f.dump("tariff_pay_at_delivery", c, bands + ", tariff_id"), QStringList({"0|50000|400|2"}));
        QCOMPARE(f.dump("tariff_rshipment", c, bands + ", tariff_id"), QStringList({"0|50000|0|2"}));
        // Prices and bounds are those of the base rows; the tariff id is rewritten from the base's
        // 1 to the customer's 2.
        QCOMPARE(f.dump("tariff_pallet", c, typed_bands), QStringList({"3|3|1|1|15000|18000|20000|2", "3|3|1.1|3|28000|33000|37000|2"}));
        QCOMPARE(f.dump("tariff_pallet_extra", c, typed_steps), QStringList({"3|3|1|9000|10000|11000|2"}));
        QCOMPARE(f.dump("tariff_tray", c, typed_bands), QStringList({"2|3|1|5|1800|2000|2200|2"}));
        QCOMPARE(f.dump("tariff_tray_extra", c, typed_steps), QStringList({"2|3|5|500|600|700|2"}));
        QCOMPARE(f.rows("tariff_weight", c), 0);
        QCOMPARE(f.rows("tariff_weight_extra", c), 0);
        QCOMPARE(r.cursor(tariff_grid::pallet)->count(), 2);
        // The cursor must hold the server's key after the copy, otherwise later edits and
        // deletions would have no row to address.
        QVERIFY(!r.cursor(tariff_grid::pallet)->get("id").is_null());

        // With the single band 0 to 50000 at 400, the new band starts 0.1 above the old top, ends
        // at twice that top and costs 20 more: 50000.1 to 100000 at 420.
        QVERIFY(r.new_row(tariff_grid::pay_at_delivery));
        QCOMPARE(f.dump("tariff_pay_at_delivery", c, bands + ", tariff_id"), QStringList({"0|50000|400|2", "50000.1|100000|420|2"}));
        // A cancelled chooser changes nothing.
        QVERIFY(!r.choose_customer(-1));
        // The customer and the enabled delete button must survive the cancelled choice.
        QCOMPARE(r.customerid(), Value(id));
        QVERIFY(r.delete_enabled());

        QVERIFY(r.choose_customer(id));
        r.close();
        // One row is expected per table, with three exceptions: the weight tables get no copies,
        // the pallets have two base bands, and the cash on delivery table has its default band
        // plus the one added above.
        for (const char *t : all_tables)
            QCOMPARE(f.rows(t, c), QByteArray(t).startsWith("tariff_weight")                                         ? 0
                                   : QByteArray(t) == "tariff_pallet" || QByteArray(t) == "tariff_pay_at_delivery" ? 2
                                                                                                                    : 1);
        QCOMPARE(texts(m), QStringList());
    }

    void choosing_a_customer_data()
    {
        // shown_base is the base set on display before the choice and base_after the one the
        // choice must leave behind. They differ where the customer's kind belongs to another base
        // set than the one shown.
        QTest::addColumn<Value>("kind");
        QTest::addColumn<Value>("mode");
        QTest::addColumn<int>("shown_base");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<int>("base_after");
        QTest::addColumn<int>("tariff");
        QTest::addColumn<QString>("pages");
        QTest::newRow("empty kind and mode") << Value() << Value() << 1 << "Egyedi tarifás ügyfél" << false << 1 << 2 << "4";
        // Kind 2 takes its copies from the normal base set, so the promotional set on display has
        // to give way: shown 3, afterwards 1, and the copied pallet costs 1700.
        QTest::newRow("individual over the promotional copy") << Value(2) << Value(1) << 3 << "Egyedi tarifás ügyfél" << false << 1 << 2 << "4";
        // The opposite direction: kind 3 moves the base from 1 to 3, the copied pallet costs 700,
        // and the marker is shown.
        QTest::newRow("promotional over the normal copy") << Value(3) << Value(2) << 1 << "Akciós tarifás ügyfél" << true << 3 << 3 << "6";
        QTest::newRow("base by value") << Value(1) << Value(3) << 1 << "Alap tarifás ügyfél" << false << 1 << 1 << "7";
        // Mode 4 opens page 8 in addition to page 4, while modes 2 and 3 each replace page 4 with
        // another page.
        QTest::newRow("pallet count") << Value(2) << Value(4) << 1 << "Egyedi tarifás ügyfél" << false << 1 << 2 << "4,8";
        // Kind 5 has no label and selects no base set, so the promotional set on display stays and
        // supplies the copy at 700. The unknown kind is still written as the tariff id, and the
        // unknown mode opens page 4.
        QTest::newRow("unknown kind and mode") << Value(5) << Value(9) << 3 << "" << false << 3 << 5 << "4";
    }
    void choosing_a_customer()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(Value, kind);
        QFETCH(Value, mode);
        QFETCH(int, shown_base);
        QFETCH(QString, label);
        QFETCH(bool, marker);
        QFETCH(int, base_after);
        QFETCH(int, tariff);
        QFETCH(QString, pages);
        test::scripted_messages m;
        tariffs_db &f = emptied();
        // The promotional base set has its own pallet row: the copy follows the kind.
        f.band("tariff_pallet", Value(), 3, 3, 3, "1", "2", "700", "800", "900");
        // The numbers after the customer are tariff id, shipment type and service, so this row
        // differs from the one above in its tariff id 1 and its prices. The price on a copy then
        // tells which base set it came from.
        f.band("tariff_pallet", Value(), 1, 3, 3, "1", "2", "1700", "1800", "1900");
        const int id = f.customer(kind, mode);
        rules_t r(*f.ca);
        r.open();
        // Must come before the choice, since it sets up the mismatch between the shown base set
        // and the customer's kind that the case is about.
        r.load_base_set(shown_base);
        QVERIFY(r.choose_customer(id));
        QCOMPARE(r.kind_label(), label);
        QCOMPARE(r.marker_shown(), marker);
        QCOMPARE(r.tarifatipus(), base_after);
        QCOMPARE(r.tariffid(), tariff);
        // A null mode reads back as 1, so the expectation maps it before converting.
        QCOMPARE(r.tariff_type_id(), mode.is_null() ? 1 : static_cast<int>(mode.to_int()));
        QCOMPARE(optional_pages(r), pages);
        for (int always : {1, 2, 3, 5, 9})
            QVERIFY(r.page_enabled(always));
        // Checks both halves of the copy. For kind 3 the single row is "700|3": the price comes
        // from the promotional set and the tariff id from the customer.
        QCOMPARE(f.dump("tariff_pallet", Value(id), "price_bpbp, tariff_id"),
                 QStringList({QStringLiteral("%1|%2").arg(base_after == 3 ? 700 : 1700).arg(tariff)}));
        QCOMPARE(texts(m), QStringList());
        r.close();
    }

    // "Új rekord": N is the table's row count, L and P the last two rows shown.
    // Rows: "type,service,from,to,bp[,p,vv]" (pages 2, 3, 5: "from,to,price"),
    // extra rows "type,service,step,bp,p,vv"; filter: "type,service" with 0 for none.
    void extrapolation_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("added");
        // The test table carries the grid as an int, and the test casts it back.
        const auto g = [](tariff_grid x) { return static_cast<int>(x); };
        // With two bands shown, top and price move on by the difference between the last two rows:
        // 40000 + (40000 - 20000) = 60000 and 350 + (350 - 300) = 400. The start is the last top
        // plus 0.1.
        QTest::newRow("COD, two bands") << g(tariff_grid::pay_at_delivery) << QStringList({"0,20000,300", "20000.1,40000,350"}) << ""
                                        << "40000.1|60000|400";
        // No rows are given, yet opening writes the default band 0 to 50000 at 400, so this is the
        // one-band case and not the empty one. The price rises by a fixed 20.
        QTest::newRow("COD, its default band") << g(tariff_grid::pay_at_delivery) << QStringList() << "" << "50000.1|100000|420";
        QTest::newRow("insurance, its default band") << g(tariff_grid::insurance_plus) << QStringList() << "" << "50000.1|100000|50";
        // The price rises by 50 from a default band at 0, as it does for insurance.
        QTest::newRow("replacement parcel, its default band") << g(tariff_grid::rshipment) << QStringList() << "" << "50000.1|100000|50";
        // From a single weight band each of the three prices rises by 200 and the top doubles: 0.1
        // to 1 at 10, 20, 30 becomes 1.1 to 2 at 210, 220, 230.
        QTest::newRow("weight, one band") << g(tariff_grid::weight) << QStringList({"2,3,0.1,1,10,20,30"}) << ""
                                          << "2|3|1.1|2|210|220|230";
        // The filter hides the third row, although it is the last in the table. The step comes
        // from the two shown rows: the top goes from 5 to 8, and the prices rise by 30, 30 and 40.
        QTest::newRow("weight, filtered to a group")
            << g(tariff_grid::weight) << QStringList({"1,6,0.1,2,100,120,150", "1,6,2.1,5,130,150,190", "2,3,0.1,50,1,1,1"}) << "1,6"
            << "1|6|5.1|8|160|180|230";
        // Without a filter the last two rows are used even though their types and services differ.
        // The new row takes type and service from the last one.
        QTest::newRow("weight, unfiltered across two groups")
            << g(tariff_grid::weight) << QStringList({"1,6,0.1,2,100,120,150", "2,4,2.1,5,130,150,190"}) << ""
            << "2|4|5.1|8|160|180|230";
        // Two rows are in the table but the filter shows one, so there is no second row to take a
        // difference from and the fixed rise of 200 applies.
        QTest::newRow("weight, the filter shows one of many")
            << g(tariff_grid::weight) << QStringList({"1,6,0.1,1,10,20,30", "2,3,0.1,2,5,5,5"}) << "1,6" << "1|6|1.1|2|210|220|230";
        // With no row to continue from, bounds and prices stay null. The service falls back to 3,
        // while the type stays null because no filter supplies one.
        QTest::newRow("weight, empty") << g(tariff_grid::weight) << QStringList() << "" << "-|3|-|-|-|-|-";
        // With rows in the table but none shown, the new row takes type and service from the
        // filter and leaves the numbers null.
        QTest::newRow("weight, the filter shows none") << g(tariff_grid::weight) << QStringList({"2,3,0.1,2,5,5,5"}) << "1,6"
                                                       << "1|6|-|-|-|-|-";
        // The 0 stands for an empty service on the last row; the new row gets service 3 in its
        // place.
        QTest::newRow("weight, last service empty") << g(tariff_grid::weight) << QStringList({"2,0,0.1,1,10,20,30"}) << ""
                                                    << "2|3|1.1|2|210|220|230";
        // The 0 in the filter leaves the type unfiltered. Service 3 alone already narrows the grid
        // to one row, so the one-band rule applies.
        QTest::newRow("weight, service filter only") << g(tariff_grid::weight) << QStringList({"2,3,0.1,1,10,20,30", "2,5,0.1,1,1,2,3"})
                                                     << "0,3" << "2|3|1.1|2|210|220|230";
        // An extra row carries a step in place of two bounds. Here the step goes from 2 to 5 and
        // the prices are repeated unchanged.
        QTest::newRow("weight step") << g(tariff_grid::weight_extra) << QStringList({"2,3,2,300,350,400"}) << "" << "2|3|5|300|350|400";
        QTest::newRow("carton step of service 0") << g(tariff_grid::tray_extra) << QStringList({"2,0,1,300,350,400"}) << ""
                                                  << "2|3|5|300|350|400";
        // Unlike the empty weight grid this one gets type 3, because the filter of page 8 is held
        // on that type.
        QTest::newRow("pallet, empty: type 3") << g(tariff_grid::pallet) << QStringList() << "" << "3|3|-|-|-|-|-";
        // The top moves from 3 to 3 + (3 - 1) = 5, and the prices rise by 13000, 15000 and 17000,
        // the differences between the two bands.
        QTest::newRow("pallet, two bands") << g(tariff_grid::pallet) << QStringList({"3,3,1,1,15000,18000,20000", "3,3,1.1,3,28000,33000,37000"})
                                           << "" << "3|3|3.1|5|41000|48000|54000";
    }
    void extrapolation()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, grid);
        QFETCH(QStringList, before);
        QFETCH(QString, filter);
        QFETCH(QString, added);
        const auto g = static_cast<tariff_grid>(grid);
        // Indexed by the grid's number, so the order has to match the values of tariff_grid.
        const char *tables[] = {"tariff_insurance_plus", "tariff_pay_at_delivery", "tariff_rshipment", "tariff_weight", "tariff_weight_extra",
                                "tariff_tray", "tariff_tray_extra", "tariff_pallet", "tariff_pallet_extra"};
        const char *table = tables[grid];
        const bool extra = QByteArray(table).endsWith("_extra");
        // The three grids named here have bands without shipment type and service, so their rows
        // have three cells where the others have six or seven.
        const bool typed = g != tariff_grid::insurance_plus && g != tariff_grid::pay_at_delivery && g != tariff_grid::rshipment;
        test::scripted_messages m;
        tariffs_db &f = emptied();
        for (const QString &row : before) {
            const QStringList v = row.split(u',');
            // Returns a temporary QByteArray. Its constData() stays valid until the end of the
            // full expression, so it may be used inside the call but must not be kept in a
            // variable.
            const auto s = [&](int i) { return v[i].toLatin1(); };
            if (extra)
                f.step(table, Value(), 1, v[0].toInt(), v[1].toInt(), s(2).constData(), s(3).constData(), s(4).constData(), s(5).constData());
            else if (typed)
                f.band(table, Value(), 1, v[0].toInt(), v[1].toInt(), s(2).constData(), s(3).constData(), s(4).constData(),
                       s(5).constData(), s(6).constData());
            else
                f.band(table, Value(), 1, 0, 0, s(0).constData(), s(1).constData(), s(2).constData());
        }
        // Opened after the rows are in, so that open() reads them. For a table left empty, open()
        // writes the default bands of the first three grids at this point.
        rules_t r(*f.ca);
        r.open();
        const int page = rules_t::page_of(g);
        // An empty filter text leaves both boxes alone, and a 0 in either place skips that box.
        if (!filter.isEmpty()) {
            const QStringList v = filter.split(u',');
            if (v[0].toInt())
                r.pick_filter_type(page, Value(v[0].toInt()));
            if (v[1].toInt())
                r.pick_filter_service(page, Value(v[1].toInt()));
        }
        QVERIFY(r.new_row(g));
        QCOMPARE(texts(m), QStringList());
        // Weight steps are stored in n_kg and the piece steps of cartons and pallets in n_pcs, so
        // the column name depends on the grid.
        const QString cols = extra ? QStringLiteral("shipment_type_id, service_id, %1, price_bpbp, price, price_vv")
                                         .arg(g == tariff_grid::weight_extra ? "n_kg" : "n_pcs")
                             : typed ? QStringLiteral("shipment_type_id, service_id, value_min, value_max, price_bpbp, price, price_vv")
                                     : bands;
        // The highest id is the row just added. Tariff id and customer id are put last so that the
        // cells to compare are a plain prefix of the row.
        const auto last = f.conn().query(QStringLiteral("SELECT %1, tariff_id, customer_id FROM %2 ORDER BY id DESC").arg(cols, table));
        QStringList cells;
        // Stops before the two trailing ids. The addition on the left avoids subtracting from an
        // unsigned size.
        for (size_t i = 0; i + 2 < last.rows.front().size(); ++i)
            cells << num(last.rows.front()[i]);
        QCOMPARE(cells.join(u'|'), added);
        // A row added while the base set is shown belongs to tariff id 1 and, as the next check
        // says, to no customer.
        QCOMPARE(last.rows.front()[last.rows.front().size() - 2], Value(1));
        QVERIFY(last.rows.front().back().is_null());
        // The cursor is read again and stands on the new row.
        core::Cursor *c = r.cursor(g);
        QVERIFY(!c->get("id").is_null());
        QCOMPARE(c->recno(), r.shown_rows(g).back());
        r.close();
    }

    // Each further press on a default band follows the last one at the same width.
    void bands_follow_each_other()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        rules_t r(*f.ca);
        r.open();
        // The first press sees one band and uses the fixed rise: 50000.1 to 100000 at 50. From the
        // second press on the last two bands give a width of 50000 and a rise of 50, which yields
        // 150000 at 100 and 200000 at 150.
        for (int i = 0; i < 3; ++i)
            QVERIFY(r.new_row(tariff_grid::insurance_plus));
        const auto rows = f.conn().query("SELECT value_min, value_max, price FROM tariff_insurance_plus ORDER BY id");
        QStringList out;
        for (const auto &row : rows.rows)
            out << num(row[0]) + "|" + num(row[1]) + "|" + num(row[2]);
        QCOMPARE(out, QStringList({"0|50000|0", "50000.1|100000|50", "100000.1|150000|100", "150000.1|200000|150"}));
        r.close();
    }

    // "Törlés" never deletes the table's last row, and it commits the grid's
    // pending edits even when it deletes nothing.
    void deleting_rows()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        rules_t r(*f.ca);
        r.open();
        core::Cursor *c = r.cursor(tariff_grid::pay_at_delivery);
        c->go_top();
        // Changes the cursor alone; the server still has 400 until delete_row commits it.
        c->set("price", money("450"));
        // The result is true although the only row stays, so true does not mean that a row was
        // deleted.
        QVERIFY(r.delete_row(tariff_grid::pay_at_delivery));
        QCOMPARE(num(f.scalar("SELECT price FROM tariff_pay_at_delivery")), QStringLiteral("450"));
        QCOMPARE(f.rows("tariff_pay_at_delivery", Value()), 1);

        QVERIFY(r.new_row(tariff_grid::pay_at_delivery));
        QCOMPARE(f.rows("tariff_pay_at_delivery", Value()), 2);
        QVERIFY(r.delete_row(tariff_grid::pay_at_delivery));   // the new row is the current one
        QCOMPARE(f.rows("tariff_pay_at_delivery", Value()), 1);
        // The top of 50000 shows that the default band survived and the added one, with its top of
        // 100000, is gone.
        QCOMPARE(num(f.scalar("SELECT value_max FROM tariff_pay_at_delivery")), QStringLiteral("50000"));
        // Down to one row: nothing more goes, though the cursor was not read again.
        QVERIFY(r.delete_row(tariff_grid::pay_at_delivery));
        // The limit holds against the server's table as well as the cursor.
        QCOMPARE(f.rows("tariff_pay_at_delivery", Value()), 1);
        QCOMPARE(c->count(), 1);
        QCOMPARE(texts(m), QStringList());
        r.close();
    }

    // The filters: a choice ticks its box; a click clears it; page 8 stays on
    // type 3; a newly loaded set is shown under the same filter.
    void filters()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        // Three base rows in two types and two services, so each filter step below gives a
        // different count: type 2 leaves two of them, type 2 with service 6 leaves one.
        f.band("tariff_weight", Value(), 1, 2, 3, "0.1", "1", "10", "20", "30");
        f.band("tariff_weight", Value(), 1, 1, 3, "0.1", "1", "10", "20", "30");
        f.band("tariff_weight", Value(), 1, 2, 6, "0.1", "1", "10", "20", "30");
        f.band("tariff_pallet", Value(), 1, 2, 3, "1", "2", "10", "20", "30");
        f.band("tariff_pallet", Value(), 1, 3, 3, "1", "2", "10", "20", "30");
        const int id = f.customer(Value(1), Value(1));
        // The customer already has weight rows of types and services that fit the filter, so
        // choosing it shows a second set under the same choice.
        f.band("tariff_weight", Value(id), 1, 2, 3, "0.1", "1", "10", "20", "30");
        f.band("tariff_weight", Value(id), 1, 2, 6, "0.1", "1", "10", "20", "30");
        rules_t r(*f.ca);
        r.open();
        // Nothing was picked yet: page 8 starts out ticked on type 3, which hides the type 2
        // pallet and leaves one of two rows.
        QVERIFY(r.filter(8).type_ticked);
        QCOMPARE(r.filter(8).type, Value(3));
        QCOMPARE(r.shown_rows(tariff_grid::pallet).size(), size_t(1));
        // On page 8 this call has no effect, unlike on page 4 further down.
        r.clear_filter_type(8);
        QVERIFY(r.filter(8).type_ticked);
        QVERIFY(!r.filter(4).type_ticked && !r.filter(6).type_ticked);
        QCOMPARE(r.shown_rows(tariff_grid::weight).size(), size_t(3));

        r.pick_filter_type(4, Value(2));
        QVERIFY(r.filter(4).type_ticked);
        QCOMPARE(r.shown_rows(tariff_grid::weight).size(), size_t(2));
        r.pick_filter_service(4, Value(6));
        QCOMPARE(r.shown_rows(tariff_grid::weight).size(), size_t(1));
        // the current row is one the grid shows
        QCOMPARE(r.cursor(tariff_grid::weight)->recno(), r.shown_rows(tariff_grid::weight).front());
        // The filter of type 2 and service 6 is still set. The customer has two weight rows in the
        // cursor, of which it shows one.
        QVERIFY(r.choose_customer(id));
        QCOMPARE(r.shown_rows(tariff_grid::weight).size(), size_t(1));
        QCOMPARE(r.cursor(tariff_grid::weight)->count(), 2);
        r.clear_filter_type(4);
        QVERIFY(!r.filter(4).type_ticked);
        QVERIFY(r.filter(4).type.is_null());
        // Clearing the type leaves the service filter alone, and one of the customer's two rows
        // has service 6.
        QCOMPARE(r.shown_rows(tariff_grid::weight).size(), size_t(1));
        r.clear_filter_service(4);
        QCOMPARE(r.shown_rows(tariff_grid::weight).size(), size_t(2));
        // the filter lists: page 6 leaves pallets out, page 8 holds them only
        QCOMPARE(f.session.find("tmpCsomagtipus")->count(), 3);
        // The three shipment types split into two without pallets and one with pallets, so the two
        // shorter lists add up to the full one.
        QCOMPARE(f.session.find("tmpCsomagtipus3")->count(), 2);
        QCOMPARE(f.session.find("tmpCsomagtipus2")->count(), 1);
        QCOMPARE(f.session.find("tmpSzolgaltatas2")->count(), f.session.find("cService")->count());
        r.close();
        // close() has to take the helper cursors out of the session as well as the data cursors; a
        // later form in the same session would find them otherwise.
        for (const char *alias : {"tmpCsomagtipus", "tmpSzolgaltatas3", "tmp_ctariff_weight", "ctariff_weight", "cService"})
            QVERIFY2(!f.session.used(alias), alias);
    }

    // "Viszonylat értékek" puts the BP-BP price into the other two on the rows
    // the filter shows; a No changes nothing.
    void relation_prices()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        f.band("tariff_weight", Value(), 1, 2, 3, "0.1", "1", "10", "20", "30");
        f.band("tariff_weight", Value(), 1, 2, 3, "1.1", "2", "11", "21", "31");
        f.band("tariff_weight", Value(), 1, 1, 3, "0.1", "1", "12", "22", "32");
        rules_t r(*f.ca);
        r.open();
        // Hides the third weight row, which must then keep its own prices.
        r.pick_filter_type(4, Value(2));
        // No answer was scripted, so the question does not come back as a yes and the call returns
        // false.
        QVERIFY(!r.copy_bp_prices());
        QCOMPARE(texts(m), QStringList({" | Biztos vagy benne? A BP-BP árral fogom felülírni a másik két árat!"}));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::question);
        // The answer has to be queued before the call, because the question is raised and answered
        // inside it.
        m.script(platform::messages::answer::yes);
        QVERIFY(r.copy_bp_prices());
        const auto rows = f.conn().query("SELECT price_bpbp, price, price_vv FROM tariff_weight ORDER BY id");
        QStringList out;
        for (const auto &row : rows.rows)
            out << num(row[0]) + "|" + num(row[1]) + "|" + num(row[2]);
        // The two shown rows repeat their first price, 10 and 11; the hidden row keeps 12, 22 and
        // 32.
        QCOMPARE(out, QStringList({"10|10|10", "11|11|11", "12|22|32"}));
        // The copy walks the shown rows and leaves the cursor on the last of them.
        QCOMPARE(r.cursor(tariff_grid::weight)->recno(), r.shown_rows(tariff_grid::weight).back());
        r.close();
    }

    // Saving a customer whose kind went from promotional to base gives every row
    // tariff id 1, the copies too; the fields go into the one-row tables.
    void saving_brings_the_rows_in_line()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        // Both base sets get pallets and cartons, so the check at the end can tell whether saving
        // the customer touched either.
        f.base_pallets_and_cartons(1);
        f.base_pallets_and_cartons(3);
        const int id = f.customer(Value(3), Value(1));
        const Value c(id);
        // Choosing a customer copies no weight rows, so one is written directly to have that table
        // take part in the save.
        f.band("tariff_weight", c, 3, 2, 3, "0.1", "1", "10", "20", "30");
        rules_t r(*f.ca);
        r.open();
        QVERIFY(r.choose_customer(id));
        r.close();
        int rows = 0;
        for (const char *t : all_tables) {
            // Counts the dumped tariff ids equal to 3 and compares them with the number of rows,
            // so a single row with another id fails the check.
            QCOMPARE(f.rows(t, c), f.dump(t, c, "tariff_id").count("3"));
            rows += f.rows(t, c);
        }
        // Two pallet bands and one row in each of nine other tables make 11. The total guards
        // against the comparison above passing on empty tables.
        QCOMPARE(rows, 11);   // no weight step

        // Changes the kind behind the form's back. The rows still carry tariff id 3, and the save
        // has to move them to 1.
        f.conn().execute("UPDATE customer SET tariff_id = 1 WHERE customer_id = ?", {c});
        rules_t s(*f.ca);
        s.open();
        QVERIFY(s.choose_customer(id));
        QCOMPARE(s.tariffid(), 1);
        // Typed text may use a decimal comma, and the server then holds 125.5. The empty text on
        // the next line clears the default of 150 to null.
        QVERIFY(s.set_price(field_of("delivery_mall"), Value("125,5")));
        QVERIFY(s.set_price(field_of("delivery_sms_notification"), Value("")));
        QVERIFY(s.set_price(field_of("delivery_replacement_shipment"), Value("77")));
        QVERIFY(s.set_extra(extra_field::pay_at_delivery_price, Value("25")));
        QVERIFY(s.set_extra(extra_field::value_percent, Value("1,5")));
        // Drops earlier boxes so that the next comparison sees what save() itself raised.
        m.clear();
        QVERIFY(s.save());
        QCOMPARE(texts(m), QStringList({" | A mentés megtörtént."}));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::information);
        for (const char *t : all_tables)
            QCOMPARE(f.dump(t, c, "tariff_id").count("1"), f.rows(t, c));
        QCOMPARE(f.dump("tariff_delivery_options", c, "delivery_mall, delivery_sms_notification, delivery_replacement_shipment"),
                 QStringList({"125.5|-|77"}));
        // shipment_value_minimum was not typed and stays null, so the save does not fill in fields
        // left alone.
        QCOMPARE(f.dump("tariff_extra", c, "tariff_pay_at_delivery_extra_price, shipment_value_percent, shipment_value_minimum"),
                 QStringList({"25|1.5|-"}));
        // The base set's rows stayed as they were.
        QCOMPARE(f.rows("tariff_pallet", Value(), 1), 2);
        QCOMPARE(f.rows("tariff_pallet", Value(), 3), 2);
        s.close();
    }

    // Saving a base set writes its two one-row tables and no customer's row.
    void saving_a_base_set()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        const int id = f.customer(Value(2), Value(1));
        rules_t r(*f.ca);
        r.open();
        QVERIFY(r.choose_customer(id));
        // Leaves the customer for the promotional base set. The save that follows must take its
        // target from this set and not from the customer chosen before.
        r.load_base_set(3);
        QVERIFY(r.set_price(field_of("delivery_truck1"), Value("900")));
        QVERIFY(r.save());
        QCOMPARE(num(f.scalar("SELECT delivery_truck1 FROM tariff_delivery_options WHERE customer_id IS NULL AND tariff_id = 3")),
                 QStringLiteral("900"));
        // The normal base set has the same column, so a save that forgot to narrow by tariff id
        // would show up here.
        QVERIFY(f.scalar("SELECT delivery_truck1 FROM tariff_delivery_options WHERE customer_id IS NULL AND tariff_id = 1").is_null());
        // The customer's rows keep tariff id 2, so the save did not spread the base set's id 3 to
        // them.
        for (const char *t : all_tables)
            QCOMPARE(f.dump(t, Value(id), "tariff_id").count("2"), f.rows(t, Value(id)));
        r.close();
    }

    // A failure anywhere in the save leaves every row of the customer as it was
    // and reports no success.
    void a_failed_save_changes_nothing_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("box");
        // An empty condition refuses each update of the table. The tables handled before it have
        // been changed by then, so the rollback has something to undo.
        QTest::newRow("the seventh tariff id update") << "UPDATE" << "tariff_rshipment" << "" << "execute_sql_command HIBA | Hiba történt!";
        // The condition matches the 99 typed below and not the stored 20, so changing the tariff
        // id in this table goes through and the failure comes later, when the typed fields are
        // written.
        QTest::newRow("the commit of step 3") << "UPDATE" << "tariff_extra" << "NEW.tariff_pay_at_delivery_extra_price = 99"
                                              << "HIBA | Hiba történt az extra utánvét rekord mentésekor!\n";
    }
    void a_failed_save_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, event);
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QFETCH(QString, box);
        test::scripted_messages m;
        tariffs_db f;
        f.base_pallets_and_cartons(1);
        f.base_pallets_and_cartons(3);
        const int id = f.customer(Value(3), Value(1));
        const Value c(id);
        rules_t r(*f.ca);
        r.open();
        QVERIFY(r.choose_customer(id));
        // Moves the customer from kind 3 to 2, so that the save has tariff ids to rewrite.
        // Choosing it again makes the form take up the new kind while its rows still hold 3.
        f.conn().execute("UPDATE customer SET tariff_id = 2 WHERE customer_id = ?", {c});
        QVERIFY(r.choose_customer(id));
        // Set up after the customer is loaded, so the refusal meets the save and not the writing
        // of the customer's first rows.
        f.refuse(event.toLatin1().constData(), table.toLatin1().constData(), condition);
        QVERIFY(r.set_price(field_of("delivery_mall"), Value("300")));
        QVERIFY(r.set_extra(extra_field::pay_at_delivery_price, Value("99")));
        m.clear();
        QVERIFY(!r.save());
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY2(texts(m)[0].startsWith(box), qPrintable(texts(m)[0]));
        // This is the text the refusing database gives, so its presence shows that the server's
        // own message reaches the user.
        QVERIFY(texts(m)[0].contains("tiltott sor"));
        // Had any table kept its update, one of its rows would carry 2 and the counts would
        // differ.
        for (const char *t : all_tables)
            QCOMPARE(f.dump(t, c, "tariff_id").count("3"), f.rows(t, c));
        QCOMPARE(f.dump("tariff_delivery_options", c, "delivery_mall"), QStringList({"-"}));
        QCOMPARE(f.dump("tariff_extra", c, "tariff_pay_at_delivery_extra_price"), QStringList({"20"}));
        // The fields keep what was typed; the cursors what the server holds.
        QCOMPARE(r.price_text(field_of("delivery_mall")), QStringLiteral("300,00"));
        QVERIFY(f.session.find("ctariff_delivery_options")->get("delivery_mall").is_null());
        // No edit may stay pending in the cursor, or a later commit could still send the refused
        // value.
        QVERIFY(!f.session.find("ctariff_delivery_options")->has_pending());
        r.close();
    }

    // "Tarifa törlése": the question, the normal base set, then every row of
    // the customer in one unit of work; the customer row itself stays.
    void deleting_a_customer_tariff()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        f.base_pallets_and_cartons();
        const int id = f.customer(Value(2), Value(4));
        const Value c(id);
        rules_t r(*f.ca);
        r.open();
        QVERIFY(r.choose_customer(id));
        m.clear();
        // Without a scripted yes the question stops the deletion before anything changes, the
        // chosen customer included.
        QVERIFY(!r.delete_customer_tariff());
        QCOMPARE(texts(m), QStringList({" | Biztos, hogy törölni akarod a kiválasztott ügyfél tarifálását?"}));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::question);
        QCOMPARE(r.customerid(), c);
        QCOMPARE(f.rows("tariff_pallet", c), 2);

        m.clear();
        m.script(platform::messages::answer::yes);
        QVERIFY(r.delete_customer_tariff());
        // Box 0 is the question and box 1 the report of success.
        QCOMPARE(texts(m)[1], QStringLiteral(" | A törlés befejezve."));
        QCOMPARE(m.boxes[1].i, platform::messages::icon::information);
        for (const char *t : all_tables)
            QCOMPARE(f.rows(t, c), 0);
        // The form has gone back to the normal base set, so no deleted row is left on display.
        QVERIFY(r.customerid().is_null());
        QCOMPARE(r.tarifatipus(), 1);
        QVERIFY(!r.delete_enabled());
        // Kind and mode are columns of the customer row and outlive its tariff rows, which is what
        // lets the next choice build the set again.
        QCOMPARE(f.scalar("SELECT tariff_id FROM customer WHERE customer_id = ?", {c}), Value(2));
        QCOMPARE(f.scalar("SELECT tariff_type_id FROM customer WHERE customer_id = ?", {c}), Value(4));
        // The base set's pallets share the table with the deleted rows and must still be there.
        QCOMPARE(f.rows("tariff_pallet", Value(), 1), 2);

        // Choosing it again writes its rows anew.
        QVERIFY(r.choose_customer(id));
        QCOMPARE(f.rows("tariff_pallet", c), 2);
        QCOMPARE(f.rows("tariff_extra", c), 1);
        r.close();
    }

    // A failing delete leaves the whole set and gives no success message.
    void a_failed_deletion_deletes_nothing()
    {
        PAKRO_NEED_DATABASE();
        test::scripted_messages m;
        tariffs_db f;
        f.base_pallets_and_cartons();
        const int id = f.customer(Value(2), Value(1));
        const Value c(id);
        rules_t r(*f.ca);
        r.open();
        QVERIFY(r.choose_customer(id));
        // Refuses one table of the set, so deletions already made in others have to be taken back.
        f.refuse("DELETE", "tariff_rshipment");
        m.clear();
        m.script(platform::messages::answer::yes);
        QVERIFY(!r.delete_customer_tariff());
        // The question and the error. A third box would be a success message that is not due.
        QCOMPARE(m.boxes.size(), size_t(2));
        QVERIFY(texts(m)[1].startsWith("execute_sql_command HIBA | Hiba történt!"));
        QVERIFY(texts(m)[1].contains("tiltott sor"));
        // The counts are those of a freshly chosen customer: no weight rows, two pallets, one row
        // in each other table.
        for (const char *t : all_tables)
            QCOMPARE(f.rows(t, c), QByteArray(t).startsWith("tariff_weight") ? 0 : QByteArray(t) == "tariff_pallet" ? 2 : 1);
        r.close();
    }

    // A default or copied row the server refuses: the loader says so with the
    // server's text and leaves its page unbound; the other pages load; a copy
    // goes in whole or not at all.
    void rows_that_cannot_be_written_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("grid");
        QTest::addColumn<QString>("message");
        // The default band is a single row written by the rules, whereas the two cases below are
        // refused while base rows are being copied.
        QTest::newRow("the default COD band") << "tariff_pay_at_delivery" << "" << static_cast<int>(tariff_grid::pay_at_delivery)
                                              << "Hiba történt az új utánvét rekord létrehozásakor!";
        // The base pallets start at 1 and 1.1, so the first copy is accepted and the second
        // refused. No pallet may remain, which shows that the first was undone.
        QTest::newRow("the second copied pallet band") << "tariff_pallet" << "NEW.value_min > 1" << static_cast<int>(tariff_grid::pallet)
                                                       << "Hiba történt az új raklap rekord létrehozásakor!";
        QTest::newRow("a copied carton step") << "tariff_tray_extra" << "" << static_cast<int>(tariff_grid::tray_extra)
                                              << "Hiba történt az új raklap extra rekord létrehozásakor!";
    }
    void rows_that_cannot_be_written()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QFETCH(int, grid);
        QFETCH(QString, message);
        test::scripted_messages m;
        tariffs_db f;
        f.base_pallets_and_cartons();
        const int id = f.customer(Value(2), Value(1));
        rules_t r(*f.ca);
        r.open();
        // Comes after open(), so the base set's own rows are already written and the refusal hits
        // just the customer's.
        f.refuse("INSERT", table.toLatin1().constData(), condition);
        // The choice still succeeds: one page that cannot be loaded does not stop the customer
        // from being shown.
        QVERIFY(r.choose_customer(id));
        QCOMPARE(m.boxes.size(), size_t(1));
        QCOMPARE(m.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(m.boxes[0].i, platform::messages::icon::warning);
        // The loader's own text comes first and the server's message follows on a new line.
        QVERIFY2(m.boxes[0].text.startsWith(message + "\n"), qPrintable(m.boxes[0].text));
        QVERIFY(m.boxes[0].text.contains("tiltott sor"));
        QCOMPARE(f.rows(table.toLatin1().constData(), Value(id)), 0);
        for (int g = 0; g < tariffs::tariff_grid_count; ++g) {
            // a pallet or carton loader stops before its second grid
            const bool same_loader = rules_t::page_of(static_cast<tariff_grid>(g)) == rules_t::page_of(static_cast<tariff_grid>(grid)) &&
                                     rules_t::page_of(static_cast<tariff_grid>(grid)) != 3;
            // Whichever grid of a page fails, the other grid on that page counts as unbound too,
            // so a refused carton step also leaves its carton bands unbound. Page 3 is exempt from
            // the page comparison.
            QCOMPARE(r.grid_bound(static_cast<tariff_grid>(g)), g != grid && !same_loader);
        }
        QCOMPARE(r.price_text(field_of("delivery_pickup_request")), QStringLiteral("1000,00"));
        QCOMPARE(f.rows("tariff_extra", Value(id)), 1);
        // An unbound grid has to refuse new rows.
        QVERIFY(!r.new_row(static_cast<tariff_grid>(grid)));
        r.close();
    }

    void typed_values_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // Each limit is tested at its value and just past it, and it differs by field: 50000 for a
        // return, 99999,99 for the SMS. Comma and point are both used as decimal separators here.
        QTest::newRow("return at its limit") << "delivery_return" << "50000" << true;
        QTest::newRow("return above it") << "delivery_return" << "50000,01" << false;
        QTest::newRow("truck 2 above its limit") << "delivery_truck2" << "50000.5" << false;
        QTest::newRow("mall above its limit") << "delivery_mall" << "50001" << false;
        QTest::newRow("sms at its limit") << "delivery_sms_notification" << "99999,99" << true;
        QTest::newRow("sms above it") << "delivery_sms_notification" << "100000" << false;
        // Two decimals are the most a price may have, so 1,005 is refused and not rounded.
        QTest::newRow("three decimals") << "delivery_fragile" << "1,005" << false;
        QTest::newRow("negative") << "delivery_fragile" << "-1" << false;
        QTest::newRow("not a number") << "delivery_fragile" << "abc" << false;
        // An empty text is a valid entry and means no price.
        QTest::newRow("empty") << "delivery_fragile" << "" << true;
    }
    void typed_values()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        // typed_price is called without a rules object, so this test needs no database. An empty
        // optional means refused, while an optional holding null means the price was cleared.
        const auto price = rules_t::typed_price(field_of(column.toLatin1().constData()), Value(typed));
        QCOMPARE(price.has_value(), taken);
        // Both sides go through the same formatting, so a comma in the typed text or a trailing
        // zero does not matter.
        if (taken)
            QCOMPARE(num(*price), typed.isEmpty() ? QStringLiteral("-") : num(Value(*core::Decimal::parse(typed))));
    }

    void grid_masks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("stored");
        // Bounds take one decimal and prices two, with up to eight whole digits in both.
        QTest::newRow("a bound of eight digits") << "12345678,9" << 1 << "12345678.9";
        // An empty expectation marks a refused entry; an accepted empty cell is written as "-".
        QTest::newRow("a bound of nine digits") << "123456789" << 1 << "";
        QTest::newRow("a bound of two decimals") << "1.25" << 1 << "";
        QTest::newRow("a price of two decimals") << "99999999.99" << 2 << "99999999.99";
        QTest::newRow("a negative price") << "-5" << 2 << "";
        // Blanks alone count as an empty cell and are stored as null.
        QTest::newRow("an empty price") << "  " << 2 << "-";
    }
    void grid_masks()
    {
        QFETCH(QString, typed);
        QFETCH(int, decimals);
        QFETCH(QString, stored);
        Value v;
        QString refusal;
        const bool ok = rules_t::grid_number(typed, decimals, v, refusal);
        QCOMPARE(ok, !stored.isEmpty());
        if (ok)
            QCOMPARE(num(v), stored == "-" ? stored : num(Value(*core::Decimal::parse(stored))));
        else
            QCOMPARE(refusal, QStringLiteral("A(z) \"%1\" nem írható be: a mező legfeljebb 8 egész és %2 tizedes jegyű, nem negatív "
                                             "számot fogad.")
                                  .arg(typed.trimmed())
                                  .arg(decimals));
    }

    // Two workstations opening the same new customer at once leave one set.
    void two_workstations_open_a_new_customer()
    {
        PAKRO_NEED_DATABASE();
        tariffs_db f;
        f.base_pallets_and_cartons();
        const int id = f.customer(Value(), Value());
        // Three workers race although two would do, which gives more chances for their writes to
        // overlap.
        constexpr int workers = 3;
        std::barrier start(workers);
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                // Each worker builds its own connection, session, settings and catalogue, as a
                // separate workstation would. The threads share the database, the barrier and the
                // failure counter.
                auto conn = f.db.connect();
                QTemporaryDir home;
                core::DataSession session;
                services::settings_record ini(session, home.path());
                services::catables ca(*conn, session, ini);
                rules_t r(ca);
                // Waits until all workers have finished their set-up, so that the openings start
                // together.
                start.arrive_and_wait();
                r.open();   // the base set's defaults race as well
                // Failures are counted and checked after the join, since a QVERIFY in here would
                // merely leave this lambda.
                if (!r.choose_customer(id))
                    ++failed;
                for (int g = 0; g < tariffs::tariff_grid_count; ++g)
                    if (!r.grid_bound(static_cast<tariff_grid>(g)))
                        ++failed;
                r.close();
            });
        // The threads use locals of this function by reference, so they must end before any check
        // can return from it.
        for (auto &t : threads)
            t.join();
        QCOMPARE(failed.load(), 0);
        const Value c(id);
        for (const char *t : all_tables) {
            // Three sets written side by side would give six pallets and three rows elsewhere; a
            // single set gives two and one.
            QCOMPARE(f.rows(t, c), QByteArray(t).startsWith("tariff_weight") ? 0 : QByteArray(t) == "tariff_pallet" ? 2 : 1);
            // Leaves the four tables in which opening writes exactly one base row: the delivery
            // options and the insurance, cash on delivery and replacement bands. The pallet and
            // carton base rows come from the fixture, and the names ending in _extra are skipped
            // as a group.
            if (!QByteArray(t).endsWith("_extra") && QByteArray(t) != "tariff_weight" && QByteArray(t) != "tariff_tray" &&
                QByteArray(t) != "tariff_pallet")
                QCOMPARE(f.rows(t, Value(), 1), 1);
        }
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(test_tarifalas)
#include "test_tarifalas.moc"
