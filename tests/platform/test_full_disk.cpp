/*
 * Runs each way of writing a whole file into a folder with no room left and checks that the old
 * file keeps its bytes. The data function pairs two kinds of full disk with eight writers; the
 * test lays down the old file, fills the disk, calls write_with and compares afterwards.
 * write_with turns the writers' different ways of failing, by return value or by exception, into
 * one string, where empty means the write was done. Two further tests cover replacing through a
 * link and the refusals of whole_file.
 */
#include "platform/dbf.h"
#include "platform/download.h"
#include "platform/file_replacement.h"
#include "platform/report/document.h"
#include "platform/report/layout.h"
#include "platform/report/pdf.h"
#include "platform/spreadsheet.h"
#include "platform/zip_extract.h"
#include "support/full_disk.h"
#include "support/http_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <zip.h>

using test::full_disk;

namespace {

const QByteArray old_bytes = "régi tartalom, amelynek bájtra pontosan meg kell maradnia\n";

// QVERIFY and QCOMPARE return from this helper only: after a failure the calling test goes on,
// although it is already recorded as failed.
void write_plain(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker text, not an empty array, so a lost file and an
// emptied one look different when the comparison fails.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nincs meg>");
}

// The amounts are built from unscaled digits and a scale: row 0 holds 123.45 and row 49 holds
// 123.94.
std::unique_ptr<core::Cursor> small_cursor()
{
    auto c = std::make_unique<core::Cursor>(QStringLiteral("sorok"), core::Schema::parse(QStringLiteral("nev C(20), osszeg N(10,2)")));
    std::vector<std::vector<core::Value>> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back({core::Value(QStringLiteral("Kovács Ödön %1").arg(i)), core::Value(core::Decimal(12345 + i, 2))});
    c->load(std::move(rows));
    return c;
}

void make_zip(const QString &path, const QByteArray &name, const QByteArray &data)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(z);
    // The last argument 0 leaves the buffer with the caller. libzip still reads it in zip_close,
    // so data must live until then.
    zip_source_t *src = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    QVERIFY(zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
    QCOMPARE(zip_close(z), 0);
}

// Runs one writer of a whole file into the full folder; the Hungarian error it gave.
QString write_with(const QString &writer, const QString &target, const QString &outside)
{
    // The end of the name picks the size: 200 bytes or 40000, so the failure can come at different
    // moments of the write.
    if (writer == u"whole file, small" || writer == u"whole file, beyond a buffer") {
        const QByteArray bytes(writer.endsWith(u"small") ? 200 : 40000, 'x');
        QString error;
        return platform::write_whole_file(target, bytes, &error) ? QString() : error;
    }
    if (writer == u"layout") {
        platform::report::layout l;
        l.name = QStringLiteral("szamla");
        try {
            platform::report::save_layout(l, target);
        } catch (const platform::report::report_error &e) {
            return e.message();
        }
        return {};
    }
    if (writer == u"pdf") {
        platform::report::document d;
        d.name = QStringLiteral("számla");
        d.pages.resize(1);
        try {
            platform::report::write_pdf(d, target);
        } catch (const platform::report::report_error &e) {
            return e.message();
        }
        return {};
    }
    // The cursor is a temporary that lives until the end of the whole expression, which covers the
    // call.
    if (writer == u"xlsx")
        return platform::write_xlsx(target, *small_cursor()).error;
    if (writer == u"dbf")
        return platform::write_dbf(target, {{QStringLiteral("nev"), 'C', 20, 0}, {QStringLiteral("osszeg"), 'N', 10, 2}},
                                   *small_cursor(), QDate(2024, 5, 6))
            .error;
    // The archive lies outside the full folder, so reading it is not hindered. Its one entry is
    // named like the target, which makes the extraction meet the old file.
    if (writer == u"zip") {
        const auto r = platform::extract_zip(outside + QStringLiteral("/update.zip"), QFileInfo(target).path());
        return r.error;
    }
    if (writer == u"download") {
        test::http_fixture server;
        server.serve(QStringLiteral("/download/pakro/pakro.xsd"), {200, "application/xml", QByteArray(3000, 'y')});
        platform::http_download d;
        const auto r = d.run(QUrl(server.base_url() + QStringLiteral("/download/pakro/pakro.xsd")), target, 5000);
        return r.ok ? QString() : r.error;
    }
    // Not empty, yet without the words the test looks for, so a misspelt writer name fails the
    // test and cannot pass as a refusal.
    return QStringLiteral("ismeretlen író: ") + writer;
}

} // namespace

