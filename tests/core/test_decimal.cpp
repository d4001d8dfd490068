#include "core/decimal.h"
#include "core/value.h"

#include <QTest>

using core::Decimal;
using core::Value;

class test_decimal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sums_are_exact()
    {
        const Decimal a = *Decimal::parse("0.1");
        const Decimal b = *Decimal::parse("0.2");
        QCOMPARE((a + b).rounded(2).to_string(), QStringLiteral("0.30"));
        QVERIFY(a + b == *Decimal::parse("0.3"));
    }

    void rounding_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("out");
        QTest::newRow("half up") << "412.565" << 2 << "412.57";
        QTest::newRow("below half") << "412.564999" << 2 << "412.56";
        QTest::newRow("negative half away from zero") << "-412.565" << 2 << "-412.57";
        QTest::newRow("to whole forint") << "412.50" << 0 << "413";
        QTest::newRow("whole forint down") << "412.49" << 0 << "412";
        QTest::newRow("widen") << "3" << 2 << "3.00";
        QTest::newRow("gross sum") << "12347.4" << 0 << "12347";
        QTest::newRow("small") << "0.005" << 2 << "0.01";
        QTest::newRow("negative small") << "-0.004" << 2 << "0.00";
    }
    void rounding()
    {
        QFETCH(QString, in);
        QFETCH(int, scale);
        QFETCH(QString, out);
        QCOMPARE(Decimal::parse(in)->rounded(scale).to_string(), out);
    }

    void parse_refuses_garbage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "12a";
        QTest::newRow("two points") << "1.2.3";
        QTest::newRow("lone sign") << "-";
        QTest::newRow("too long") << QString(40, u'9');
    }
    void parse_refuses_garbage()
    {
        QFETCH(QString, text);
        QVERIFY(!Decimal::parse(text).has_value());
    }

    void from_double_reads_the_intended_digits()
    {
        // 412.565 is 412.56499999... as a double; read through 15 digits it is 412.565 again.
        QCOMPARE(Decimal::from_double(412.565).rounded(2).to_string(), QStringLiteral("412.57"));
        QCOMPARE(Decimal::from_double(47.49791234).to_string(), QStringLiteral("47.49791234"));
        QCOMPARE(Decimal::from_double(-0.3).to_string(), QStringLiteral("-0.3"));
        QCOMPARE(Decimal::from_double(0).to_string(), QStringLiteral("0"));
        // Straight to a scale, as NUMERIC columns are read: the same rule.
        QCOMPARE(Decimal::from_double(412.565, 2).to_string(), QStringLiteral("412.57"));
        QCOMPARE(Decimal::from_double(-412.565, 2).to_string(), QStringLiteral("-412.57"));
        QCOMPARE(Decimal::from_double(412.564999, 2).to_string(), QStringLiteral("412.56"));
        QCOMPARE(Decimal::from_double(0.1 + 0.2, 2).to_string(), QStringLiteral("0.30"));
        QCOMPARE(Decimal::from_double(47.49791234, 8).to_string(), QStringLiteral("47.49791234"));
        QCOMPARE(Decimal::from_double(12347.4, 0).to_string(), QStringLiteral("12347"));
        QCOMPARE(Decimal::from_double(99999999.99, 2).to_string(), QStringLiteral("99999999.99"));
    }

    void arithmetic()
    {
        const Decimal price = *Decimal::parse("1234.50");
        const Decimal rate = *Decimal::parse("1.27");
        QCOMPARE((price * rate).rounded(2).to_string(), QStringLiteral("1567.82"));
        QCOMPARE(Decimal::from_int(10).divided(Decimal::from_int(3), 2).to_string(), QStringLiteral("3.33"));
        QCOMPARE(Decimal::from_int(2).divided(Decimal::from_int(3), 2).to_string(), QStringLiteral("0.67"));
        QVERIFY(*Decimal::parse("1.10") == *Decimal::parse("1.1"));
        QVERIFY(*Decimal::parse("-1") < *Decimal::parse("0.5"));
        QVERIFY_THROWS_EXCEPTION(core::decimal_overflow, Decimal(INT64_MAX, 0) + Decimal(1, 0));
    }

    // Each of these used to wrap silently (or divide by zero) instead of refusing.
    void refuses_what_it_cannot_hold()
    {
        using core::decimal_overflow;
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, -Decimal(INT64_MIN, 0));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal(INT64_MAX, 0).divided(Decimal(1, 18), 18));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal(INT64_MIN, 0).divided(Decimal(-1, 0), 0));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal(INT64_MIN, 0) - Decimal(1, 0));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal::from_int(1).divided(Decimal::from_int(3), 19));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal(1, 19));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal(1, -1));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal::from_int(1).rounded(-30));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal::from_int(1).widened(2000000000));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal::from_double(1e300));
        QVERIFY_THROWS_EXCEPTION(decimal_overflow, Decimal::from_double(-1e19));
        // What fits still comes out exact.
        QCOMPARE(Decimal(INT64_MAX, 18).divided(Decimal(1, 0), 18), Decimal(INT64_MAX, 18));
        QCOMPARE(Decimal(1, 18).divided(Decimal(INT64_MAX, 0), 18), Decimal(0, 18));
        QCOMPARE((-Decimal(INT64_MAX, 2)).to_string(), QStringLiteral("-92233720368547758.07"));
    }

    void conform_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Value>("in");
        QTest::addColumn<QString>("out");   // empty: refused
        QTest::newRow("C pads") << "C(5)" << Value("ab") << "ab   ";
        QTest::newRow("V keeps") << "V(5)" << Value("ab") << "ab";
        QTest::newRow("V accented fits") << "V(20)" << Value(QString::fromUtf8("árvíztűrő tükörfúróg")) << QString::fromUtf8("árvíztűrő tükörfúróg");
        QTest::newRow("V too long refused") << "V(20)" << Value(QString::fromUtf8("árvíztűrő tükörfúrógé")) << "";
        QTest::newRow("N rounds") << "N(10,2)" << Value("412.565") << "412.57";
        QTest::newRow("N keeps 8 decimals") << "N(10,8)" << Value("47.12345678") << "47.12345678";
        QTest::newRow("N too many digits refused") << "N(10,2)" << Value("123456789.1") << "";
        QTest::newRow("N(14,0) big key") << "N(14,0)" << Value(qint64(20120314101530)) << "20120314101530";
        QTest::newRow("I out of range refused") << "I" << Value(qint64(2147483648)) << "";
        QTest::newRow("I from fraction refused") << "I" << Value("1.5") << "";
        QTest::newRow("L from 1") << "L" << Value(1) << "1";
        QTest::newRow("N beyond 64 bits refused") << "N(18,2)" << Value("9223372036854775807") << "";
        // The servers count characters, not UTF-16 units.
        const QString nineteen = QString::fromUtf8("Megjegyzés 1234567 ");
        const QString smile = QString::fromUtf8("😀");
        QTest::newRow("V(20) with a character beyond 16 bits fits") << "V(20)" << Value(nineteen + smile) << nineteen + smile;
        QTest::newRow("V(20) one character more refused") << "V(20)" << Value(nineteen + smile + "x") << "";
        QTest::newRow("C(20) pads by characters") << "C(20)" << Value(nineteen.left(18) + smile) << nineteen.left(18) + smile + " ";
        QTest::newRow("C(20) exactly full") << "C(20)" << Value(nineteen + smile) << nineteen + smile;
        QTest::newRow("C(3) sheds its own padding only") << "C(3)" << Value("a" + smile + "b   ") << "a" + smile + "b";
        QTest::newRow("T from dotted text") << "T" << Value("2012.01.13 08:30") << "2012-01-13 08:30:00";
    }
    void conform()
    {
        QFETCH(QString, type);
        QFETCH(Value, in);
        QFETCH(QString, out);
        const auto t = *core::field_type::parse(type);
        if (out.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(core::value_error, core::conform(in, t, "x"));
        } else {
            QCOMPARE(core::conform(in, t).to_text(), out);
        }
    }
};

QTEST_GUILESS_MAIN(test_decimal)
#include "test_decimal.moc"
