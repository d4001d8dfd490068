/*
 * Runs the updater's rules from manifest to swapped files against a scratch folder tree and a test
 * server, both held by update_world. A test publishes files, fills in the returned manifest rows,
 * serves the manifest and calls start(); it then checks the outcome, the report lines, the paths
 * the server was asked for, the message boxes and the files on disk. Rows are copies, so a field
 * has to be set before serve_manifest() receives the row. The last test leaves the recording
 * helper aside and lets a real child process start.
 */
#include "shell/frissites_rules.h"
#include "shell/kilepes.h"
#include "shell/letoltes.h"
#include "ui/command_registry.h"
#include "update_fixture.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

using platform::update_manifest_row;
using rules = shell::frissites_rules;

namespace {

// Adapts download_with_progress to the three arguments of an update_fetch, with null for the two
// in between. The transfers are real, so the server's request log can be used as evidence; bypass
// has to be passed on, because the digest test looks for its Cache-Control header.
shell::update_fetch real_fetch()
{
    return [](const QString &url, const QString &target, bool bypass) {
        return shell::download_with_progress(url, target, nullptr, nullptr, bypass);
    };
}

// What one run left behind, copied out because the rules object is gone when start() returns.
// opened and restarted are filled by the callbacks while the run goes on, the other fields after
// it.
struct run {
    rules::outcome outcome;
    std::vector<rules::line> lines;
    QStringList opened;
    QStringList restarted;
    int swapped = 0;

    // The beginning and the mark must belong to the same line, so a done line and a failed line
    // with different texts cannot satisfy a check together. Matching the beginning leaves the
    // variable tail of an error message out of the test.
    bool has_line(const QString &begins, rules::mark m) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const rules::line &l) { return l.text.startsWith(begins) && l.state == m; });
    }
    // Used as the failure message of the QVERIFY2 checks: each report line is preceded by the
    // number of its mark, so a wrong mark can be told from a wrong text.
    QString text() const
    {
        QStringList t;
        for (const auto &l : lines)
            t << QString::number(static_cast<int>(l.state)) + u' ' + l.text;
        return t.join(u'\n');
    }
};

// Both callbacks are set before the run and only record their paths, so no file is opened and no
// program is started. They write into the local result by reference, and so does nothing after
// this function returns.
run start(test::update_world &w, shell::update_setup s, shell::update_fetch fetch = real_fetch())
{
    rules r(std::move(s), std::move(fetch));
    run out;
    r.open_file = [&](const QString &p) { out.opened << p; };
    r.restart = [&](const QString &p, const QStringList &) { out.restarted << p; };
    out.outcome = r.start();
    out.lines = r.lines();
    out.swapped = r.swapped();
    return out;
}

run start(test::update_world &w)
{
    return start(w, w.setup());
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
// 0644. A failed stat gives 0, so a missing file fails a comparison with any of the modes expected
// below.
mode_t mode_of(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Counts exact matches in the request log, so 2 means that the same path was asked for again. The
// manifest's own requests have other paths and do not disturb the count.
int requests_of(const test::update_world &w, const QString &path)
{
    return static_cast<int>(w.requested().count(path));
}

} // namespace

// A _data slot supplies the rows for the slot of the same name. Each test that touches the disk
// builds its own update_world, so the slots do not depend on each other's files.
class test_self_update : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_that_match_the_installed_files_request_only_the_manifest();
    void a_manifest_that_fails_its_signature_changes_nothing_data();
    void a_manifest_that_fails_its_signature_changes_nothing();
    void a_build_without_a_key_requests_nothing();
    void an_unjudged_download_stays_for_the_sweep_which_spares_other_files();
    void a_file_failing_its_digest_is_asked_again_and_never_installed();
    void the_second_request_past_the_caches_can_bring_the_right_file();
    void a_row_without_a_digest_is_never_requested();
    void paths_that_leave_the_program_folder_are_refused_data();
    void paths_that_leave_the_program_folder_are_refused();
    void target_paths_data();
    void target_paths();
    void archive_entries_stay_in_the_folder_and_a_kept_archive_is_installed();
    void addresses_acceptance_and_permissions();
    void a_failed_transfer_is_not_retried_and_the_next_row_goes_on();
    void a_failed_swap_is_an_error_line_and_not_counted();
    void the_running_program_is_replaced_and_started_again_with_its_command_line();
};

