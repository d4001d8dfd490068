/*
 * Checks the conversion between QString and the single-byte code pages 852 and 1250 in both
 * directions. The results of decode and encode carry ok(), an error text and the position of the
 * first character or byte that cannot be converted, and the tests hold them to all three.
 */
#include "platform/codepage.h"

#include <QTest>

using platform::code_page;

class test_codepage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hungarian_letters_data()
    {
        QTest::addColumn<int>("cp");
        QTest::addColumn<QByteArray>("bytes");
        // "őŐűŰáéíóöüú Ft" as the partners' files hold it.
        QTest::newRow("852") << 852 << QByteArray("\x8b\x8a\xfb\xeb\xa0\x82\xa1\xa2\x94\x81\xa3 Ft");
        QTest::newRow("1250") << 1250 << QByteArray("\xf5\xd5\xfb\xdb\xe1\xe9\xed\xf3\xf6\xfc\xfa Ft");
    }
    void hungarian_letters()
    {
        // Each row runs both ways, so a letter mapped wrongly in one direction only still fails.
        QFETCH(int, cp);
        QFETCH(QByteArray, bytes);
        const QString text = QString::fromUtf8("őŐűŰáéíóöüú Ft");
        const auto d = platform::decode(bytes, static_cast<code_page>(cp));
        QVERIFY2(d.ok(), qPrintable(d.error));
        QCOMPARE(d.text, text);
        const auto e = platform::encode(text, static_cast<code_page>(cp));
        QVERIFY2(e.ok(), qPrintable(e.error));
        QCOMPARE(e.bytes, bytes);
    }

    void character_outside_the_code_page_is_reported()
    {
        // ñ and the emoji have no place in 1250; the emoji takes two UTF-16 units.
        const QString text = QString::fromUtf8("Mañana 😀 ő");
        const auto e = platform::encode(text, code_page::windows1250);
        QVERIFY(!e.ok());
        // M and a come first, so ñ is at 2. Only the first failure is reported, although the emoji
        // would fail too.
        QCOMPARE(e.bad_position, 2);
        QVERIFY2(e.error.contains(QString::fromUtf8("\"ñ\"")), qPrintable(e.error));
        QVERIFY(e.error.contains(QStringLiteral("1250")));

        const auto later = platform::encode(QString::fromUtf8("ab 😀"), code_page::windows1250);
        QCOMPARE(later.bad_position, 3);
        // What was converted before the bad character stays in the result.
        QCOMPARE(later.bytes, QByteArray("ab "));
    }

    void byte_undefined_in_1250_is_reported()
    {
        // The literal is split because \x81c would be read as one longer hex escape.
        const auto d = platform::decode(QByteArray("ab\x81" "c"), code_page::windows1250);
        QVERIFY(!d.ok());
        QCOMPARE(d.bad_position, 2);
        QVERIFY(d.error.contains(QStringLiteral("0x81")));
    }

    void empty_text()
    {
        QVERIFY(platform::encode(QString(), code_page::windows1250).ok());
        QVERIFY(platform::decode(QByteArray(), code_page::ibm852).text.isEmpty());
    }
};

QTEST_GUILESS_MAIN(test_codepage)
#include "test_codepage.moc"
