/*
 * Exercises the download routine, its dialog, the update form with its countdown, and the update
 * check against a local HTTP server. Each test that needs files or requests creates its own
 * test::update_world, which holds the server, a root folder, the recorded message boxes and the
 * setup passed to the forms. A test publishes a manifest or a file, shortens the delays, shows the
 * form and waits for it to close by itself. It then compares widget states, boxes, files and the
 * paths the server was asked for.
 */
#include "shell/frissites_ellenorzese.h"
#include "shell/frissites_form.h"
#include "shell/letoltes.h"
#include "services/globals.h"
#include "ui/toolbar.h"
#include "update_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using platform::update_manifest_row;

namespace {

// Builds a manifest row for the main program in which only the version varies. The foprogram flag
// is what makes the update check take its version into account.
update_manifest_row main_row(const QString &version)
{
    update_manifest_row r;
    r.cel = QStringLiteral("\\pakro");
    r.url = QStringLiteral("/download/pakro/pakro");
    r.verzio = version;
    r.meret = 1;
    r.foprogram = true;
    r.sha256 = QString(64, u'0');
    return r;
}

} // namespace

class test_update_forms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progress_shows_the_share_and_the_bar_data();
    void progress_shows_the_share_and_the_bar();
    void the_routine_downloads_without_a_bar_and_keeps_the_target_on_an_error();
    void a_download_that_cannot_start_is_told_from_level_4_data();
    void a_download_that_cannot_start_is_told_from_level_4();
    void the_dialog_downloads_once_and_closes();
    void the_update_starts_when_the_countdown_ends();
    void esc_during_the_countdown_closes_and_requests_nothing();
    void the_update_check_compares_the_first_main_program_row_data();
    void the_update_check_compares_the_first_main_program_row();
    void the_update_check_closes_at_once_without_a_manifest();
    void the_update_check_without_a_key_says_so_and_requests_nothing();
    void yes_hides_the_check_and_opens_the_update_form();
};

// The label is rounded to whole percents and padded to three characters, while the bar keeps the
// finer share: 1 of 200 is 0.5%, shown as "  1%" with the bar at 0.005, and 99 of 20000 is 0.495%,
// shown as "  0%". Three of six billion bytes exceeds a 32-bit int and must still give half. A
// total of zero or -1 has no share, so the label is empty and the bar is busy.
void test_update_forms::progress_shows_the_share_and_the_bar_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("bar");  // -1: busy
    QTest::newRow("a quarter") << qint64(50000) << qint64(200000) << " 25%" << 0.25;
    QTest::newRow("nothing yet") << qint64(0) << qint64(200000) << "  0%" << 0.0;
    QTest::newRow("a half percent rounds up") << qint64(1) << qint64(200) << "  1%" << 0.005;
    QTest::newRow("just under a half stays") << qint64(99) << qint64(20000) << "  0%" << 0.00495;
    QTest::newRow("all") << qint64(200000) << qint64(200000) << "100%" << 1.0;
    QTest::newRow("beyond the int range") << qint64(3000000000) << qint64(6000000000) << " 50%" << 0.5;
    QTest::newRow("no total") << qint64(5000) << qint64(0) << "" << -1.0;
    QTest::newRow("unknown total") << qint64(5000) << qint64(-1) << "" << -1.0;
}

void test_update_forms::progress_shows_the_share_and_the_bar()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, label);
    QFETCH(double, bar);
    QProgressBar b;
    // Starts with some text, so that the rows expecting an empty label prove it was cleared.
    QLabel l(QStringLiteral("régi"));
    shell::show_download_progress(&b, &l, received, total);
    QCOMPARE(l.text(), label);
    if (bar < 0) {
        // Qt draws a bar whose minimum and maximum are both 0 as busy.
        QCOMPARE(b.maximum(), 0);
    } else {
        QCOMPARE(b.minimum(), 0);
        // The tolerance is far below one percent, so a bar counting in whole percents would fail
        // for 0.005 and 0.00495.
        QVERIFY(qAbs(double(b.value()) / b.maximum() - bar) < 1e-6);
    }
    // Both widgets are optional; letoltes() is called without them in the tests below.
    shell::show_download_progress(nullptr, nullptr, received, total);
}