// Four rows, each with a different reason to need no download: equal size, equal version, a
// condition that does not hold, and a present file with nothing to judge it by.
void test_self_update::rows_that_match_the_installed_files_request_only_the_manifest()
{
    test::update_world w;
    const QByteArray lib = "library bytes";
    test::put_file(w.program("lib/a.so"), lib);
    test::put_file(w.program("pakro"), test::versioned("3.3.0"));
    test::put_file(w.program("beallitas.ini"), "edited by the user");

    // The installed and the published file have the same 13 bytes, and meret states that size, so
    // the row counts as up to date.
    auto by_size = w.publish("\\lib\\a.so", "/download/pakro/a.so", lib);
    by_size.meret = lib.size();
    // The published bytes differ from the installed ones ("other build") but carry the same
    // version 3.3.0. A comparison by content would request this file; the version has to decide.
    auto by_version = w.publish("\\pakro", "/download/pakro/pakro", test::versioned("3.3.0", "other build"));
    by_version.verzio = "3.3.0";
    by_version.foprogram = true;
    // Missing, but only wanted where another file exists.
    auto conditional = w.publish("\\extra.dll", "/download/pakro/extra.dll", "extra");
    conditional.felteteles = true;
    conditional.feltetel_f = "\\nincs.txt";
    // Present, and never judged.
    auto unjudged = w.publish("\\beallitas.ini", "/download/pakro/beallitas.ini", "default settings");
    w.serve_manifest({by_size, by_version, conditional, unjudged});

    const run r = start(w);
    QCOMPARE(r.outcome, rules::outcome::finished);
    // The whole request list is compared, so a single request beyond those for the manifest fails
    // the test.
    QCOMPARE(w.requested(), test::manifest_requests);
    QCOMPARE(w.boxes.boxes.size(), size_t(1));
    QCOMPARE(w.boxes.boxes[0].i, platform::messages::icon::information);
    QCOMPARE(w.boxes.boxes[0].title, QString());
    QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("0 frissítés végrehajtva."));
    QCOMPARE(test::file_bytes(w.program("beallitas.ini")), QByteArray("edited by the user"));
    // The manifest is kept as signed, without the form's working flags.
    QVERIFY(QFileInfo::exists(w.manifest_local()));
    QVERIFY(r.has_line(QStringLiteral("Letöltés: ") + w.manifest_local(), rules::mark::done));
}

void test_self_update::a_manifest_that_fails_its_signature_changes_nothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no signature") << "unsigned";
    QTest::newRow("another key") << "other key";
    QTest::newRow("one byte changed") << "changed";
    QTest::newRow("signed, but no table") << "not a table";
}

