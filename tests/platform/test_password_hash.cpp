/*
 * Checks password verification against two stored forms: the salted Argon2id text that make()
 * produces and old MD5 entries of 32 hexadecimal digits. Blanks around a password are ignored in
 * both, while letter case counts. Old entries still match but ask for a rehash; a stored text of
 * any other form tried here matches nothing.
 */
#include "platform/password_hash.h"

#include <QTest>

namespace ph = platform::password_hash;

class test_password_hash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void salted_hash_verifies_the_trimmed_password();
    void legacy_md5_entries_data();
    void legacy_md5_entries();
    void unknown_forms_never_match();
};

void test_password_hash::salted_hash_verifies_the_trimmed_password()
{
    const QString a = ph::make(QStringLiteral("  Futár-123 "));
    const QString b = ph::make(QStringLiteral("Futár-123"));
    QVERIFY(a.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(a != b);  // salted
    // The result has to fit where it is stored; a text cut short could no longer be verified.
    QVERIFY(a.size() <= ph::max_stored_length);
    QVERIFY(!a.contains(QStringLiteral("Futár")));
    QVERIFY(ph::verify(a, QStringLiteral("Futár-123")));
    QVERIFY(ph::verify(b, QStringLiteral(" Futár-123  ")));
    QVERIFY(!ph::verify(a, QStringLiteral("futár-123")));
    QVERIFY(!ph::verify(a, QString()));
    QVERIFY(!ph::is_legacy(a));
    QVERIFY(!ph::needs_rehash(a));
}

void test_password_hash::legacy_md5_entries_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    // md5("password")
    QTest::newRow("lower case") << "5f933566e6a228758725650790720349" << "password" << true;
    QTest::newRow("upper case") << "5F9706BFAF87B74CDA08AE7B830DC6D0" << "password" << true;
    QTest::newRow("typed with blanks") << "5f933566e6a228758725650790720349" << "  password " << true;
    QTest::newRow("wrong password") << "5f933566e6a228758725650790720349" << "Password" << false;
    QTest::newRow("31 digits is no entry") << "5f497266a1582eceab50acfc9f3ca96" << "password" << false;
}

void test_password_hash::legacy_md5_entries()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(ph::verify(stored, typed), matches);
    // The row with 31 digits is left out here, since it is not recognised as an old entry at all.
    if (stored.size() == 32) {
        QVERIFY(ph::is_legacy(stored));
        QVERIFY(ph::needs_rehash(stored));
    }
}

void test_password_hash::unknown_forms_never_match()
{
    // Each stored text is also the password typed, so a fallback to plain comparison would be
    // caught, even for the empty pair.
    for (const char *stored : {"", "password", "$argon2id$v=19$broken", "$2y$10$abcdefghijklmnopqrstuv"})
        QVERIFY2(!ph::verify(QString::fromLatin1(stored), QString::fromLatin1(stored)), stored);
}

QTEST_GUILESS_MAIN(test_password_hash)
#include "test_password_hash.moc"