void test_update_forms::the_routine_downloads_without_a_bar_and_keeps_the_target_on_an_error()
{
    test::update_world w;
    const QString target = w.root.filePath("cel.bin");
    test::put_file(target, "old");
    w.server.serve("/a", {200, "application/octet-stream", "new body"});
    bool result = false;
    QVERIFY(shell::letoltes(w.server.base_url() + "/a", target, nullptr, nullptr, result));
    QVERIFY(result);
    QCOMPARE(test::file_bytes(target), QByteArray("new body"));

    // Nothing is served at this path. result is still true from the first call, so the check below
    // shows that a failure resets it, and the file must keep the body downloaded before.
    QVERIFY(!shell::letoltes(w.server.base_url() + "/nincs", target, nullptr, nullptr, result));
    QVERIFY(!result);
    QCOMPARE(test::file_bytes(target), QByteArray("new body"));
}

// The failure reaches the user from level 4 upwards; 3 is the highest level here that stays
// silent.
void test_update_forms::a_download_that_cannot_start_is_told_from_level_4_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("told");
    QTest::newRow("before any login") << 0 << false;
    QTest::newRow("depot") << 1 << false;
    QTest::newRow("central manager") << 3 << false;
    QTest::newRow("director") << 4 << true;
    QTest::newRow("developer") << 99 << true;
}

void test_update_forms::a_download_that_cannot_start_is_told_from_level_4()
{
    QFETCH(int, level);
    QFETCH(bool, told);
    test::update_world w;
    services::globals().alk_jog = level;
    const QString target = w.root.filePath("cel.bin");
    // Starts as true so that the failing call has to write false.
    bool result = true;
    QVERIFY(!shell::letoltes(QStringLiteral("gopher://127.0.0.1/a"), target, nullptr, nullptr, result));
    // The level is global, and a failed check leaves the function at once. Resetting it before the
    // checks below keeps it from leaking into the next row.
    services::globals().alk_jog = 0;
    QVERIFY(!result);
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(w.boxes.boxes.size(), size_t(told ? 1 : 0));
    if (told) {
        QCOMPARE(w.boxes.boxes[0].i, platform::messages::icon::warning);
        QCOMPARE(w.boxes.boxes[0].title, QString());
        QVERIFY2(w.boxes.boxes[0].text.startsWith(QStringLiteral("Az Active-X összetevő nem található!\nHibás letöltési cím: gopher://")),
                 qPrintable(w.boxes.boxes[0].text));
    }
}