// Each case spoils the manifest in one way and expects the same end: not_downloaded, one stop box,
// no request for the listed file and an unchanged folder tree.
void test_self_update::a_manifest_that_fails_its_signature_changes_nothing()
{
    QFETCH(QString, how);
    test::update_world w;
    test::put_file(w.program("pakro"), test::versioned("3.3.0"));
    auto row = w.publish("\\uj.dll", "/download/pakro/uj.dll", "new library");
    // This is the true length of "new library", so the row is a valid offer of a missing file.
    // That no request follows is then due to the manifest and not to the row.
    row.meret = 11;
    // For "another key" a freshly made secret key signs the table. The signature is well formed
    // but does not belong to the key pair of this world.
    const QByteArray bytes = w.serve_manifest({row}, how != u"unsigned",
                                              how == u"other key" ? platform::update_signature::make_keys().secret_key : QByteArray());
    if (how == u"changed") {
        QByteArray altered = bytes;
        // Flips the lowest bit of one byte after signing. The length stays the same and the
        // signature file still belongs to the unaltered bytes, so only the signature check can
        // notice the change.
        altered[altered.size() - 20] = altered[altered.size() - 20] ^ 1;
        w.server.serve("/download/pakro/verzio.dbf", {200, "application/octet-stream", altered});
    } else if (how == u"not a table") {
        const QByteArray junk = "<html>no table</html>";
        w.server.serve("/download/pakro/verzio.dbf", {200, "text/html", junk});
        // The junk is signed with the right key, so it passes the signature check and has to be
        // refused when it is read as a table.
        w.server.serve("/download/pakro/verzio.dbf.sig", {200, "application/octet-stream", platform::update_signature::sign(junk, w.keys.secret_key)});
    }
    // Taken after the server has been set up, so that files made by the fixture are in the list
    // and only the run itself can cause a difference.
    const QStringList before = w.all_files();

    const run r = start(w);
    QCOMPARE(r.outcome, rules::outcome::not_downloaded);
    QCOMPARE(w.boxes.boxes.size(), size_t(1));
    QCOMPARE(w.boxes.boxes[0].i, platform::messages::icon::stop);
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Hiba"));
    QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("A letöltés nem sikerült!"));
    QCOMPARE(requests_of(w, "/download/pakro/uj.dll"), 0);
    for (const QString &p : w.requested())
        QVERIFY2(test::manifest_requests.contains(p), qPrintable(p));
    // Nothing unverified stays, and the program folder is as it was.
    QCOMPARE(w.all_files(), before);
    QVERIFY2(r.has_line(QStringLiteral("HIBA: "), rules::mark::error), qPrintable(r.text()));
}

// The missing key has to be noticed before any network use: the request log stays empty although a
// complete manifest is being served.
void test_self_update::a_build_without_a_key_requests_nothing()
{
    test::update_world w;
    w.serve_manifest({w.publish("\\uj.dll", "/download/pakro/uj.dll", "x")});
    shell::update_setup s = w.setup();
    // Only this copy of the setup loses its key; the manifest above is signed as usual.
    s.public_key.clear();
    const run r = start(w, s);
    QCOMPARE(r.outcome, rules::outcome::no_key);
    QVERIFY(w.requested().isEmpty());
    QCOMPARE(w.boxes.boxes.size(), size_t(1));
    QCOMPARE(w.boxes.boxes[0].i, platform::messages::icon::warning);
    QCOMPARE(w.boxes.boxes[0].title, QStringLiteral("Hiba"));
    QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("A frissítés nem lehetséges: ez a programváltozat frissítési kulcs nélkül készült."));
}

// A row with neither size nor version gives the updater nothing to accept the download by, so the
// file stays under its .tmp name and is not swapped in. The sweep later deletes such leftovers,
// but only at names derived from the rows of a verified manifest.
void test_self_update::an_unjudged_download_stays_for_the_sweep_which_spares_other_files()
{
    test::update_world w;
    test::put_file(w.program("masik_program.tmp"), "another program's file");
    test::put_file(w.program("masik.zip"), "another program's archive");
    // This is the .tmp name of the second row's target, \reports\regi.zip, so the sweep is
    // expected to delete it, unlike the two files above, which no row leads to.
    test::put_file(w.program("reports/regi.zip.tmp"), "not named by the manifest");
    w.serve_manifest({w.publish("\\uj.txt", "/download/pakro/uj.txt", "never judged"),
                      w.publish("\\reports\\regi.zip", "/download/pakro/regi.zip", "x")});
    const run r = start(w);
    QCOMPARE(r.outcome, rules::outcome::finished);
    QCOMPARE(requests_of(w, "/download/pakro/uj.txt"), 1);
    QCOMPARE(r.swapped, 0);
    QVERIFY(!QFileInfo::exists(w.program("uj.txt")));
    QCOMPARE(test::file_bytes(w.program("uj.txt.tmp")), QByteArray("never judged"));
    QCOMPARE(w.boxes.boxes.back().text, QStringLiteral("0 frissítés végrehajtva."));
    // Made after the run, because it plays an archive whose unpacking was cut short. The working
    // name is the target plus .zip, here regi.zip.zip.
    test::put_file(w.program("reports/regi.zip.zip"), "an archive left while unpacking");

    // Another key's manifest names nothing to sweep.
    shell::sweep_update_leftovers(w.program_folder(), w.manifest_local(), platform::update_signature::make_keys().public_key);
    QVERIFY(QFileInfo::exists(w.program("uj.txt.tmp")));

    // With the matching key the rows can be used. Each target gets .tmp and .zip appended, which
    // finds uj.txt.tmp, regi.zip.tmp and regi.zip.zip; masik_program.tmp and masik.zip have the
    // same endings but belong to no row and stay.
    shell::sweep_update_leftovers(w.program_folder(), w.manifest_local(), w.keys.public_key);
    QVERIFY(!QFileInfo::exists(w.program("uj.txt.tmp")));
    QVERIFY(!QFileInfo::exists(w.program("reports/regi.zip.zip")));
    QVERIFY(QFileInfo::exists(w.program("reports/regi.zip.tmp")) == false);
    QVERIFY(QFileInfo::exists(w.program("masik_program.tmp")));
    QVERIFY(QFileInfo::exists(w.program("masik.zip")));
}

