/*
 * Checks zip extraction with archives built on the spot, many of them hostile or damaged. The
 * tests separate two kinds of failure: a refused entry is listed with a reason while the other
 * entries are still extracted, and an archive that cannot be read at all sets the error text.
 * Besides the returned lists, the tests look at the disk, inside and outside the target folder, to
 * see what was really written.
 */
#include "platform/zip_extract.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <sys/stat.h>
#include <zip.h>

namespace {

// One archive member. A name ending in a slash is a folder, and for a symlink the data is the
// link's target.
struct entry {
    QByteArray name;
    QByteArray data;
    bool symlink = false;
};

// Builds an archive with libzip, names exactly as given (a normal tool would refuse some).
void make_zip(const QString &path, const std::vector<entry> &entries)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(z);
    for (const auto &e : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close(), so the entries must stay alive until then.
        zip_source_t *src = zip_source_buffer(z, e.data.constData(), static_cast<zip_uint64_t>(e.data.size()), 0);
        const zip_int64_t i = zip_file_add(z, e.name.constData(), src, ZIP_FL_ENC_UTF_8);
        QVERIFY(i >= 0);
        // For Unix entries the upper 16 bits of the external attributes hold the file mode, hence
        // the shift. Without it the entry would be an ordinary file containing the target's path.
        if (e.symlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    // The archive is written to disk only here; adding entries merely queues them.
    QCOMPARE(zip_close(z), 0);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class test_zip_extract : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entries_that_leave_the_folder_are_refused()
    {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("update.zip");
        const QString folder = tmp.filePath("program");
        // Only pakro.txt, the layout and docs/ stay inside the folder. In reports/../../evil2 one
        // step down is followed by two up, which ends one level above it.
        make_zip(archive, {
            {"pakro.txt", "new program"},
            {"reports/szállítólevél.lay", "layout"},
            {"../evil", "outside"},
            {"reports/../../evil2", "outside"},
            {"..\\evil3", "outside"},
            {"/tmp/evil4", "absolute"},
            {"C:\\evil5", "drive"},
            {"link", "..", true},
            {"docs/", ""},
        });
        // The folder already holds an older pakro.txt, so the test also covers replacing an
        // existing file.
        QVERIFY(QDir().mkpath(folder));
        QFile old(folder + "/pakro.txt");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old program");
        old.close();

        const auto r = platform::extract_zip(archive, folder);
        // Refused entries make ok() false but are no archive error, so the error text stays empty.
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(!r.ok());
        QStringList refused;
        for (const auto &x : r.refused) {
            refused << x.entry;
            QVERIFY(!x.reason.isEmpty());
        }
        QCOMPARE(refused, (QStringList{"../evil", "reports/../../evil2", "..\\evil3", "/tmp/evil4", "C:\\evil5", "link"}));
        QCOMPARE(read(folder + "/pakro.txt"), QByteArray("new program"));
        QCOMPARE(read(folder + QString::fromUtf8("/reports/szállítólevél.lay")), QByteArray("layout"));
        QVERIFY(QFileInfo(folder + "/docs").isDir());
        // The two files count as extracted; the folder docs/ is created but not counted.
        QCOMPARE(r.extracted.size(), 2);
        // Nothing next to the folder, nothing beside the archive, no link.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 (QStringList{"program", "update.zip"}));
        // exists() follows links, and this one would lead to the parent folder, which exists, so a
        // created link would be noticed.
        QVERIFY(!QFileInfo::exists(folder + "/link"));
        // On Unix a backslash is an ordinary character in a file name, so the entry could also
        // have landed inside the folder under this odd name.
        QVERIFY(!QFileInfo::exists(folder + "/..\\evil3"));
    }

    void link_in_the_folder_does_not_carry_a_file_out()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("program");
        const QString elsewhere = tmp.filePath("elsewhere");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(elsewhere));
        // The first argument is the target, the second the link to create. These links are in
        // place before extraction, so the entry names alone look harmless.
        QVERIFY(QFile::link(elsewhere, folder + "/out"));
        QVERIFY(QFile::link(tmp.filePath("nowhere"), folder + "/dangling"));
        make_zip(tmp.filePath("a.zip"), {{"out/x.txt", "x"}, {"out/a/b/c.txt", "c"}, {"out/d/", ""}, {"dangling/e.txt", "e"},
                                         {"ok.txt", "ok"}});
        const auto r = platform::extract_zip(tmp.filePath("a.zip"), folder);
        QStringList refused;
        for (const auto &x : r.refused)
            refused << x.entry;
        QCOMPARE(refused, (QStringList{"out/x.txt", "out/a/b/c.txt", "out/d/", "dangling/e.txt"}));
        // Not even an empty folder was made outside before the refusal.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(tmp.filePath("nowhere")));
        // The good entry comes last in the archive, which shows that extraction goes on after
        // refusals.
        QCOMPARE(read(folder + "/ok.txt"), QByteArray("ok"));
    }

    // A 293 KB archive that claimed 2 GB used to get 2 GB allocated for it.
    void an_entry_that_claims_more_than_it_can_hold_is_refused_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("deflated") << int(ZIP_CM_DEFLATE);
        QTest::newRow("stored") << int(ZIP_CM_STORE);
    }
    void an_entry_that_claims_more_than_it_can_hold_is_refused()
    {
        QFETCH(int, method);
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("a.zip");
        const QByteArray data(300000, 'q');
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        const zip_int64_t i = zip_file_add(z, "big.bin", zip_source_buffer(z, data.constData(), data.size(), 0), 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), method, 0);
        QCOMPARE(zip_close(z), 0);
        QByteArray bytes = read(archive);
        // The uncompressed size is a 4-byte little-endian number at offset 24 of each central
        // directory header and at offset 22 of each local header. Both copies are changed so that
        // they agree, while the data stays that of 300000 bytes.
        for (qsizetype at = 0; (at = bytes.indexOf("PK\x01\x02", at)) >= 0; at += 4)
            qToLittleEndian<quint32>(2000000000u, bytes.data() + at + 24);
        for (qsizetype at = 0; (at = bytes.indexOf("PK\x03\x04", at)) >= 0; at += 4)
            qToLittleEndian<quint32>(2000000000u, bytes.data() + at + 22);
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();

        const auto r = platform::extract_zip(archive, tmp.filePath("out"));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.refused.size(), size_t(1));
        // Checks the wording too, so that a refusal for some other reason does not pass.
        QVERIFY2(r.refused[0].reason.contains(QString::fromUtf8("sérült")), qPrintable(r.refused[0].reason));
        QVERIFY(!QFileInfo::exists(tmp.filePath("out/big.bin")));
    }

    void unreadable_archive_is_an_error()
    {
        QTemporaryDir tmp;
        QFile f(tmp.filePath("broken.zip"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A web server's error page saved under the archive's name.
        f.write("<html>404</html>");
        f.close();
        const auto r = platform::extract_zip(f.fileName(), tmp.filePath("out"));
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.extracted.isEmpty());
    }
};

QTEST_GUILESS_MAIN(test_zip_extract)
#include "test_zip_extract.moc"