// exec() returns only when the dialog closes, and nothing here presses a button, so the finished
// download must close it. The single entry in requested() rules out a second download.
void test_update_forms::the_dialog_downloads_once_and_closes()
{
    test::update_world w;
    const QByteArray body(200000, 'x');
    w.server.serve("/download/pakro/pakro.xsd", {200, "application/octet-stream", body});
    const QString address = w.server.base_url() + "/download/pakro/pakro.xsd";
    const QString target = w.root.filePath("pakro.xsd");
    shell::letoltes_dialog d(address, target);
    QCOMPARE(d.windowTitle(), QStringLiteral("Letöltés"));
    QVERIFY(d.isModal());
    QVERIFY(!(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(d.lblCim->text(), address);
    d.exec();
    QVERIFY(d.downloaded());
    QCOMPARE(test::file_bytes(target), body);
    QCOMPARE(d.lblSzazalek->text(), QStringLiteral("100%"));
    QCOMPARE(w.requested(), QStringList{"/download/pakro/pakro.xsd"});
}

void test_update_forms::the_update_starts_when_the_countdown_ends()
{
    test::update_world w;
    // An empty manifest lets the update run through with nothing to install, hence the message
    // about 0 updates.
    w.serve_manifest({});
    QMainWindow main;
    ui::create_toolbar(main);
    {
        // The form disables the shared toolbar while it is open. The inner block destroys the form
        // before the toolbar is checked again.
        shell::frissites_form form(w.setup(), &main);
        QCOMPARE(form.windowTitle(), QStringLiteral("Frissítés"));
        QCOMPARE(form.cmdInditas->text(), QStringLiteral("&Indítás (10)"));
        QVERIFY(!ui::tbar()->buttons_enabled());
        // isVisibleTo() tells what would show once the form is open; isVisible() would be false
        // for every widget at this point.
        QVERIFY(!form.lblLetoltes->isVisibleTo(&form) && !form.ProgressBar->isVisibleTo(&form));
        QCOMPARE(form.rules().installer_url(), w.server.base_url() + "/download/pakro/pakro_update.exe");
        // The countdown starts at 10, so steps of 5 ms end it after about 50 ms.
        form.set_countdown_interval(5);
        form.open();
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(form.countdown(), 0);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(w.requested(), test::manifest_requests);
        QCOMPARE(w.boxes.boxes.size(), size_t(1));
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("0 frissítés végrehajtva."));
        QVERIFY(!form.cmdInditas->isEnabled() && !form.lblLink->isEnabled());
        // Guards the access below, since item() returns null for a row that does not exist.
        QVERIFY(form.lstFolyamat->count() >= 2);
        QCOMPARE(form.lstFolyamat->item(1)->text(), QStringLiteral("Letöltés: ") + w.manifest_local());
        QCOMPARE(form.lstFolyamat->item(1)->data(Qt::UserRole).toInt(), int(shell::frissites_rules::mark::done));
    }
    QVERIFY(ui::tbar()->buttons_enabled());
    // The toolbar is reached through ui::tbar() and not through main, so it is released here while
    // its window still exists.
    ui::dispose_toolbar();
}

void test_update_forms::esc_during_the_countdown_closes_and_requests_nothing()
{
    test::update_world w;
    w.serve_manifest({});
    shell::frissites_form form(w.setup());
    form.set_countdown_interval(100);
    form.open();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    // Ten steps of 100 ms take one second. Waiting longer than that shows that Escape stopped the
    // countdown and did not merely hide the form.
    QTest::qWait(1200);
    QVERIFY(w.requested().isEmpty());
    QVERIFY(w.boxes.boxes.empty());
}

void test_update_forms::the_update_check_compares_the_first_main_program_row_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QStringList>("published");  // the main-program rows, in table order
    QTest::addColumn<bool>("signed_manifest");
    QTest::addColumn<bool>("offered");
    QTest::newRow("newer") << "3.2.70" << QStringList{"3.2.71"} << true << true;
    QTest::newRow("older, each part in order") << "3.3.0" << QStringList{"3.2.9"} << true << false;
    QTest::newRow("equal") << "3.3.0" << QStringList{"3.3.0"} << true << false;
    QTest::newRow("the first main row counts: newer") << "3.3.0" << QStringList{"3.4.0", "3.2.0"} << true << true;
    QTest::newRow("the first main row counts: older") << "3.3.0" << QStringList{"3.2.0", "3.4.0"} << true << false;
    QTest::newRow("unsigned") << "3.2.70" << QStringList{"3.2.71"} << false << false;
}

void test_update_forms::the_update_check_compares_the_first_main_program_row()
{
    QFETCH(QString, running);
    QFETCH(QStringList, published);
    QFETCH(bool, signed_manifest);
    QFETCH(bool, offered);
    test::update_world w;
    // Comes first in the table with a high version but is not the main program. If it counted, the
    // rows that expect no offer would fail.
    update_manifest_row other;
    other.cel = "\\lib.so";
    other.url = "/download/pakro/lib.so";
    other.verzio = "9.9.9";
    std::vector<update_manifest_row> rows = {other};
    for (const QString &v : published)
        rows.push_back(main_row(v));
    w.serve_manifest(rows, signed_manifest);
    shell::update_setup s = w.setup();
    s.running_version = running;

    QMainWindow main;
    main.resize(800, 600);
    main.show();
    shell::frissites_ellenorzese check(s, &main);
    bool update_form_opened = false;
    check.open_update_form = [&] { update_form_opened = true; };
    QCOMPARE(check.windowTitle(), QStringLiteral("Frissítés ellenőrzése..."));
    QVERIFY(!check.isModal());
    check.set_delays(10, 150);
    check.show();
    QTRY_VERIFY(!check.isVisible());
    // Both steps are ticked in each row, even for the unsigned manifest. Only the third box
    // depends on the result.
    QVERIFY(check.chkLetoltes->isChecked());
    QVERIFY(check.chkEllenorzes->isChecked());
    QCOMPARE(check.chkUjFrissites->isChecked(), offered);
    QVERIFY(!update_form_opened);  // the scripted answer is No
    if (offered) {
        QCOMPARE(w.boxes.boxes.size(), size_t(1));
        QCOMPARE(w.boxes.boxes[0].i, platform::messages::icon::question);
        QCOMPARE(w.boxes.boxes[0].title, QString());
        QCOMPARE(w.boxes.boxes[0].b, platform::messages::buttons::yes_no);
        QCOMPARE(w.boxes.boxes[0].text, QStringLiteral("Elérhető a program egy frissebb változata. Le akarod tölteni?"));
        QVERIFY(!check.lblNincs->isVisibleTo(&check));
    } else {
        QVERIFY(w.boxes.boxes.empty());
        // The window is hidden by now, so the label is asked for its visibility relative to the
        // window.
        QVERIFY(check.lblNincs->isVisibleTo(&check));
        QCOMPARE(check.lblNincs->text(), QStringLiteral("Nincs elérhető frissítés."));
    }
    // The check fetches nothing beyond the manifest requests, even when it finds a newer version.
    QCOMPARE(w.requested(), test::manifest_requests);
    // An unsigned manifest is not kept.
    QCOMPARE(QFileInfo::exists(w.manifest_local()), signed_manifest);
}

