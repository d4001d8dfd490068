/*
 * Calls the fee and courier cost procedures on a test database and compares what they return, be
 * it a price or a negative error code in the same output value. initTestCase() fills one database
 * that most tests share; kept_tariffs_follow_every_change() commits price changes and so sets up
 * its own. Pricing is reached in three ways: with values handed in as parameters, from a stored
 * shipment, and through a scalar function in a SELECT. Expected amounts in the data tables pass
 * through fee_value(), which gives them two decimals. Customers and subcontractors needed by later
 * tests are inserted by the first test that finds them absent.
 */
#include "server/procedures/fee_rules.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "server/test_fees_tariff.h"
#include "support/test_database.h"

#include <QTest>
#include <memory>

using core::Decimal;
using core::Value;
using namespace fees_example;

namespace {

// Lets the int columns of the data tables express an absent value: 0 stands for NULL. It serves
// the two postal codes and the payer, so a row with 0 there tests the missing value, not the
// number zero.
Value number_or_null(int n)
{
    return n == 0 ? Value() : Value(n);
}

// Turns a table's expected text into the form the procedures return: "900" becomes 900.00 and the
// code "-10" becomes -10.00. The parse result is dereferenced unchecked, so the text must be a
// valid number or the word null.
Value fee_value(const QString &expected)
{
    if (expected == u"null")
        return {};
    return Value(Decimal::parse(expected)->rounded(2));
}

// The position of a flag among the fee procedure's 25.
int flag_index(const QString &name)
{
    // A linear search by parameter name. The index found is also the flag's offset in the
    // procedure's parameter list, so the order of fee_flags() decides which service gets switched
    // on.
    const auto &flags = server::fee_flags();
    for (size_t i = 0; i < flags.size(); ++i)
        if (name == QLatin1StringView(flags[i].parameter))
            return static_cast<int>(i);
    // A misspelt flag name ends the whole run here; returning some default index would price
    // another service and make the failure hard to trace.
    qFatal("unknown flag %s", qPrintable(name));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a slot from the slot of
// the same name ending in _data. Helpers therefore stay outside the slots section, or they would
// be taken for tests.
class test_fees : public QObject {
    Q_OBJECT

    std::unique_ptr<test::test_database> t;
    // Dereferences t, which stays empty when no database is available. That is why the tests have
    // PAKRO_NEED_DATABASE() ahead of their first conn().
    db::Connection &conn() { return t->conn(); }

    // Prices on the shared database. It overloads the by_values() slot, which takes no arguments;
    // the parameter lists alone tell the two apart.
    Value by_values(int type, int service, int from, int to, int payer, int packs, const QString &weight,
                    const QString &value, const QString &cod, const QStringList &flags)
    {
        return by_values_on(conn(), type, service, from, to, payer, packs, weight, value, cod, flags);
    }

    // Builds the positional call: nine values, 25 flags, one output, 35 parameters in all. The
    // connection is a parameter so that a test with a database of its own can price on it.
    static Value by_values_on(db::Connection &c, int type, int service, int from, int to, int payer, int packs, const QString &weight,
                              const QString &value, const QString &cod, const QStringList &flags)
    {
        // The order here is the procedure's own; nothing is matched by name. Amounts travel as
        // text up to money(), so a figure such as 50000.05 never passes through a floating-point
        // number.
        std::vector<db::proc_param> p = {Value(type), Value(service), number_or_null(from), number_or_null(to),
                                         number_or_null(payer), Value(packs), money(weight.toLatin1()),
                                         money(value.toLatin1()), money(cod.toLatin1())};
        // All 25 flags are sent, 0 for those not named. Leaving out the unset ones would shift the
        // parameters behind them and change the count, which the procedure checks.
        std::vector<int> set(25, 0);
        for (const QString &f : flags)
            set[static_cast<size_t>(flag_index(f))] = 1;
        for (int f : set)
            p.emplace_back(f);
        // The true marks the output parameter. It has to stay last, because the result is read
        // from p.back() after the call.
        p.emplace_back(Value(), true);
        c.call_procedure(QStringLiteral("dbo.get_transportation_cost_by_values"), p);
        return p.back().value;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Returning early leaves t empty; each test then deals with the missing database through
        // its own PAKRO_NEED_DATABASE().
        if (test::test_database::unavailable())
            return;
        t = std::make_unique<test::test_database>();
        // This is the one place that registers the procedures. The test that opens a second
        // database repeats init_db() and write() for it but relies on this registration.
        server::register_procedures();
        server::init_db(conn());
        write(conn());
    }
    // Also fine after an early return from initTestCase(), since resetting an empty unique_ptr
    // does nothing.
    void cleanupTestCase() { t.reset(); }

    // Values are streamed by position and their types must match the columns exactly. Hence the
    // int() casts around the payer constants and the typed empty list none. A 0 for from, to or
    // payer reaches the procedure as NULL.
    void by_values_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("payer");
        QTest::addColumn<int>("packs");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cod");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        // Bands: a bound belongs to one band; a measure is rounded up to a tenth first.
        QTest::newRow("upper bound 1.0 is the first band") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "0" << "0" << none << "1000";
        // 1.01 becomes 1.1, as does 1.05 in the next row. Unrounded, both would be over the first
        // band's bound of 1.0 and still short of the next tenth.
        QTest::newRow("1.01 rounds up into the second band") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.01" << "0" << "0" << none << "1500";
        QTest::newRow("1.05 does not fall between bands") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.05" << "0" << "0" << none << "1500";
        QTest::newRow("lower bound 5.1 is the third band") << 2 << 3 << 1117 << 1052 << 0 << 1 << "5.1" << "0" << "0" << none << "2000";
        QTest::newRow("top bound 10.0 takes no step") << 2 << 3 << 1117 << 1052 << 0 << 1 << "10.0" << "0" << "0" << none << "2000";
        // The steps are counted from the top bound of 10.0, so 12 kg of excess makes three of
        // them. A started step counts in full, as the next row shows: 0.1 kg over adds 300 to the
        // 2000 of the top band.
        QTest::newRow("22 kg: three steps above the top band") << 2 << 3 << 1117 << 6720 << 0 << 1 << "22" << "0" << "0" << none << "3350";
        QTest::newRow("10.1 kg: one step") << 2 << 3 << 1117 << 1052 << 0 << 1 << "10.1" << "0" << "0" << none << "2300";
        // Relations.
        QTest::newRow("BP-BP") << 2 << 3 << 1117 << 1052 << 0 << 1 << "2.0" << "0" << "0" << none << "1500";
        QTest::newRow("BP-V") << 2 << 3 << 1117 << 6720 << 0 << 1 << "2.0" << "0" << "0" << none << "1700";
        // Swaps the postal codes of the row above and expects the same 1700, so a mixed relation
        // has one price in both directions.
        QTest::newRow("V-BP costs BP-V") << 2 << 3 << 6720 << 1117 << 0 << 1 << "2.0" << "0" << "0" << none << "1700";
        QTest::newRow("V-V") << 2 << 3 << 6720 << 9700 << 0 << 1 << "2.0" << "0" << "0" << none << "1900";
        // The two codes sit on either side of the boundary, which makes the pair a mixed relation
        // at 1700. Were 2000 counted as Budapest the result would be 1500; were 1999 not, 1900.
        QTest::newRow("1999 is Budapest, 2000 is not") << 2 << 3 << 1999 << 2000 << 0 << 1 << "2.0" << "0" << "0" << none << "1700";
        // Tariff sets and modes.
        QTest::newRow("kind 1 reads the normal base set") << 2 << 3 << 1117 << 1052 << int(base_weight) << 1 << "1.0" << "0" << "0" << none << "1000";
        QTest::newRow("promotional set") << 2 << 3 << 1117 << 1052 << int(promotional) << 1 << "1.0" << "0" << "0" << none << "800";
        QTest::newRow("own set") << 2 << 3 << 1117 << 1052 << int(own_set) << 1 << "1.5" << "0" << "0" << none << "900";
        // Mixes two sources in one fee: 900 for 1.5 kg from the own set, 400 for the COD amount
        // from the base bands, and 100 for the SMS, which costs 150 in the base set.
        QTest::newRow("own set: own SMS price, base COD bands") << 2 << 3 << 1117 << 1052 << int(own_set) << 1 << "1.5" << "0" << "30000"
                                                              << QStringList{"delivery_sms_notification", "delivery_pay_at_delivery"} << "1400";
        QTest::newRow("own set: base steps above its top band") << 2 << 3 << 1117 << 1052 << int(own_set) << 1 << "12" << "0" << "0" << none << "1700";
        // 1000 for the weight and 500 for the confidential service, the same amounts a call
        // without a payer gets.
        QTest::newRow("empty kind without own rows falls back") << 2 << 3 << 1117 << 1052 << int(own_set_empty) << 1 << "1.0" << "0" << "0"
                                                              << QStringList{"delivery_confidential"} << "1500";
        // In this mode the number of packs is the measure. The weight of 30 would lie far above
        // the 10.0 top band, yet it leaves no trace in the 1800.
        QTest::newRow("carton mode") << 2 << 3 << 1117 << 1052 << int(base_carton) << 4 << "30" << "0" << "0" << none << "1800";
        QTest::newRow("carton mode, 12 cartons BP-V") << 2 << 3 << 1117 << 6720 << int(base_carton) << 12 << "1" << "0" << "0" << none << "3900";
        QTest::newRow("pallet mode, two pallets") << 3 << 3 << 1117 << 1052 << int(base_pallet) << 2 << "400" << "0" << "0" << none << "28000";
        QTest::newRow("pallet mode, five pallets") << 3 << 3 << 1117 << 1052 << int(base_pallet) << 5 << "400" << "0" << "0" << none << "46000";
        // The pallet mode applies to shipment type 3 in the rows above. Type 2 with the same payer
        // is priced by weight: 2.0 kg gives the usual 1500, and the two packs do not count.
        QTest::newRow("pallet mode weighs a parcel") << 2 << 3 << 1117 << 1052 << int(base_pallet) << 2 << "2.0" << "0" << "0" << none << "1500";
        // The value commission.
        QTest::newRow("commission below its minimum") << 2 << 3 << 1117 << 1052 << int(base_value) << 1 << "0" << "20000" << "0" << none << "800";
        // The rate is 1.5 percent: 100000 gives 1500. The row above would give 300 and is raised
        // to 800; 500000 would give 7500 and is held at 5000. The weight is 0 in these rows
        // without causing -13, because this mode does not measure it.
        QTest::newRow("commission between") << 2 << 3 << 1117 << 1052 << int(base_value) << 1 << "0" << "100000" << "0" << none << "1500";
        QTest::newRow("commission above its maximum") << 2 << 3 << 1117 << 1052 << int(base_value) << 1 << "0" << "500000" << "0" << none << "5000";
        // 1.5 percent of 123456.78 is 1851.8517, so the row shows that the commission is rounded
        // to two decimals and not to whole units.
        QTest::newRow("commission to the fillér") << 2 << 3 << 1117 << 1052 << int(base_value) << 1 << "0" << "123456.78" << "0" << none << "1851.85";
        // Services.
        QTest::newRow("two service flags") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "0" << "0"
                                           << QStringList{"delivery_sms_notification", "delivery_confidential"} << "1650";
        // The weight accounts for 1000 in the COD rows, and the rest is the COD fee: 400 for 30000
        // here, 460 for 75000 and 420 for 50000.05.
        QTest::newRow("COD within its band") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "0" << "30000"
                                             << QStringList{"delivery_pay_at_delivery"} << "1400";
        QTest::newRow("COD above its top band") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "0" << "75000"
                                                << QStringList{"delivery_pay_at_delivery"} << "1460";
        // Five hundredths above 50000 already cost a step of 20. An amount cut to whole units
        // before the comparison would miss it.
        QTest::newRow("COD of 50000.05 takes a step") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "0" << "50000.05"
                                                      << QStringList{"delivery_pay_at_delivery"} << "1420";
        // The flag, not the amount, switches the service on: 75000 without it adds nothing to the
        // 1000 for the weight.
        QTest::newRow("COD amount without its flag") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "0" << "75000" << none << "1000";
        QTest::newRow("insurance plus above its top band") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "120000" << "0"
                                                           << QStringList{"delivery_insurance_plus"} << "1600";
        // 7 kg costs 2000 in the third band, and the replacement parcel adds 1200 that is looked
        // up by the same weight.
        QTest::newRow("replacement parcel by weight") << 2 << 3 << 1117 << 1052 << 0 << 1 << "7" << "0" << "0"
                                                      << QStringList{"delivery_rshipment"} << "3200";
        QTest::newRow("replacement parcel above its top band") << 2 << 3 << 1117 << 1052 << 0 << 1 << "21" << "0" << "0"
                                                               << QStringList{"delivery_rshipment"} << "4300";
        // Error codes.
        QTest::newRow("no such customer") << 2 << 3 << 1117 << 1052 << int(no_such_customer) << 1 << "1.0" << "0" << "0" << none << "-10";
        QTest::newRow("unknown tariff kind") << 2 << 3 << 1117 << 1052 << int(unknown_kind) << 1 << "1.0" << "0" << "0" << none << "-11";
        // The 0 arrives as NULL and gives -12, the same code that the out-of-range 999 gets in the
        // next row.
        QTest::newRow("no consignee postal code") << 2 << 3 << 1117 << 0 << 0 << 1 << "1.0" << "0" << "0" << none << "-12";
        QTest::newRow("postal code out of range") << 2 << 3 << 999 << 1052 << 0 << 1 << "1.0" << "0" << "0" << none << "-12";
        QTest::newRow("no weight") << 2 << 3 << 1117 << 1052 << 0 << 1 << "0" << "0" << "0" << none << "-13";
        QTest::newRow("no band for the type") << 1 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "0" << "0" << none << "-20";
        // Service 2 has bands that leave 1.5 uncovered, which gives -21. The same service at 6 kg
        // lies above its top band and has no step price, which gives -23; the two cases must stay
        // distinct.
        QTest::newRow("a measure in a gap") << 2 << 2 << 1117 << 1052 << 0 << 1 << "1.5" << "0" << "0" << none << "-21";
        QTest::newRow("a band without its price") << 2 << 14 << 6720 << 9700 << 0 << 1 << "1.0" << "0" << "0" << none << "-22";
        QTest::newRow("above the top band without steps") << 2 << 2 << 1117 << 1052 << 0 << 1 << "6" << "0" << "0" << none << "-23";
        // A service that is asked for but has no price must fail the whole fee. Returning 1000 for
        // the weight alone would hide the missing tariff.
        QTest::newRow("a set service without its price") << 2 << 3 << 1117 << 1052 << 0 << 1 << "1.0" << "0" << "0"
                                                         << QStringList{"delivery_fuel_surcharge"} << "-41";
    }

    void by_values()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, type);
        QFETCH(int, service);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, payer);
        QFETCH(int, packs);
        QFETCH(QString, weight);
        QFETCH(QString, value);
        QFETCH(QString, cod);
        QFETCH(QStringList, flags);
        QFETCH(QString, expected);
        const Value fee = by_values(type, service, from, to, payer, packs, weight, value, cod, flags);
        QCOMPARE(fee.to_text(), fee_value(expected).to_text());
    }

    // A stored shipment: its payer, its two postal codes and its measure.
    // The fee rules keep the tariff rows and sets they read: a change that
    // another workstation commits is priced as soon as the server has told
    // (PostgreSQL) or at once (SQLite), and a unit of work prices its own
    // changes before it commits them and the old ones after a rollback.
    void kept_tariffs_follow_every_change()
    {
        // The changes below are committed, so on the shared database they would turn the 1000 that
        // stored() expects later into 1111.
        PAKRO_NEED_DATABASE();
        test::test_database mine;
        server::init_db(mine.conn());
        write(mine.conn());
        // A second connection plays the other workstation; fee() always prices on the first one.
        auto other = mine.connect();
        auto fee = [&](int payer, const char *weight) {
            return by_values_on(mine.conn(), 2, 3, 1117, 1052, payer, 1, QString::fromLatin1(weight), "0", "0", {});
        };
        // The first call loads the tariff and the second repeats it with nothing changed. By the
        // time of the update there are kept rows that could go stale.
        QCOMPARE(fee(0, "1.0"), fee_value("1000"));
        QCOMPARE(fee(0, "1.0"), fee_value("1000"));
        QCOMPARE(fee(own_set, "1.5"), fee_value("900"));
        other->execute("UPDATE tariff_weight SET price_bpbp = ? WHERE customer_id IS NULL AND tariff_id = 1 AND value_max = ?",
                       {money("1111"), money("1.0")});
        // Another connection's commit may take a moment to be noticed, so the fee is asked for
        // again, with events processed in between, until it matches or three seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(fee(0, "1.0"), fee_value("1111"), 3000);
        // the customer's set moves to the normal base set
        other->execute("UPDATE customer SET tariff_id = 1 WHERE customer_id = ?", {Value(int(own_set))});
        // Only the customer row changes here, not a price. 1.5 kg lies above the band that was set
        // to 1111, so the base set still gives 1500 in place of the own set's 900.
        QTRY_COMPARE_WITH_TIMEOUT(fee(own_set, "1.5"), fee_value("1500"), 3000);

        // From here on the change is made on the pricing connection itself, so plain QCOMPARE is
        // used: the new price must be there at once, without waiting.
        mine.conn().begin();
        mine.conn().execute("UPDATE tariff_weight SET price_bpbp = ? WHERE customer_id IS NULL AND tariff_id = 1 AND value_max = ?",
                            {money("1222"), money("1.0")});
        QCOMPARE(fee(0, "1.0"), fee_value("1222"));
        mine.conn().rollback();
        // Back to the last committed price, not to the original 1000. The second call makes sure
        // that 1222 was not kept from inside the unit of work.
        QCOMPARE(fee(0, "1.0"), fee_value("1111"));
        QCOMPARE(fee(0, "1.0"), fee_value("1111"));
    }

    // Each row isolates one choice the procedure makes from stored columns. A shipper postal code
    // of 0 leaves the shipper out, and the fee is then that of a Budapest sender, in line with the
    // 1111 given to both customers.
    void stored_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("partner_pays");
        QTest::addColumn<int>("partner");
        QTest::addColumn<int>("shipper_postal_code");
        QTest::addColumn<int>("consignee_postal_code");
        QTest::addColumn<QStringList>("weights");  // declared, measured, dimensional, measured dimensional ("" empty)
        QTest::addColumn<QString>("expected");
        // 6.4 is the largest of the three and falls in the third band at 2000; by the measured 4.0
        // the fee would be 1500.
        QTest::newRow("dimensional weight wins") << 60 << false << 0 << 0 << 1052 << QStringList{"3.2", "4.0", "6.4", ""} << "2000";
        QTest::newRow("measured weight wins over declared") << 60 << false << 0 << 0 << 1052 << QStringList{"0.8", "4.0", "", ""} << "1500";
        QTest::newRow("measured 0 counts as empty") << 60 << false << 0 << 0 << 1052 << QStringList{"0.9", "0", "", ""} << "1000";
        // A measured figure replaces the declared one of its kind even when it is smaller: 6 gives
        // 2000, whereas 12 would lie above the top band and cost more.
        QTest::newRow("measured dimensional weight") << 60 << false << 0 << 0 << 1052 << QStringList{"0.9", "", "12", "6"} << "2000";
        QTest::newRow("the partner pays") << 60 << true << 42 << 0 << 1052 << QStringList{"1.5", "", "", ""} << "900";
        // The same partner as in the row above, with the flag off: the fee goes back from the
        // partner's 900 to the base set's 1500.
        QTest::newRow("a partner without the flag does not") << 60 << false << 42 << 0 << 1052 << QStringList{"1.5", "", "", ""} << "1500";
        QTest::newRow("the customer's cost bearer pays") << 61 << false << 0 << 0 << 1052 << QStringList{"1.0", "", "", ""} << "800";
        // Both ends are outside Budapest, so 1900. Had the customer's own 1111 been used, the
        // relation would be mixed and cost 1700.
        QTest::newRow("the shipper's postal code") << 60 << false << 0 << 9021 << 6720 << QStringList{"2.0", "", "", ""} << "1900";
        QTest::newRow("no consignee") << 60 << false << 0 << 0 << 0 << QStringList{"2.0", "", "", ""} << "-12";
    }

    void stored()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, customer);
        QFETCH(bool, partner_pays);
        QFETCH(int, partner);
        QFETCH(int, shipper_postal_code);
        QFETCH(int, consignee_postal_code);
        QFETCH(QStringList, weights);
        QFETCH(QString, expected);
        // The slot runs once for each data row on the same database, so the two customers are
        // inserted on the first pass only. Customer 61 differs by its last argument, the
        // promotional customer who bears its costs.
        if (conn().query("SELECT 1 FROM customer WHERE customer_id = 60").empty()) {
            fees_example::customer(conn(), 60, Value(1), Value(1), 1111);
            fees_example::customer(conn(), 61, Value(1), Value(1), 1111, Value(int(promotional)));
        }
        // An empty string becomes NULL while "0" is stored as a zero; the rows need both to show
        // that a measured 0 is treated like a missing one.
        auto weight = [&](int i) { return weights[i].isEmpty() ? Value() : money(weights[i].toLatin1()); };
        // The number is made from the row's tag and cut to 20 characters. To keep the numbers
        // distinct, a new row's tag must differ from the others within its first 19.
        columns row = {{"tracking_number", Value(QStringLiteral("T%1").arg(QTest::currentDataTag()).left(20))},
                       {"customer_id", Value(customer)},
                       {"shipment_type_id", Value(2)},
                       {"service_id", Value(3)},
                       {"shipment_packs", Value(1)},
                       {"expense_incuring_partner", Value(partner_pays)},
                       {"expense_incuring_partner_id", Value(partner)},
                       {"shipment_weight", weight(0)},
                       {"shipment_weight_measured", weight(1)},
                       {"shipment_dweight", weight(2)},
                       {"shipment_dweight_measured", weight(3)}};
        // With a postal code of 0 no shipper is inserted and the column is left out of the
        // shipment. The consignee below works the same way, which is how the last row arrives at
        // -12.
        if (shipper_postal_code)
            row.emplace_back("shipper_id", insert(conn(), "shipper", {{"customer_id", Value(customer)}, {"name", Value("Feladó")},
                                                                      {"postal_code", Value(shipper_postal_code)}},
                                                  "shipper_id"));
        if (consignee_postal_code)
            row.emplace_back("consignee_id", insert(conn(), "consignee", {{"customer_id", Value(customer)}, {"name", Value("Címzett")},
                                                                          {"postal_code", Value(consignee_postal_code)}},
                                                    "consignee_id"));
        const Value id = insert(conn(), "pickup", row, "pickup_id");
        // The procedure takes only the shipment's key and reads everything else from the stored
        // row; the fee comes back in p[1].
        std::vector<db::proc_param> p = {db::proc_param(id), db::proc_param(Value(), true)};
        conn().call_procedure(QStringLiteral("dbo.get_transportation_cost"), p);
        QCOMPARE(p[1].value.to_text(), fee_value(expected).to_text());
    }

    // Checks that the flag columns of a stored shipment reach the pricing rules. The replacement
    // parcel's column is delivery_replacement_shipment, while the parameter for the same service
    // is called delivery_rshipment, so the two have to be mapped.
    void stored_flags_are_the_shipments()
    {
        PAKRO_NEED_DATABASE();
        const Value customer = fees_example::customer(conn(), 62, Value(1), Value(1), 1111);
        const Value consignee = insert(conn(), "consignee", {{"customer_id", customer}, {"postal_code", Value(1052)}}, "consignee_id");
        const Value id = insert(conn(), "pickup",
                                {{"tracking_number", Value("CSERE1")}, {"customer_id", customer}, {"consignee_id", consignee},
                                 {"shipment_type_id", Value(2)}, {"service_id", Value(3)}, {"shipment_weight", money("7")},
                                 {"delivery_replacement_shipment", Value(true)}, {"delivery_sms_notification", Value(true)},
                                 {"delivery_pay_at_delivery", Value(true)}, {"shipment_pay_at_delivery_amount", money("75000")}},
                                "pickup_id");
        std::vector<db::proc_param> p = {db::proc_param(id), db::proc_param(Value(), true)};
        conn().call_procedure(QStringLiteral("dbo.get_transportation_cost"), p);
        // 2000 by weight, 1200 the replacement parcel, 150 SMS, 460 cash on delivery.
        QCOMPARE(p[1].value.to_text(), QStringLiteral("3810.00"));
    }

    // An unknown key yields NULL, neither an exception nor one of the negative codes, so callers
    // must check for NULL before reading a number.
    void unknown_shipment_is_null()
    {
        PAKRO_NEED_DATABASE();
        std::vector<db::proc_param> p = {db::proc_param(Value(987654)), db::proc_param(Value(), true)};
        conn().call_procedure(QStringLiteral("dbo.get_transportation_cost"), p);
        QVERIFY(p[1].value.is_null());
    }

    void wrong_parameter_count_is_refused()
    {
        PAKRO_NEED_DATABASE();
        // One fewer than the 35 that by_values_on() sends. The values do not matter, as the count
        // alone must cause the refusal.
        std::vector<db::proc_param> p(34);
        try {
            conn().call_procedure(QStringLiteral("dbo.get_transportation_cost_by_values"), p);
            QFAIL("34 parameters were taken");
        } catch (const db::error &e) {
            // The text is matched with both counts in it, so another database error would not pass
            // for the expected one.
            QVERIFY(e.message().contains(QStringLiteral("35 paramétert vár, 34 érkezett")));
        }
    }

    // The subcontractor behind the courier sets the prices. For courier 1 the first row adds 150
    // for the type, 50 for the service, 20 for the SMS and 300 for the final return, 520 in all.
    void courier_cost_data()
    {
        QTest::addColumn<int>("courier");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("packs");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("expected");
        const QStringList two{"delivery_sms_notification", "delivery_final_return"};
        QTest::newRow("type, service and two options") << 1 << 2 << 3 << 1 << two << "520";
        QTest::newRow("packs play no part") << 1 << 2 << 3 << 10 << two << "520";
        QTest::newRow("no option") << 1 << 2 << 3 << 1 << QStringList() << "200";
        QTest::newRow("the replacement parcel's own column") << 1 << 2 << 3 << 1 << QStringList{"delivery_rshipment"} << "233.50";
        QTest::newRow("an option without its price") << 1 << 2 << 3 << 1 << QStringList{"delivery_email_notification"} << "-108";
        QTest::newRow("no such courier") << 99 << 2 << 3 << 1 << two << "-101";
        QTest::newRow("a courier of no subcontractor") << 2 << 2 << 3 << 1 << two << "-102";
        QTest::newRow("no price row for the type") << 1 << 1 << 3 << 1 << two << "-103";
        QTest::newRow("an empty type price") << 1 << 3 << 3 << 1 << two << "-104";
        QTest::newRow("no price row for the service") << 1 << 2 << 8 << 1 << two << "-105";
        // Courier 3 belongs to subcontractor 2, which has no options row. That matters only once
        // an option is set: the next row has none and gets 50 + 25 = 75.
        QTest::newRow("no options row") << 3 << 2 << 3 << 1 << two << "-107";
        QTest::newRow("no options row and no option") << 3 << 2 << 3 << 1 << QStringList() << "75";
    }

    void courier_cost()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, courier);
        QFETCH(int, type);
        QFETCH(int, service);
        QFETCH(int, packs);
        QFETCH(QStringList, flags);
        QFETCH(QString, expected);
        // courier_cost() and pickup_function() share these rows, and either may be the first to
        // run when tests are picked one by one.
        if (conn().query("SELECT 1 FROM subcontractor").empty())
            write_subcontractors();
        std::vector<db::proc_param> p = {Value(type), Value(service), Value(courier), Value(packs)};
        // The courier procedure takes only the first courier_flag_count entries of fee_flags(), in
        // that order. Names are looked up with contains(), so one that is misspelt sets nothing
        // and raises no alarm, unlike in flag_index().
        for (int i = 0; i < server::courier_flag_count; ++i)
            p.emplace_back(flags.contains(QString::fromLatin1(server::fee_flags()[static_cast<size_t>(i)].parameter)) ? 1 : 0);
        p.emplace_back(Value(), true);
        conn().call_procedure(QStringLiteral("dbo.get_courier_cost_by_values"), p);
        QCOMPARE(p.back().value.to_text(), fee_value(expected).to_text());
    }

    // The scalar function as the cost sheet calls it: the subcontractor, then
    // twenty flags in the option columns' order without the replacement parcel.
    void pickup_function_data()
    {
        QTest::addColumn<int>("subcontractor");
        QTest::addColumn<int>("flag");  // 1 to 20, the one set
        QTest::addColumn<QString>("expected");
        // The prices used here differ from each other and from the replacement parcel's 33.50, so
        // a flag that is off by one position shows up as a wrong amount or as -108.
        QTest::newRow("the twentieth is the pickup") << 1 << 20 << "250";
        QTest::newRow("the tenth is cash on delivery") << 1 << 10 << "33";
        QTest::newRow("the fifteenth is payment refused") << 1 << 15 << "44";
        QTest::newRow("an empty price") << 1 << 17 << "-108";
        QTest::newRow("no options row") << 2 << 20 << "-107";
    }

    void pickup_function()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, subcontractor);
        QFETCH(int, flag);
        QFETCH(QString, expected);
        if (conn().query("SELECT 1 FROM subcontractor").empty())
            write_subcontractors();
        // Builds 21 arguments, the subcontractor and twenty flags with a single 1 among them, and
        // the same number of placeholders for the query.
        std::vector<Value> args = {Value(subcontractor)};
        QStringList marks;
        for (int i = 1; i <= 20; ++i)
            args.emplace_back(i == flag ? 1 : 0);
        for (int i = 0; i < 21; ++i)
            marks << QStringLiteral("?");
        const db::result_set r = conn().query(
            QStringLiteral("SELECT dbo.get_courier_cost_delivery_options_by_values(%1) AS Dij").arg(marks.join(", ")), args);
        // PostgreSQL folds an unquoted alias to lower case, so the column name is compared without
        // regard to case.
        QCOMPARE(r.columns.front().name.toLower(), QStringLiteral("dij"));
        QCOMPARE(r.scalar().to_decimal().rounded(2).to_string(), fee_value(expected).to_text());
    }