// The digests in the rows belong to the published bytes, while the server later hands out others.
// Both files are asked for twice, fail twice, and leave nothing behind.
void test_self_update::a_file_failing_its_digest_is_asked_again_and_never_installed()
{
    test::update_world w;
    const QByteArray tool = test::versioned("1.0.0", "tool");
    auto program = w.publish("\\tool.sh", "/download/pakro/tool.sh", tool);
    program.verzio = "1.0.0";
    // Set on both rows so that the empty opened list at the end means something: a file that fails
    // its digest must not be started either.
    program.indit = true;
    auto archive = w.publish("\\pack.zip", "/download/pakro/pack.zip", test::zip_of({{"inside.txt", "x"}}));
    archive.kicsomagol = true;
    archive.indit = true;
    // The manifest is signed first and the served files are exchanged afterwards. The exchanged
    // tool still carries version 1.0.0, so the version would accept it and only the digest tells
    // it apart.
    w.serve_manifest({program, archive});
    // The server, or a cache on the way, gives other bytes than were signed.
    w.server.serve("/download/pakro/tool.sh", {200, "application/octet-stream", test::versioned("1.0.0", "tampered")});
    w.server.serve("/download/pakro/pack.zip", {200, "application/octet-stream", test::zip_of({{"inside.txt", "evil"}})});

    const run r = start(w);
    QCOMPARE(r.outcome, rules::outcome::finished);
    QCOMPARE(requests_of(w, "/download/pakro/tool.sh"), 2);
    QCOMPARE(requests_of(w, "/download/pakro/pack.zip"), 2);
    const auto reqs = w.server.requests();
    // Searching from the back finds the latest request for this path, which is the second one. The
    // count of 2 checked above guarantees a hit, so the iterator can be dereferenced.
    const auto second = std::find_if(reqs.rbegin(), reqs.rend(), [](const auto &q) { return q.path() == u"/download/pakro/tool.sh"; });
    QCOMPARE(second->header("Cache-Control"), QByteArray("no-cache"));
    QVERIFY(r.has_line(QStringLiteral("Letöltés újra: ") + w.program("tool.sh.tmp"), rules::mark::failed));
    QVERIFY(!r.has_line(QStringLiteral("Kicsomagolás: "), rules::mark::done));
    QVERIFY(r.opened.isEmpty());
    QCOMPARE(r.swapped, 0);
    // No .tmp or .zip is left: a download with a wrong digest is deleted. A file with the right
    // digest but the wrong version is treated differently and stays as .tmp, as the permissions
    // test shows.
    const QStringList left = {"home/adatok/verzio.dbf", "home/adatok/verzio.dbf.sig", "published.dbf"};
    QCOMPARE(w.all_files(), left);
}

