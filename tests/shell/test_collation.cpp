/*
 * Checks that the database sorts text in the same Hungarian order as the program does in memory.
 * The words are inserted into a table, read back through an ORDER BY that hungarian_order builds
 * for the connection, and compared with the list sorted by hungarian_compare.
 */
#include "core/collation.h"
#include "shell/sets.h"
#include "support/test_database.h"

#include <QTest>
#include <algorithm>

using core::Value;

class test_collation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_are_ordered_the_hungarian_way_on_both_servers()
    {
        PAKRO_NEED_DATABASE();
        test::test_database t;
        t.conn().execute_script(QStringLiteral("CREATE TABLE nevek (nev VARCHAR(40))"));
        const QStringList words = {"zsák", "cukor", "csiga", "Ábel", "abc", "öböl", "ödön", "Zoltán", "dzsem", "ügy", "ugrás",
                                   "ab", "Csaba", "lyuk", "lom", "őz", "oázis", "Ó", "tyúk", "tükör"};
        for (const QString &w : words)
            t.conn().execute(QStringLiteral("INSERT INTO nevek (nev) VALUES (?)"), {Value(w)});
        // A word added to the list must not compare equal to another one: std::sort leaves ties in
        // no fixed order, so the two lists could differ without an error.
        QStringList expected = words;
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) { return core::hungarian_compare(a, b) < 0; });
        QStringList got;
        for (const auto &row : t.conn().query(QStringLiteral("SELECT nev FROM nevek ORDER BY ") + shell::hungarian_order(t.conn(), QStringLiteral("nev"))).rows)
            got << row.front().to_text();
        QCOMPARE(got, expected);
        // An index lookup compares exactly: a prefix is not a match, trailing blanks are ignored.
        QVERIFY(!core::texts_equal(u"ab", u"abc"));
        QVERIFY(core::texts_equal(u"ab ", u"ab"));
    }
};

QTEST_MAIN(test_collation)
#include "test_collation.moc"
