/*
 * Exercises the key file that seals stored passwords, with a new temporary folder as the home of
 * each key. open_or_create makes the file when it is missing, while open only reads an existing
 * one and throws secret_error otherwise; seal and unseal then work with the key so obtained. The
 * tests follow a sealed text through a second opening, a copied file, eight competing threads and
 * five kinds of damage, and end with the length limits.
 */
#include "platform/installation_key.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <vector>

using platform::installation_key;
using platform::secret_error;

class test_installation_key : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void first_use_creates_a_private_key_file();
    void a_copied_key_file_opens_secrets_of_another_workstation();
    void racing_workstations_share_one_key();
    void refusals_data();
    void refusals();
    void plain_and_empty_values_pass_through();
    void longest_password_fits_its_column();
};

void test_installation_key::first_use_creates_a_private_key_file()
{
    QTemporaryDir home;
    // Must run before open_or_create: it shows that plain opening does not create a key by itself.
    QVERIFY_THROWS_EXCEPTION(secret_error, installation_key::open(home.path()));
    const QString sealed = installation_key::open_or_create(home.path()).seal(QStringLiteral("titok"));
    const QFile f(installation_key::path_in(home.path()));
    QVERIFY(f.exists());
    // Masking leaves just the group and other read bits, so the owner's rights do not matter to
    // the comparison.
    QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(installation_key::is_sealed(sealed));
    QVERIFY(!sealed.contains(QStringLiteral("titok")));
    // The key is read again from the file here, which proves that the one used for sealing was
    // really stored.
    QCOMPARE(installation_key::open(home.path()).unseal(sealed), QStringLiteral("titok"));
    // a fresh nonce every time
    QVERIFY(installation_key::open(home.path()).seal(QStringLiteral("titok")) != sealed);
    // The key file must be alone in the folder, so creating it may leave no temporary file behind.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{QString::fromLatin1(installation_key::file_name)});
}

void test_installation_key::a_copied_key_file_opens_secrets_of_another_workstation()
{
    QTemporaryDir first, second;
    const QString sealed = installation_key::open_or_create(first.path()).seal(QStringLiteral("árvíztűrő tükörfúrógép"));
    // The file is the only thing the two folders share, so it has to carry everything needed for
    // unsealing.
    QVERIFY(QFile::copy(installation_key::path_in(first.path()), installation_key::path_in(second.path())));
    QCOMPARE(installation_key::open(second.path()).unseal(sealed), QStringLiteral("árvíztűrő tükörfúrógép"));
}

void test_installation_key::racing_workstations_share_one_key()
{
    QTemporaryDir home;
    // Sized before the threads start: each one writes its own element, so no lock is needed and
    // the vector never moves.
    std::vector<QString> sealed(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run.
    for (size_t i = 0; i < sealed.size(); ++i)
        threads.emplace_back([&, i] { sealed[i] = installation_key::open_or_create(home.path()).seal(QStringLiteral("x%1").arg(i)); });
    for (auto &t : threads)
        t.join();
    // Opened after the joins, so this is the key that won. Had a thread sealed with a key that was
    // later overwritten, its text could not be opened here.
    const auto key = installation_key::open(home.path());
    for (size_t i = 0; i < sealed.size(); ++i)
        QCOMPARE(key.unseal(sealed[i]), QStringLiteral("x%1").arg(i));
}

// Lets the enum travel through QTest::addColumn and QFETCH; it has to stand before their first
// use.
Q_DECLARE_METATYPE(secret_error::reason)

// What cannot be opened is refused with a Hungarian message that shows neither the
// password nor its sealed form.
void test_installation_key::refusals_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<secret_error::reason>("reason");
    QTest::addColumn<QString>("words");
    QTest::newRow("key file missing") << "missing" << secret_error::reason::key_missing << "nem található";
    QTest::newRow("key file damaged") << "damaged" << secret_error::reason::key_damaged << "sérült";
    QTest::newRow("sealed under another key") << "other" << secret_error::reason::wrong_key << "másik telepítési kulccsal";
    QTest::newRow("sealed text altered") << "altered" << secret_error::reason::corrupt << "sérült";
    QTest::newRow("sealed text cut") << "cut" << secret_error::reason::corrupt << "sérült";
}

void test_installation_key::refusals()
{
    QFETCH(QString, case_);
    QFETCH(secret_error::reason, reason);
    QFETCH(QString, words);

    QTemporaryDir here, elsewhere;
    const QString password = QStringLiteral("Smtp-Jelszo-42");
    // Each case starts from a good key and a good sealed text, then spoils exactly one of the two.
    QString sealed = installation_key::open_or_create(here.path()).seal(password);
    QFile file(installation_key::path_in(here.path()));

    if (case_ == u"missing") {
        QVERIFY(file.remove());
    } else if (case_ == u"damaged") {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("pakro-installation-key 1\nAAAA\n");
        file.close();
    } else if (case_ == u"other") {
        // The text itself is whole, but it belongs to the key in the other folder while the one in
        // "here" is used to open it.
        sealed = installation_key::open_or_create(elsewhere.path()).seal(password);
    } else if (case_ == u"altered") {
        const int last = int(sealed.size()) - 3;
        // The swap is sure to change the character: an 'A' becomes 'B', anything else becomes 'A'.
        sealed[last] = sealed[last] == u'A' ? u'B' : u'A';
    } else if (case_ == u"cut") {
        sealed.chop(12);
    }

    try {
        const QString opened = installation_key::open(here.path()).unseal(sealed);
        // Reports the length alone, so that even a failing test does not print the password.
        QFAIL(qPrintable(QStringLiteral("opened as %1 characters").arg(opened.size())));
    } catch (const secret_error &e) {
        QCOMPARE(e.why(), reason);
        QVERIFY2(e.message().contains(words), qPrintable(e.message()));
        QVERIFY(!e.message().contains(password));
        // A slice from the middle catches a message that quotes just part of the sealed text. The
        // text must be longer than 25 characters, as an empty slice would count as contained.
        QVERIFY(!e.message().contains(sealed.mid(25, 20)));
    }
}

void test_installation_key::plain_and_empty_values_pass_through()
{
    QTemporaryDir home;
    const auto key = installation_key::open_or_create(home.path());
    QCOMPARE(key.seal(QString()), QString());
    QCOMPARE(key.unseal(QString()), QString());
    // kept as typed before sealing began: still read, sealed at the next writing
    QCOMPARE(key.unseal(QStringLiteral("regi_jelszo")), QStringLiteral("regi_jelszo"));
}

void test_installation_key::longest_password_fits_its_column()
{
    QTemporaryDir home;
    const auto key = installation_key::open_or_create(home.path());
    // Two-byte letters make the limit count in bytes: half as many characters fill it exactly,
    // provided max_plain_bytes is even. One more 'x' is then a single byte too many.
    const QString longest(installation_key::max_plain_bytes / 2, QChar(0x0151));  // "ő" is two bytes
    const QString sealed = key.seal(longest);
    QCOMPARE(int(sealed.size()), installation_key::max_sealed_length);
    QCOMPARE(key.unseal(sealed), longest);
    try {
        key.seal(longest + u'x');
        QFAIL("a password over the limit was sealed");
    } catch (const secret_error &e) {
        QCOMPARE(e.why(), secret_error::reason::too_long);
    }
}

QTEST_GUILESS_MAIN(test_installation_key)
#include "test_installation_key.moc"