// The counterpart of the test before: the first answer fails the digest, the second passes it, and
// the file is installed as usual.
void test_self_update::the_second_request_past_the_caches_can_bring_the_right_file()
{
    test::update_world w;
    const QByteArray good = "the signed library";
    auto row = w.publish("\\lib.so", "/download/pakro/lib.so", good);
    row.meret = good.size();
    w.serve_manifest({row});
    w.server.serve("/download/pakro/lib.so", {200, "application/octet-stream", "a stale copy"});
    // Plays a cache that holds an old copy. The plain request gets "a stale copy"; only then is
    // the server switched to the signed bytes, so the request with bypass set is the first that
    // can receive them. The check of the address keeps the manifest's requests from switching it
    // too early.
    auto fetch = [&w, good](const QString &url, const QString &target, bool bypass) {
        const auto r = shell::download_with_progress(url, target, nullptr, nullptr, bypass);
        if (url.endsWith("lib.so") && !bypass)
            w.server.serve("/download/pakro/lib.so", {200, "application/octet-stream", good});
        return r;
    };
    const run r = start(w, w.setup(), fetch);
    QCOMPARE(r.swapped, 1);
    QCOMPARE(test::file_bytes(w.program("lib.so")), good);
    QVERIFY(r.has_line(QStringLiteral("Letöltés újra: ") + w.program("lib.so.tmp"), rules::mark::done));
    QCOMPARE(w.boxes.boxes.back().text, QStringLiteral("1 frissítés végrehajtva."));
}

void test_self_update::a_row_without_a_digest_is_never_requested()
{
    test::update_world w;
    auto row = w.publish("\\lib.so", "/download/pakro/lib.so", "bytes");
    // The size is right for "bytes" and the target is missing, so the row would be wanted. The
    // cleared digest is the only thing against it, and it must be noticed before the download.
    row.meret = 5;
    row.sha256.clear();
    w.serve_manifest({row});
    const run r = start(w);
    QCOMPARE(requests_of(w, "/download/pakro/lib.so"), 0);
    QVERIFY(r.has_line(QStringLiteral("HIBA: "), rules::mark::error));
    QVERIFY(!QFileInfo::exists(w.program("lib.so")));
}

// The literals are escaped: "\\..\\x" is the path \..\x, with the backslash as separator whatever
// the platform.
void test_self_update::paths_that_leave_the_program_folder_are_refused_data()
{
    QTest::addColumn<QString>("cel");
    QTest::newRow("parent") << "\\..\\x";
    QTest::newRow("parent further in") << "\\a\\..\\..\\x";
    QTest::newRow("drive letter") << "\\C:\\x";
    QTest::newRow("network share") << "\\\\srv\\x";
    QTest::newRow("no leading backslash") << "x";
    // Split at backslashes alone, this is a single component, a/../../x, which the file system
    // would still walk upwards. Forward slashes therefore have to be refused as well.
    QTest::newRow("slash inside") << "\\a/../../x";
    // The hex escape ends before the x, as that is no hex digit, giving a, character 1 and x. A
    // digit or a letter from a to f in its place would be drawn into the escape.
    QTest::newRow("control character") << QString::fromUtf8("\\a\x01x");
}

// The refusal concerns one row and not the run: the manifest is accepted and stored, the row gets
// an error line, and its address is not requested.
void test_self_update::paths_that_leave_the_program_folder_are_refused()
{
    QFETCH(QString, cel);
    test::update_world w;
    auto row = w.publish(cel, "/download/pakro/x", "outside");
    // "outside" has 7 bytes and its digest is right, so the path is the only reason left for
    // refusing the row.
    row.meret = 7;
    w.serve_manifest({row});
    const QStringList before = w.all_files();
    // Beside the test's folder lies the shared temporary folder: judge only what this run could have made.
    const QString beside = QFileInfo(w.root.path()).absolutePath() + "/x";
    const bool was_beside = QFileInfo::exists(beside);
    const run r = start(w);
    QCOMPARE(requests_of(w, "/download/pakro/x"), 0);
    // The line has to quote the path exactly as the manifest gives it, in the control character
    // case too.
    QVERIFY2(r.has_line(QStringLiteral("HIBA: A(z) \"") + cel, rules::mark::error), qPrintable(r.text()));
    const QStringList manifest = {"home/adatok/verzio.dbf", "home/adatok/verzio.dbf.sig"};
    QStringList after = before + manifest;
    // The two manifest names were appended at the end, while the list to compare with is in sorted
    // order.
    after.sort();
    QCOMPARE(w.all_files(), after);
    if (!was_beside)
        QVERIFY(!QFileInfo::exists(beside));
}

