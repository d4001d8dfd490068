/*
 * Tests the update chain: signing with key pairs, the version mark embedded in program bytes, and
 * the update manifest. The publishing test joins the three: rows are written, files under a web
 * root supply size, version and hash, the finished manifest is signed, and both results are read
 * back and checked. Each test that writes files does so in a temporary folder of its own, so the
 * tests share no state and need no fixed order.
 */
#include "platform/product_version.h"
#include "platform/update_manifest.h"
#include "platform/update_signature.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace sig = platform::update_signature;

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file, so compare the
// result with known content or check existence separately.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because a failing QVERIFY expands to a plain return. That return leaves only this
// helper: the failure is recorded, but the calling test runs on.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself but
// supplies the rows for the slot it is named after.
class test_update_files : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signatures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("valid");
        QTest::newRow("as signed") << "same" << true;
        QTest::newRow("one byte changed") << "changed" << false;
        QTest::newRow("another key") << "other key" << false;
        QTest::newRow("signature cut") << "short" << false;
        QTest::newRow("signature with a byte more") << "long" << false;
        QTest::newRow("no key") << "no key" << false;
    }
    void signatures()
    {
        QFETCH(QString, how);
        QFETCH(bool, valid);
        const sig::key_pair k = sig::make_keys();
        QByteArray message = "verzio.dbf bytes";
        QByteArray s = sig::sign(message, k.secret_key);
        // Everything starts out matching, and each branch below spoils exactly one of message,
        // signature or key. The row "same" matches no branch, which makes it the one valid case.
        QByteArray key = k.public_key;
        if (how == u"changed")
            message[3] = 'X';
        else if (how == u"other key")
            key = sig::make_keys().public_key;
        else if (how == u"short")
            s.chop(1);
        else if (how == u"long")
            s += '\0';
        else if (how == u"no key")
            key.clear();
        QCOMPARE(sig::valid(message, s, key), valid);
    }

    void public_keys_from_the_build_setting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");  // -1: refused
        QTest::newRow("empty: no key") << "" << 0;
        QTest::newRow("64 hex digits") << QString(64, u'a') << 32;
        QTest::newRow("upper case") << QString(64, u'F') << 32;
        QTest::newRow("63 digits") << QString(63, u'a') << -1;
        QTest::newRow("not hex") << QString(63, u'a') + u'g' << -1;
    }
    void public_keys_from_the_build_setting()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        const auto key = sig::public_key_from_hex(text);
        // Keeps two outcomes apart: an empty text gives a key of 0 bytes, while a refused text
        // gives no key at all and becomes -1. Two hex digits make one byte, so 64 digits give 32.
        QCOMPARE(key ? int(key->size()) : -1, bytes);
    }

    void the_secret_key_file_is_the_owners_and_never_replaced()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("frissites.key");
        const sig::key_pair k = sig::make_keys();
        QString error;
        QVERIFY2(sig::write_secret_key_file(path, k.secret_key, &error), qPrintable(error));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits that stat() returns in the same field, leaving only
        // the permissions.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(sig::read_secret_key_file(path, &error).value_or(QByteArray()), k.secret_key);
        // A second write to the same path with a different key must fail, and the read after it
        // shows that the first key is still in the file.
        QVERIFY(!sig::write_secret_key_file(path, sig::make_keys().secret_key, &error));
        QCOMPARE(sig::read_secret_key_file(path, &error).value_or(QByteArray()), k.secret_key);
    }

    void product_versions_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("version");  // empty: none
        // The literal is split after \x7f because a hex escape swallows every hex digit that
        // follows, and the E of ELF is one.
        QTest::newRow("mark inside") << QByteArray("\x7f" "ELF...") + platform::product_version_mark("3.3.1") + "..." << "3.3.1";
        QTest::newRow("first mark counts") << platform::product_version_mark("1.0.0") + platform::product_version_mark("2.0.0") << "1.0.0";
        QTest::newRow("no mark") << QByteArray("a library without a mark") << "";
        // The length is given because the plain constructor would stop at the first zero byte. The
        // 26 bytes are \x7f, the 22 characters up to the bracket, the two written zeros and the
        // literal's own terminator.
        QTest::newRow("head alone, as the reader holds it") << QByteArray("\x7fPAKRO-PRODUCT-VERSION[\0\0", 26) << "";
        QTest::newRow("unfinished mark") << platform::product_version_mark("3.3.1").chopped(1) << "";
        QTest::newRow("blank in the version") << QByteArray("\x7fPAKRO-PRODUCT-VERSION[3.3 1]") << "";
        QTest::newRow("empty file") << QByteArray() << "";
    }
    void product_versions()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, version);
        QTemporaryDir tmp;
        write(tmp.filePath("f"), bytes);
        // A file without a usable mark gives no value, which value_or turns into the empty text
        // used in the rows.
        QCOMPARE(platform::product_version_of(tmp.filePath("f")).value_or(QString()), version);
    }

    void this_program_carries_its_own_mark()
    {
        QCOMPARE(platform::own_product_version(), QStringLiteral(PAKRO_VERSION));
        // Looks for the mark in the executable on disk, while the line above asks the running
        // program. Both must agree with the build's version.
        QCOMPARE(platform::product_version_of(QCoreApplication::applicationFilePath()).value_or(QString()), QStringLiteral(PAKRO_VERSION));
    }

    void the_publisher_fills_the_rows_and_signs()
    {
        QTemporaryDir tmp;
        const QString root = tmp.filePath("www");
        const QByteArray program = "program " + platform::product_version_mark("3.3.1");
        write(root + "/download/pakro/pakro", program);
        write(root + "/masutt/lib.so", "library");
        write(root + "/download/pakro/setup.ini", "once");

        // The rows cover three cases. Row 0 has a wrong size of 1 that must be replaced, row 1 has
        // only a version, "x", that must be cleared because its file has no mark, and row 2 has
        // neither and must keep size 0 although its file holds 4 bytes.
        std::vector<platform::update_manifest_row> rows(3);
        rows[0].cel = "\\pakro";
        rows[0].url = "/download/pakro/pakro";
        rows[0].meret = 1;  // judged: filled from the file
        rows[0].foprogram = true;
        rows[1].cel = "\\lib.so";
        // A full URL: its path is looked up under the root just like the bare paths, and the host
        // must survive in the published row.
        rows[1].url = "http://frissites.example/masutt/lib.so";
        rows[1].verzio = "x";
        rows[2].cel = "\\setup.ini";
        rows[2].url = "/download/pakro/setup.ini";  // unjudged: size 0, no version
        rows[2].indit = true;
        const QString manifest = root + "/download/pakro/verzio.dbf";
        QCOMPARE(platform::write_update_manifest(manifest, rows), QString());

        const sig::key_pair k = sig::make_keys();
        const platform::publish_result r = platform::publish_update_manifest(manifest, root, k.secret_key);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.rows, 3);
        // The signature covers the manifest's final bytes, so anything that rewrites the file
        // after signing makes this fail.
        QVERIFY(sig::valid(read(manifest), read(manifest + ".sig"), k.public_key));

        const platform::update_manifest m = platform::read_update_manifest(manifest);
        QVERIFY2(m.ok(), qPrintable(m.error));
        QCOMPARE(m.rows.size(), size_t(3));
        QCOMPARE(m.rows[0].verzio, QStringLiteral("3.3.1"));
        QCOMPARE(m.rows[0].meret, qint64(program.size()));
        QVERIFY(m.rows[0].foprogram);
        QCOMPARE(m.rows[0].sha256, QString::fromLatin1(QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(m.rows[1].verzio, QString());
        QCOMPARE(m.rows[1].meret, qint64(7));
        QCOMPARE(m.rows[1].url, QStringLiteral("http://frissites.example/masutt/lib.so"));
        QCOMPARE(m.rows[2].meret, qint64(0));
        QCOMPARE(m.rows[2].verzio, QString());
        // The unjudged row is hashed all the same: SHA-256 is 32 bytes, written as 64 hex digits.
        QCOMPARE(m.rows[2].sha256.size(), 64);
        QVERIFY(m.rows[2].indit);
        QVERIFY(!QFileInfo::exists(manifest + ".new") && !QFileInfo::exists(manifest + ".sig.new"));
    }

    void the_publisher_refuses_a_missing_file_and_leaves_the_manifest()
    {
        QTemporaryDir tmp;
        std::vector<platform::update_manifest_row> rows(1);
        rows[0].cel = "\\nincs";
        rows[0].url = "/download/pakro/nincs";
        const QString manifest = tmp.filePath("verzio.dbf");
        QCOMPARE(platform::write_update_manifest(manifest, rows), QString());
        const QByteArray before = read(manifest);
        // The temporary folder serves as web root and holds no download folder, so the row's file
        // cannot be found.
        const platform::publish_result r = platform::publish_update_manifest(manifest, tmp.path(), sig::make_keys().secret_key);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains("nincs"), qPrintable(r.error));
        QCOMPARE(read(manifest), before);
        QVERIFY(!QFileInfo::exists(manifest + ".sig"));
    }

    void a_text_longer_than_its_field_is_refused()
    {
        QTemporaryDir tmp;
        std::vector<platform::update_manifest_row> rows(1);
        // With the backslash the text is 201 characters long. The writer reports failure through a
        // non-empty error text and must not leave a file behind.
        rows[0].cel = "\\" + QString(200, u'a');
        rows[0].url = "/x";
        QVERIFY(!platform::write_update_manifest(tmp.filePath("verzio.dbf"), rows).isEmpty());
        QVERIFY(!QFileInfo::exists(tmp.filePath("verzio.dbf")));
    }
};

// The main made here creates the application object, which applicationFilePath() above relies on.
QTEST_MAIN(test_update_files)
#include "test_update_files.moc"
