/*
 * Checks how the invoicing work list joins shipments of one key into a consignment with a single
 * fee. Shipments go into the fixture, the rules object opens and fills its list by period or by
 * waybill, and konszolidalas then reworks that list. The fee requests it makes are recorded on
 * their way to the server's procedure, and the outcome is read from the list, the report text and
 * the two flags. The recorder is made just before the call, so it holds the requests of that call
 * alone.
 */
#include "db/procedures.h"
#include "szamlazas_fixture.h"

#include <QTest>

using namespace invoice_test;
using invoicing::szamlazas_rules;
namespace ml = invoicing::munkalista;

namespace {

// Records every request of the by-values fee and passes it on to the server's rules.
struct fee_requests {
    static inline const QString name = QStringLiteral("get_transportation_cost_by_values");
    // Taken before the constructor body registers the wrapper; fetched later, it would be the
    // wrapper itself, calling itself without end. The procedure has to be registered already, as
    // the result of the lookup is dereferenced at once.
    db::procedure_fn original = *db::find_procedure(name);
    std::vector<std::vector<Value>> calls;

    fee_requests()
    {
        // The values are copied before the call goes on, because the parameters are passed by
        // non-const reference and the procedure may write to them. The lambda keeps a pointer to
        // this object, so the object has to stay where it is while registered.
        db::register_procedure(name, [this](db::Connection &c, std::vector<db::proc_param> &p) {
            std::vector<Value> values;
            for (const auto &x : p)
                values.push_back(x.value);
            calls.push_back(values);
            return original(c, p);
        });
    }
    // Puts the real procedure back. Without it the registry would go on calling a lambda whose
    // object no longer exists.
    ~fee_requests() { db::register_procedure(name, original); }
};

// The positions of the request's parameters: five ids, packs, weight, value,
// cash on delivery, then the 25 flags in the fee record's order.
constexpr int payer_at = 4, packs_at = 5, weight_at = 6, value_at = 7, cod_at = 8, flags_at = 9;
// With the flags starting at 9, cash on delivery is value 9 and SMS value 22 of the request; the
// 25 flags end at 33.
constexpr int cod_flag_at = flags_at + 0, sms_flag_at = flags_at + 13;

// The fixed order by key lets two snapshots be compared row by row, whatever order the database
// would return.
std::vector<std::vector<Value>> snapshot(db::Connection &c)
{
    return c.query(QStringLiteral("SELECT * FROM pickup ORDER BY pickup_id")).rows;
}

// Copies all columns of the visible rows in their present order. Equal results before and after
// thus mean that neither a value, nor the order, nor the set of visible rows has changed.
std::vector<std::vector<Value>> rows_of(const core::Cursor &list)
{
    std::vector<std::vector<Value>> out;
    for (int recno : list.visible_rows()) {
        std::vector<Value> row;
        for (int i = 0; i < list.schema().size(); ++i)
            row.push_back(list.value(recno, i));
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace

// The first two tests build a fixture of their own, because they choose their weight bands and
// check the complete list. The row-driven third test uses the shared one and tells its shipments
// apart by new waybill numbers.
class test_konszolidalas : public QObject {
    Q_OBJECT

    shared_run shared_{[](run_fixture &f) { f.weight_bands({{"0.1", "5.0", "1500"}, {"5.1", "10.0", "2000"}, {"10.1", "20.0", "3000"}}); }};

private Q_SLOTS:
    void cleanupTestCase() { shared_.reset(); }

    // Two members of one key and a fixed-fee shipment of the same key.
    void a_group_is_priced_as_one_consignment()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        f.weight_bands({{"0.1", "5.0", "1500"}, {"5.1", "10.0", "2000"}, {"10.1", "20.0", "3000"}});
        // The cash-on-delivery amount decides the flag of the group, not the members' flags.
        f.add_shipment("G1", {{"shipment_weight", money("4")}, {"shipment_pay_at_delivery_amount", money("5000")},
                              {"delivery_pay_at_delivery", Value(false)}, {"transportation_cost", money("2000")}});
        // Together with G1 this makes 4 + 6.5 = 10.5 kg in 1 + 2 = 3 packs. The sum lies in the
        // third weight band, although neither member does so alone.
        f.add_shipment("G2", {{"shipment_weight", money("6.5")}, {"shipment_packs", Value(2)},
                              {"delivery_sms_notification", Value(true)}, {"transportation_cost", money("2300")},
                              {"receiver_date", Value(at(3, 1, 16))}});
        f.add_shipment("FIX", {{"fixed_cost", Value(true)}, {"transportation_cost", money("1500")}});
        szamlazas_rules rules(f.ca());
        rules.open();
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        rules.query_period();
        core::Cursor *list = rules.munkalista();
        QCOMPARE(list->count(), 3);
        // Taken after the list is filled, so the comparison at the end covers the consolidation
        // itself: it may change the work list but not the stored pickups.
        const auto stored = snapshot(f.conn());

        fee_requests requests;
        rules.konszolidalas();

        // One request for the two members together and none for the fixed-fee shipment.
        QCOMPARE(requests.calls.size(), size_t(1));
        const std::vector<Value> &asked = requests.calls.front();
        QCOMPARE(asked[weight_at].to_decimal(), dec("10.5"));
        QCOMPARE(asked[packs_at].to_int(), 3);
        QCOMPARE(asked[cod_at].to_decimal(), dec("5000"));
        QCOMPARE(asked[value_at].to_decimal(), dec("0"));
        // Two of the 25 flags are set: cash on delivery, from the summed amount of 5000, and SMS,
        // which G2 brings into the group.
        for (int i = flags_at; i < flags_at + 25; ++i)
            QCOMPARE(asked[static_cast<size_t>(i)].to_int(), i == cod_flag_at || i == sms_flag_at ? 1 : 0);
        QCOMPARE(asked[payer_at].to_int(), 7);

        const int g1 = row_of(list, "G1"), g2 = row_of(list, "G2"), fix = row_of(list, "FIX");
        QCOMPARE(numbers(list), QStringList({"G1", "G2", "FIX"}));
        // The first member carries the figures of the whole group. Tax is 27% of the fee: 3550
        // gives 958.50, and 4508.50 with tax.
        QCOMPARE(cell(list, g1, "fuvardij"), Value(dec("3550")));
        QCOMPARE(cell(list, g1, "afa"), Value(dec("958.50")));
        QCOMPARE(cell(list, g1, "brutto"), Value(dec("4508.50")));
        QCOMPARE(cell(list, g1, "packs"), Value(dec("3")));
        QCOMPARE(cell(list, g1, "weight"), Value(dec("10.5")));
        QCOMPARE(cell(list, g1, "shipment_pay_at_delivery_amount"), Value(dec("5000")));
        // The _konsz columns repeat the group's figures on its first row; for a shipment outside
        // any group the fee there is zero.
        QCOMPARE(cell(list, g1, "fuvardij_konsz"), Value(dec("3550")));
        QCOMPARE(cell(list, g1, "weight_konsz"), Value(dec("10.5")));
        QCOMPARE(cell(list, g1, "shipment_PADA_konsz"), Value(dec("5000")));
        // The second member stays in the list with its amounts at zero, so that adding up the rows
        // counts the consignment once.
        for (const char *zeroed : {"fuvardij", "afa", "brutto", "packs", "weight", "shipment_value", "shipment_pay_at_delivery_amount"})
            QVERIFY2(cell(list, g2, zeroed).to_decimal().is_zero(), zeroed);
        QVERIFY(cell(list, g1, "konszolidalt").as_bool());
        QVERIFY(cell(list, g2, "konszolidalt").as_bool());
        QVERIFY(!cell(list, fix, "konszolidalt").as_bool());
        QCOMPARE(cell(list, fix, "fuvardij"), Value(dec("1500")));
        QCOMPARE(cell(list, fix, "fuvardij_konsz"), Value(dec("0")));

        // The old fee is the sum of the members, 2000 + 2300 = 4300, and (2->1) tells that two
        // rows are now billed as one. The lines of the report end in a bare carriage return.
        QCOMPARE(rules.txtKonsz, QString::fromUtf8("Minden konszolidalhato tetel tarifalhato.\r"
                                                   "Konszolidalt elemek szama: 1\r"
                                                   "Fuvardijak valtozasai:\r"
                                                   "Fuvarlevélszám: G1, Fuvardij: 4.300,00 -> 3.550,00 (Suly: 10,5 Kg) (2->1)\r"));
        QVERIFY(rules.konszolidalhato);
        QVERIFY(!rules.konszolidalas_enabled);
        // 3550 for the group and 1500 for the fixed fee. The item count stays at three, since the
        // zeroed row is still an item.
        QCOMPARE(rules.netto, dec("5050"));
        QCOMPARE(rules.tetel, 3);
        QCOMPARE(snapshot(f.conn()), stored);
        QVERIFY(msgs.boxes.empty());

        // A new query starts over: consolidation is allowed again and the earlier success no
        // longer counts.
        rules.query_period();
        QVERIFY(rules.konszolidalas_enabled);
        QVERIFY(!rules.konszolidalhato);
    }

    // A group whose sum falls between two weight bands, beside one that can be priced.
    void a_group_that_cannot_be_priced_changes_nothing()
    {
        PAKRO_NEED_DATABASE();
        run_fixture f;
        test::scripted_messages msgs;
        // The bands leave a gap from 10.0 to 12.1 kg. A1 and A2 together weigh 10.5 kg and fall
        // into it, though each could be priced alone.
        f.weight_bands({{"0.1", "5.0", "1500"}, {"5.1", "10.0", "2000"}, {"12.1", "20.0", "3000"}});
        const int other = f.add_consignee(7, "Nagy Éva", Value(1111), "Budapest", "Kis utca 9.");
        const int a1 = f.add_shipment("A1", {{"shipment_weight", money("4")}});
        f.add_shipment("B1", {{"consignee_id", Value(other)}});
        f.add_shipment("A2", {{"shipment_weight", money("6.5")}});
        f.add_shipment("B2", {{"consignee_id", Value(other)}});
        szamlazas_rules rules(f.ca());
        rules.open();
        QVERIFY(rules.take_buyer(run_fixture::buyer));
        rules.query_period();
        core::Cursor *list = rules.munkalista();
        // A known earlier text, so that it shows whether the report was replaced.
        rules.txtKonsz = QStringLiteral("előző");
        const auto before = rows_of(*list);

        fee_requests requests;
        rules.konszolidalas();

        // All or nothing: the B group could be priced, but its rows stay as they were too. The
        // report names the failing group by the pickup id and waybill of A1, with the error code
        // -21.
        QCOMPARE(rows_of(*list), before);
        QCOMPARE(numbers(list), QStringList({"B2", "A2", "B1", "A1"}));
        QCOMPARE(rules.txtKonsz, QStringLiteral("HIBA: nem minden konszolidalhato tetel tarifalhato!\r"
                                                "Konszolidalhato elemek szama: 2\r"
                                                "Problemak:\r"
                                                "Problemas Pickup_ID: %1\r"
                                                "Fuvarlevelszam: A1, Tarifalasi hibakod: -21\r")
                                     .arg(a1));
        // The report counts two groups, yet this path makes three requests, so the number of
        // requests is not the number of groups once one of them fails.
        QCOMPARE(requests.calls.size(), size_t(3));
        QVERIFY(!rules.konszolidalhato);
        QVERIFY(rules.konszolidalas_enabled);
        QVERIFY(msgs.boxes.empty());
    }

    // Shipments of one key that bill as they are: no group, nothing priced,
    // nothing changed, and the report keeps its last text.
    void rows_that_stay_out_of_every_group_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<Value>("value");
        QTest::newRow("return goods") << "service_id" << Value(8);
        QTest::newRow("replacement parcel") << "delivery_replacement_shipment" << Value(true);
        QTest::newRow("pickup request") << "delivery_pickup_request" << Value(true);
        QTest::newRow("fixed fee") << "fixed_cost" << Value(true);
    }
    void rows_that_stay_out_of_every_group()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(QString, column);
        QFETCH(Value, value);
        run_fixture &f = shared_.get();
        test::scripted_messages msgs;
        // Kept in a variable because the column list holds a bare character pointer, which must
        // stay valid until add_shipment has used it.
        const QByteArray name = column.toLatin1();
        QStringList added;
        for (int i = 0; i < 2; ++i) {
            added << shared_.fresh("O");
            f.add_shipment(added.back(), {{name.constData(), value}});
        }
        szamlazas_rules rules(f.ca());
        rules.open();
        // Added by waybill and not by period, so shipments that earlier data rows left in the
        // shared fixture stay out of this list.
        for (const QString &n : added)
            rules.add_waybill(n);
        core::Cursor *list = rules.munkalista();
        // Makes sure the two would share a group by their key, so that the tested column alone is
        // what keeps them out.
        QCOMPARE(cell(list, row_of(list, added[0]), "indexkulcs"), cell(list, row_of(list, added[1]), "indexkulcs"));
        rules.txtKonsz = QStringLiteral("előző");
        const auto before = rows_of(*list);

        fee_requests requests;
        rules.konszolidalas();

        QVERIFY(requests.calls.empty());
        QCOMPARE(rows_of(*list), before);
        // The list is still in the order of sorszam, so a run that finds no group leaves no other
        // sorting behind.
        QCOMPARE(list->order(), QStringLiteral("sorszam"));
        QCOMPARE(rules.txtKonsz, QStringLiteral("előző"));
        QVERIFY(!rules.konszolidalhato);
        QVERIFY(rules.konszolidalas_enabled);
    }
};

QTEST_MAIN(test_konszolidalas)
#include "test_konszolidalas.moc"