// An empty path column stands for a refusal. The mapping is tested on text alone, so /p does not
// have to exist.
void test_self_update::target_paths_data()
{
    QTest::addColumn<QString>("cel");
    QTest::addColumn<QString>("path");
    QTest::newRow("file") << "\\pakro" << "/p/pakro";
    QTest::newRow("subfolder") << "\\reports\\szállítólevél.json" << "/p/reports/szállítólevél.json";
    // Two dots are refused only as a whole component; inside a name, as in a..b, they are ordinary
    // characters.
    QTest::newRow("dots in a name") << "\\a..b\\c.d" << "/p/a..b/c.d";
    QTest::newRow("root only") << "\\" << "";
    QTest::newRow("trailing backslash") << "\\a\\" << "";
    QTest::newRow("current folder") << "\\.\\a" << "";
}

void test_self_update::target_paths()
{
    QFETCH(QString, cel);
    QFETCH(QString, path);
    // A refusal returns no value, which value_or turns into an empty string, so one column can
    // hold both kinds of expectation.
    QCOMPARE(shell::update_target_path("/p", cel).value_or(QString()), path);
}

// Two archives are unpacked beside their targets. The first is also kept and installed; the second
// holds one entry that leaves its folder and one that does not.
void test_self_update::archive_entries_stay_in_the_folder_and_a_kept_archive_is_installed()
{
    test::update_world w;
    const QByteArray kept = test::zip_of({{"a.json", "layout a"}, {"b.json", "layout b"}});
    auto layouts = w.publish("\\reports\\layouts.zip", "/download/pakro/layouts.zip", kept);
    layouts.kicsomagol = true;
    layouts.megtart = true;
    layouts.meret = kept.size();
    // From the folder sub, the entry ../x would land in the program folder itself. It is refused
    // all the same: the limit is the folder of the archive, not that of the program. ok.txt is
    // still unpacked.
    auto escaping = w.publish("\\sub\\pack.zip", "/download/pakro/pack.zip", test::zip_of({{"../x", "outside"}, {"ok.txt", "inside"}}));
    escaping.kicsomagol = true;
    w.serve_manifest({layouts, escaping});

    const run r = start(w);
    QCOMPARE(test::file_bytes(w.program("reports/a.json")), QByteArray("layout a"));
    QCOMPARE(test::file_bytes(w.program("reports/b.json")), QByteArray("layout b"));
    QCOMPARE(test::file_bytes(w.program("reports/layouts.zip")), kept);
    QVERIFY(!QFileInfo::exists(w.program("reports/layouts.zip.tmp")));
    QVERIFY(!QFileInfo::exists(w.program("reports/layouts.zip.zip")));
    QCOMPARE(test::file_bytes(w.program("sub/ok.txt")), QByteArray("inside"));
    QVERIFY(!QFileInfo::exists(w.program("x")));
    QVERIFY(!QFileInfo::exists(w.root.filePath("x")));
    // The archive without megtart is removed after unpacking and not installed.
    QVERIFY(!QFileInfo::exists(w.program("sub/pack.zip")));
    QVERIFY(!QFileInfo::exists(w.program("sub/pack.zip.zip")));
    // Only the kept archive counts as a swap; the three unpacked entries do not add to the number.
    QCOMPARE(r.swapped, 1);
    QVERIFY(r.has_line(QStringLiteral("Kicsomagolás: ") + w.program("reports/layouts.zip.zip"), rules::mark::done));
    // One refused entry marks the whole unpacking as failed although ok.txt was written, and the
    // entry gets an error line of its own.
    QVERIFY(r.has_line(QStringLiteral("Kicsomagolás: ") + w.program("sub/pack.zip.zip"), rules::mark::failed));
    QVERIFY2(r.has_line(QStringLiteral("HIBA: ../x"), rules::mark::error), qPrintable(r.text()));
}