// The second delay is 5000 ms but the wait is limited to 3000, so the test passes only if that
// delay is skipped when no manifest arrives.
void test_update_forms::the_update_check_closes_at_once_without_a_manifest()
{
    test::update_world w;
    shell::frissites_ellenorzese check(w.setup());
    check.set_delays(10, 5000);
    check.show();
    QTRY_VERIFY_WITH_TIMEOUT(!check.isVisible(), 3000);
    QVERIFY(!check.chkLetoltes->isChecked());
    QVERIFY(!check.lblNincs->isVisibleTo(&check));
    QVERIFY(w.boxes.boxes.empty());
}

void test_update_forms::the_update_check_without_a_key_says_so_and_requests_nothing()
{
    test::update_world w;
    w.serve_manifest({main_row("9.0.0")});
    shell::update_setup s = w.setup();
    // The server has a newer version ready, so the empty request list at the end is due to the
    // absent key alone.
    s.public_key.clear();
    shell::frissites_ellenorzese check(s);
    check.set_delays(10, 150);
    check.show();
    QTRY_VERIFY(check.lblNincs->isVisibleTo(&check));
    QCOMPARE(check.lblNincs->text(), shell::no_update_key_text());
    QVERIFY(check.isVisible());
    // The text is shown whole, and each step has room for its bold caption.
    QApplication::processEvents();
    QVERIFY(QRect(QPoint(0, 0), check.size()).contains(check.lblNincs->geometry()));
    QVERIFY2(check.lblNincs->height() >= check.lblNincs->heightForWidth(check.lblNincs->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(check.lblNincs->height()).arg(check.lblNincs->heightForWidth(check.lblNincs->width()))));
    for (QCheckBox *step : {check.chkLetoltes, check.chkEllenorzes, check.chkUjFrissites}) {
        // A caption is wider in bold, so the room is measured with a bold copy of the font, plus
        // the width of the icon.
        QFont bold = step->font();
        bold.setBold(true);
        const int text = QFontMetrics(bold).horizontalAdvance(step->text());
        QVERIFY2(step->width() >= text + step->iconSize().width(), qPrintable(step->text()));
    }
    QTRY_VERIFY(!check.isVisible());
    QVERIFY(w.requested().isEmpty());
}

void test_update_forms::yes_hides_the_check_and_opens_the_update_form()
{
    test::update_world w;
    w.serve_manifest({main_row("3.4.0")});
    w.boxes.script(platform::messages::answer::yes);
    shell::frissites_ellenorzese check(w.setup());
    // Becomes true only if the callback ran and the check was already hidden at that moment, so
    // one flag covers both.
    bool hidden_meanwhile = false;
    check.open_update_form = [&] { hidden_meanwhile = !check.isVisible(); };
    check.set_delays(10, 5000);
    check.show();
    QTRY_VERIFY(!check.isVisible());
    QVERIFY(hidden_meanwhile);
    QCOMPARE(w.boxes.boxes.size(), size_t(1));
}

QTEST_MAIN(test_update_forms)
#include "test_update_forms.moc"
