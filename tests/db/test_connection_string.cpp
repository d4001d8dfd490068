/*
 * Checks how connection_string reads and writes its key=value text, and how db::rewrite_sql turns
 * one SQL text into the form each backend takes. Connection texts are parsed and their fields read
 * back, or built with set(), written with text() and parsed again. No database is opened.
 */
#include "db/connection_string.h"
#include "db/dialect.h"

#include <QTest>

using db::backend;
using db::connection_string;

class test_connection_string : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parses_the_settings_form()
    {
        auto cs = connection_string::parse(
            "Provider=PostgreSQL;Uid=pakro;Pwd=titok;Initial Catalog=PAKROZ;Data Source=10.0.0.5,5433;Encrypt=no");
        QVERIFY(cs);
        QCOMPARE(*cs->provider(), backend::postgres);
        QCOMPARE(cs->host(), QStringLiteral("10.0.0.5"));
        QCOMPARE(cs->port(), 5433);
        QVERIFY(!cs->encrypt());
        // Keys are found without regard to case: the text has "Initial Catalog".
        QCOMPARE(cs->value("initial catalog"), QStringLiteral("PAKROZ"));
        QVERIFY(!cs->masked().contains("titok"));
    }

    void values_that_could_add_a_key_round_trip_data()
    {
        QTest::addColumn<QString>("password");
        // Written without quoting, this password would read back as Pwd=ab followed by a second
        // Uid, which is why the test checks Uid too.
        QTest::newRow("semicolon") << "ab;Uid=admin";
        QTest::newRow("equals") << "a=b";
        QTest::newRow("quotes") << "say \"hi\" 'x'";
        QTest::newRow("outer blanks") << "  pw  ";
        QTest::newRow("accented") << QString::fromUtf8("jelszó;ő");
    }
    void values_that_could_add_a_key_round_trip()
    {
        QFETCH(QString, password);
        connection_string cs;
        cs.set("Provider", "PostgreSQL");
        cs.set("Uid", "pakro");
        cs.set("Pwd", password);
        auto back = connection_string::parse(cs.text());
        QVERIFY(back);
        QCOMPARE(back->value("Pwd"), password);
        QCOMPARE(back->value("Uid"), QStringLiteral("pakro"));
        QVERIFY(!back->masked().contains(password));
    }

    void refuses_broken_text()
    {
        QVERIFY(!connection_string::parse("Provider=SQLite;Pwd=\"unclosed"));
        // A part without an equals sign is refused, while the empty parts left by doubled or
        // closing semicolons are passed over.
        QVERIFY(!connection_string::parse("just words"));
        QVERIFY(connection_string::parse("Provider=SQLite;;Data Source=x.db;"));
        // Encryption is on when the key is absent; it takes Encrypt=no, as in the first test, to
        // turn it off.
        QVERIFY(connection_string::parse("Provider=SQLite")->encrypt());
    }

    void dialect_rewrites_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("postgres");
        QTest::newRow("top") << "SELECT TOP 200 a, b from t ORDER BY a DESC" << "SELECT a, b from t ORDER BY a DESC LIMIT 200"
                             << "SELECT a, b from t ORDER BY a DESC LIMIT 200";
        QTest::newRow("top lower case") << "select top 5 a from t" << "select a from t LIMIT 5" << "select a from t LIMIT 5";
        // Only the bracketed name changes; user_id stays bare.
        QTest::newRow("user table") << "SELECT user_id from [user] where login_id = ?" << "SELECT user_id from \"user\" where login_id = ?"
                                    << "SELECT user_id from \"user\" where login_id = $1";
        QTest::newRow("dbo views") << "SELECT a from dbo.pickups where x = ? and y = ?" << "SELECT a from pickups where x = ? and y = ?"
                                   << "SELECT a from pickups where x = $1 and y = $2";
        // The question mark inside the literal is not counted, so the real parameter becomes $1
        // and not $2.
        QTest::newRow("quoted text kept") << "SELECT '?[x]dbo.' , a from t where b = ?" << "SELECT '?[x]dbo.' , a from t where b = ?"
                                          << "SELECT '?[x]dbo.' , a from t where b = $1";
    }
    void dialect_rewrites()
    {
        QFETCH(QString, in);
        QFETCH(QString, sqlite);
        QFETCH(QString, postgres);
        QCOMPARE(db::rewrite_sql(in, backend::sqlite), sqlite);
        QCOMPARE(db::rewrite_sql(in, backend::postgres), postgres);
    }
};

QTEST_GUILESS_MAIN(test_connection_string)
#include "test_connection_string.moc"