// Five rows with five different treatments. Four are installed, with modes that depend on whether
// the target existed and whether the row is a foprogram; the fifth is downloaded but not accepted.
void test_self_update::addresses_acceptance_and_permissions()
{
    test::update_world w;
    test::put_file(w.program("sajat.dat"), "old data");
    // Mode 0600 before the update. The replacement must come out with 0600 too, or private data
    // would become readable to others.
    QVERIFY(QFile::setPermissions(w.program("sajat.dat"), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    test::put_file(w.program("bin/eszkoz"), test::versioned("1.0.0"));

    auto under_base = w.publish("\\uj.txt", "/download/pakro/a", "new text");
    under_base.meret = 8;
    // A full address is used as it stands, while the row above gives only a path that is completed
    // with the server's base address. The next line serves this file under its bare path.
    auto full = w.publish("\\sajat.dat", w.server.base_url() + "/masutt/b", "new private data");
    w.server.serve("/masutt/b", {200, "application/octet-stream", "new private data"});
    full.meret = 16;
    auto main_program = w.publish("\\bin\\eszkoz", "/download/pakro/eszkoz", test::versioned("1.1.0"));
    main_program.verzio = "1.1.0";
    main_program.foprogram = true;
    auto new_main = w.publish("\\bin\\uj_eszkoz", "/download/pakro/uj_eszkoz", test::versioned("2.0.0"));
    new_main.verzio = "2.0.0";
    new_main.foprogram = true;
    // The digest is right, since these are the published bytes, but they carry 0.9.0 where the row
    // promises 1.0.0. That is enough to keep the file out.
    auto wrong_version = w.publish("\\masik", "/download/pakro/masik", test::versioned("0.9.0"));
    wrong_version.verzio = "1.0.0";
    w.serve_manifest({under_base, full, main_program, new_main, wrong_version});

    const run r = start(w);
    QVERIFY(w.requested().contains("/download/pakro/a"));
    QVERIFY(w.requested().contains("/masutt/b"));
    QCOMPARE(r.swapped, 4);
    QCOMPARE(w.boxes.boxes.back().text, QStringLiteral("4 frissítés végrehajtva."));
    QCOMPARE(test::file_bytes(w.program("uj.txt")), QByteArray("new text"));
    // A new plain file gets 0644, whereas a new foprogram gets 0755 below.
    QCOMPARE(mode_of(w.program("uj.txt")), mode_t(0644));
    QCOMPARE(test::file_bytes(w.program("sajat.dat")), QByteArray("new private data"));
    QCOMPARE(mode_of(w.program("sajat.dat")), mode_t(0600));
    QCOMPARE(platform::product_version_of(w.program("bin/eszkoz")).value_or(""), QString("1.1.0"));
    // Only the execute bits are compared: 0755 & 0111 is 0111, while 0644 & 0111 would be 0.
    QCOMPARE(mode_of(w.program("bin/eszkoz")) & 0111, mode_t(0111));
    QCOMPARE(mode_of(w.program("bin/uj_eszkoz")), mode_t(0755));
    // A version that does not match is never swapped in.
    QVERIFY(!QFileInfo::exists(w.program("masik")));
    QVERIFY(QFileInfo::exists(w.program("masik.tmp")));
}

// A second request is made for a wrong digest, not for a transfer that failed. The error ends only
// its own row, and the next one is still installed.
void test_self_update::a_failed_transfer_is_not_retried_and_the_next_row_goes_on()
{
    test::update_world w;
    // Built by hand and not with publish(), so the server has nothing at this address and answers
    // 404. The digest is filled in because a row without one would be refused before any request.
    platform::update_manifest_row gone;
    gone.cel = "\\hianyzik.dll";
    gone.url = "/download/pakro/hianyzik.dll";
    gone.meret = 3;
    gone.sha256 = test::sha256_hex("abc");
    auto next = w.publish("\\kovetkezo.dll", "/download/pakro/kovetkezo.dll", "next");
    next.meret = 4;
    w.serve_manifest({gone, next});
    const run r = start(w);
    QCOMPARE(requests_of(w, "/download/pakro/hianyzik.dll"), 1);
    QVERIFY(r.has_line(QStringLiteral("Letöltés: ") + w.program("hianyzik.dll.tmp"), rules::mark::failed));
    QVERIFY2(r.has_line(QStringLiteral("HIBA: A szerver hibát jelzett: 404"), rules::mark::error), qPrintable(r.text()));
    QVERIFY(!r.has_line(QStringLiteral("Letöltés újra: "), rules::mark::retrying));
    QCOMPARE(r.swapped, 1);
    QCOMPARE(test::file_bytes(w.program("kovetkezo.dll")), QByteArray("next"));
}

void test_self_update::a_failed_swap_is_an_error_line_and_not_counted()
{
    test::update_world w;
    // The target is a folder with another folder inside, and a file cannot be renamed over a
    // folder. The download itself passes size and digest, so the failure comes at the swap.
    QDir().mkpath(w.program("mappa/belul"));
    auto row = w.publish("\\mappa", "/download/pakro/mappa", "a file where a folder is");
    row.meret = 24;
    w.serve_manifest({row});
    const run r = start(w);
    QCOMPARE(r.swapped, 0);
    QVERIFY2(r.has_line(QStringLiteral("HIBA: A(z) ") + w.program("mappa") + " nem cserélhető", rules::mark::error), qPrintable(r.text()));
    QVERIFY(QFileInfo(w.program("mappa/belul")).isDir());
    QCOMPARE(w.boxes.boxes.back().text, QStringLiteral("0 frissítés végrehajtva."));
}

// Follows a foprogram update through to the restart: swap, orderly shutdown through the quit
// command, and a new process that receives the old command line.
void test_self_update::the_running_program_is_replaced_and_started_again_with_its_command_line()
{
    test::update_world w;
    // A stand-in for the running program: a script that writes the command line it got.
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../restarted.txt\"\nexit 0\n# ";
    // The script ends in "# ", so the text and version mark appended here are a shell comment:
    // readable as a version, without effect when the script runs.
    test::put_file(w.program("pakro"), script + "old " + platform::product_version_mark("3.3.0") + "\n");
    // These flags make 0750, a mode that differs from the 0755 given to new programs, so the check
    // below shows that the old file's mode was carried over.
    QVERIFY(QFile::setPermissions(w.program("pakro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    const QByteArray next = script + "new " + platform::product_version_mark("3.3.1") + "\n";
    auto row = w.publish("\\pakro", "/download/pakro/pakro", next);
    row.verzio = "3.3.1";
    row.foprogram = true;
    w.serve_manifest({row});

    bool ended = false;
    shell::kilepes::steps steps;
    // Replaces the step that would end the process, which here would be the test itself, with a
    // flag.
    steps.end_process = [&] { ended = true; };
    shell::kilepes shutdown(w.root.filePath("home"), steps);
    // The command registry is shared by the whole process, and this callback refers to a local
    // object. It is taken out again after the run, before that object goes out of scope.
    ui::commands().set_quit([&] { shutdown.run(); });

    // Built directly, because the helper start() replaces restart with a recorder and this test
    // needs the real launch.
    shell::frissites_rules r(w.setup(), real_fetch());
    QCOMPARE(r.start(), rules::outcome::restarting);
    ui::commands().set_quit(nullptr);
    QVERIFY(ended);
    QCOMPARE(test::file_bytes(w.program("pakro")), next);
    QCOMPARE(mode_of(w.program("pakro")), mode_t(0750));
    QVERIFY(w.boxes.boxes.empty());
    // The script runs in its own process, so its result has to be waited for. The size is tested
    // and not mere existence, because the shell creates the file before printf writes to it.
    QTRY_VERIFY(QFileInfo(w.root.filePath("restarted.txt")).size() > 0);
    // printf repeats its format for each argument, so every argument stands on a line of its own:
    // first --home, then the folder.
    QCOMPARE(test::file_bytes(w.root.filePath("restarted.txt")), ("--home\n" + w.root.filePath("home") + "\n").toUtf8());
}

// A class with Q_OBJECT declared in a .cpp needs its moc output included after the declaration, as
// the next line does.
QTEST_MAIN(test_self_update)
#include "test_self_update.moc"