private:
    // Lays out the gaps that the error rows depend on: courier 2 has no subcontractor, type 3 has
    // a row with an empty price, type 1 has no row, and only subcontractor 1 has an options row.
    // Filling one of them changes an expected code.
    void write_subcontractors()
    {
        for (int id : {1, 2})
            insert(conn(), "subcontractor", {{"subcontractor_id", Value(id)}, {"name", Value(QStringLiteral("Alvállalkozó %1").arg(id))}});
        insert(conn(), "courier", {{"courier_id", Value(1)}, {"name", Value("Futár Egy")}, {"subcontractor_id", Value(1)}});
        insert(conn(), "courier", {{"courier_id", Value(2)}, {"name", Value("Saját futár")}});
        insert(conn(), "courier", {{"courier_id", Value(3)}, {"name", Value("Futár Kettő")}, {"subcontractor_id", Value(2)}});
        for (int sub : {1, 2}) {
            insert(conn(), "tariff_subcontractor_shipment_type",
                   {{"subcontractor_id", Value(sub)}, {"shipment_type_id", Value(2)}, {"price", money(sub == 1 ? "150" : "50")}});
            insert(conn(), "tariff_subcontractor_shipment_type",
                   {{"subcontractor_id", Value(sub)}, {"shipment_type_id", Value(3)}, {"price", Value()}});
            insert(conn(), "tariff_subcontractor_service_type",
                   {{"subcontractor_id", Value(sub)}, {"service_type_id", Value(3)}, {"price", money(sub == 1 ? "50" : "25")}});
        }
        // Options not listed here stay without a price, which is what the -108 rows rely on.
        insert(conn(), "tariff_subcontractor_delivery_options",
               {{"subcontractor_id", Value(1)}, {"delivery_sms_notification", money("20")}, {"delivery_final_return", money("300")},
                {"delivery_pickup_request", money("250")}, {"delivery_pay_at_delivery", money("33")},
                {"delivery_pay_refused", money("44")}, {"delivery_replacement_shipment", money("33.50")}});
    }
};

// The tests need an event loop but no window system, so the guiless main is enough. The moc file
// follows because a Q_OBJECT class defined in a .cpp file must be complete before its generated
// code is included.
QTEST_GUILESS_MAIN(test_fees)
#include "test_fees.moc"
