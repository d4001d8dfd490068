/*
 * Checks the rate table of services::cAFA and the reset of services::delivery_options_class. Qt
 * Test runs each private slot and feeds vat_cells once per row of vat_cells_data, so the columns
 * there must match its QFETCH names and types. The other slots build their own objects and share
 * no state.
 */
#include "services/afa.h"
#include "services/delivery_options.h"

#include <QTest>

using core::Decimal;
using core::Value;

class test_shipment_vat_and_options : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void vat_cells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<Value>("expected");
        // Decimal takes the unscaled digits and then the number of decimals, so (127, 2) is 1.27.
        QTest::newRow("standard multiplier") << 3 << 1 << Value(Decimal(127, 2));
        QTest::newRow("standard fraction") << 3 << 3 << Value(Decimal(27, 2));
        QTest::newRow("first percentage") << 1 << 2 << Value(Decimal(18, 0));
        QTest::newRow("second caption") << 2 << 4 << Value("25%");
        QTest::newRow("zero caption") << 4 << 4 << Value("0%");
        QTest::newRow("zero percentage") << 4 << 2 << Value(Decimal(0, 0));
    }
    void vat_cells()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(Value, expected);
        services::cAFA t;
        QCOMPARE(t.AFAx(row, column), expected);
        t.Inicializalas(true);   // the special mode fills the same table
        QCOMPARE(t.AFAx(row, column), expected);
        // Column 1 is the multiplier that afa(row) returns.
        QCOMPARE(t.afa(row), t.AFAx(row, 1).as_decimal());
    }

    void a_net_fee_becomes_gross_by_the_standard_rate()
    {
        QCOMPARE((Decimal::from_int(1000) * services::oafa().afa(3)).rounded(0), Decimal::from_int(1270));
        // 10.50 * 1.27 = 13.335, which rounds to 13.
        QCOMPARE((Decimal(1050, 2) * services::oafa().afa(3)).rounded(0), Decimal::from_int(13));
    }

    void reset_gives_the_defaults_back()
    {
        services::delivery_options_class o;
        o.customer_id = Value(42);
        o.weight = Decimal(125, 1);
        o.delivery_truck2 = 1;
        o.shipment_type_id = 3;
        o.ResetValues();
        QVERIFY(o.customer_id.is_null());
        QCOMPARE(o.weight, Decimal(0, 1));
        QCOMPARE(o.delivery_truck2, 0);
        QCOMPARE(o.shipment_type_id, 0);
        // The order of flags() matters: courier_cost_flag_count marks where the leading courier
        // cost group ends, and delivery_truck2 stays last.
        const auto f = o.flags();
        QCOMPARE(QByteArray(f.front().first), QByteArray("delivery_pay_at_delivery"));
        QCOMPARE(QByteArray(f[services::delivery_options_class::courier_cost_flag_count - 1].first),
                 QByteArray("delivery_pickup_request"));
        QCOMPARE(QByteArray(f.back().first), QByteArray("delivery_truck2"));
    }
};

QTEST_GUILESS_MAIN(test_shipment_vat_and_options)
#include "test_shipment_vat_and_options.moc"
