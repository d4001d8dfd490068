/*
 * Compares catables' forwarders with fixed answers and, for file names, with the cutils helper
 * itself. It covers text conversion with optional quotes, number wording and integer parsing.
 */
#include "services/catables.h"

#include <QTest>
#include <type_traits>

using core::Value;
using services::catables;

class test_facade_forwarders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void to_string_quotes_and_keeps_null()
    {
        QCOMPARE(catables::ToString(Value("alma"), true).as_text(), QStringLiteral("'alma'"));
        QVERIFY(catables::ToString(Value(), true).is_null());
        QCOMPARE(catables::ToString(Value(QDate(2012, 3, 24))).as_text(), QStringLiteral("2012.03.24"));
    }

    void forwarders_give_the_helpers_answers()
    {
        // A compile-time check: declval creates no object and decltype runs nothing, so no
        // registry is touched.
        static_assert(std::is_void_v<decltype(std::declval<catables &>().writeregistrystring(QString(), QString()))>);
        QCOMPARE(catables::Num2Word(Value(1000000000)), QStringLiteral("egymilliárd"));
        QCOMPARE(catables::ConvertFileNameToValid("a/b"), services::cutils::ConvertFileNameToValid("a/b"));
        QCOMPARE(catables::ToInt(Value("12")).to_int(), 12);
    }
};

QTEST_GUILESS_MAIN(test_facade_forwarders)
#include "test_facade_forwarders.moc"