class test_full_disk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void a_writer_on_a_full_disk_keeps_the_old_file_data()
    {
        QTest::addColumn<full_disk::kind>("disk");
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("file");
        const std::pair<const char *, const char *> writers[] = {
            {"whole file, small", "pakro.xml"}, {"whole file, beyond a buffer", "pakro.xml"},
            {"layout", "szamla.lay"}, {"pdf", "szamla.pdf"}, {"xlsx", "lista.xlsx"}, {"dbf", "visszaig.dbf"},
            {"zip", "pakro.txt"}, {"download", "pakro.xsd"},
        };
        // Two disks times eight writers give 16 rows, named like "tmpfs, layout".
        for (const auto &[kind, kind_name] : {std::pair{full_disk::kind::tmpfs, "tmpfs"},
                                              std::pair{full_disk::kind::file_size_limit, "file size limit"}}) {
            for (const auto &[writer, file] : writers)
                QTest::addRow("%s, %s", kind_name, writer) << kind << QString::fromLatin1(writer) << QString::fromLatin1(file);
        }
    }

    // A full disk used to leave an empty or short file and report success.
    void a_writer_on_a_full_disk_keeps_the_old_file()
    {
        QFETCH(full_disk::kind, disk);
        QFETCH(QString, writer);
        QFETCH(QString, file);
        QTemporaryDir outside;
        make_zip(outside.filePath(QStringLiteral("update.zip")), file.toUtf8(), QByteArray(30000, 'z'));
        full_disk full(disk);
        if (!full.ready())
            QSKIP("no tmpfs can be mounted here");
        const QString target = full.file_path(file);
        // The old file has to be written before fill(); afterwards there would be no room for it.
        write_plain(target, old_bytes);
        full.fill();

        const QString error = write_with(writer, target, outside.path());
        // Comes before the checks because a failing QVERIFY2 leaves the function at once.
        full.lift();
        QVERIFY2(!error.isEmpty(), "the write was reported as done");
        QVERIFY2(error.contains(QStringLiteral("nem írható")), qPrintable(error));
        // The reason in Hungarian; a library's English text is for the log.
        QVERIFY2(!error.contains(QStringLiteral("error"), Qt::CaseInsensitive) && !error.contains(QStringLiteral("ZIP")),
                 qPrintable(error));
        QCOMPARE(read(target), old_bytes);
        // Nothing but the old file may remain: a half-written temporary file beside it would show
        // up here.
        QCOMPARE(full.entries(), QStringList{file});
    }

    void replaces_the_file_keeping_its_rights_and_links()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.xml"));
        write_plain(real, old_bytes);
        QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::link(real, dir.filePath(QStringLiteral("pakro.xml"))));

        QString error;
        QVERIFY2(platform::write_whole_file(dir.filePath(QStringLiteral("pakro.xml")), "új", &error), qPrintable(error));
        QCOMPARE(read(real), QByteArray("új"));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("pakro.xml"))).isSymLink());
        // Qt reports the owner's rights a second time as those of the current user, hence four
        // flags for a file with two rights set.
        QCOMPARE(QFile::permissions(real), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        const QString fresh = dir.filePath(QStringLiteral("uj.txt"));
        QVERIFY(platform::write_whole_file(fresh, "x"));
        // Temporary files are commonly created for their owner alone; a new file that kept such
        // rights would fail here. The check also relies on a umask that lets others read.
        QVERIFY(QFile::permissions(fresh) & QFile::ReadOther);
        // The three entries are real.xml, the link pakro.xml and uj.txt; a leftover temporary
        // file, hidden or not, would make a fourth.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void a_missing_folder_and_a_reading_mode_are_refused()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!platform::write_whole_file(dir.filePath(QStringLiteral("nincs/pakro.xml")), "x", &error));
        QVERIFY2(error.contains(QStringLiteral("a mappa nem létezik")), qPrintable(error));

        platform::whole_file f(dir.filePath(QStringLiteral("a.txt")));
        // After the refused open, commit() must fail as well and no file may appear under the
        // final name.
        QVERIFY(!f.open(QIODevice::ReadWrite));
        QVERIFY(!f.commit());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("a.txt"))));
    }
};

QTEST_GUILESS_MAIN(test_full_disk)
#include "test_full_disk.moc"
