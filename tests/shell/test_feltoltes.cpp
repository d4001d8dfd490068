/*
 * Drives the FTP upload form end to end against a peer FTP server process on the loopback, and
 * checks its progress text and placement as plain functions. initTestCase builds one home
 * directory with a key and a source file, which the later tests share. Tests that call
 * feltoltes::open first write the connection into QSettings, while the error and stall tests
 * construct the form with an account of their own and set its timers before showing it. A modal
 * run blocks inside open, so a modal_driver callback inspects or cancels it; a background run is
 * followed through a QPointer.
 */
#include "platform/installation_key.h"
#include "platform/peer_process.h"
#include "services/globals.h"
#include "shell/feltoltes.h"
#include "shell/feltoltes_rules.h"
#include "shell_fixture.h"
#include "support/scripted_messages.h"
#include "ui/toolbar.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>

using core::Value;
using shell::feltoltes;
using shell::feltoltes_rules;

namespace {

const QString user = QStringLiteral("pakro");
// The letters outside ASCII make every successful login depend on the password's encoding
// surviving its way from the settings to the server.
const QString password = QString::fromUtf8("Fel-töltő7");

// The fixed seed repeats the same sequence on each call, so a failure can be reproduced, and a
// longer array begins with the bytes of a shorter one.
QByteArray random_bytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(gen.bounded(256));
    return b;
}

// A missing or unreadable file gives an empty array, just like an empty file, so isEmpty() on the
// result tells that no bytes are there but not whether a file was created.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ftp_server {
    // Declared before peer, so it exists when its path goes into the arguments and, as members are
    // destroyed in reverse order, is removed after the peer object.
    QTemporaryDir folder;
    std::unique_ptr<test::peer_process> peer;
    // The extra arguments go last, for example --active-only, so one test can change the server's
    // behaviour while folder and login stay as in the others.
    explicit ftp_server(QStringList extra = {})
    {
        peer = std::make_unique<test::peer_process>(
            QStringLiteral("ftp_server.py"),
            QStringList{"--folder", folder.path(), "--user", user, "--password", password} + extra);
    }
    int port() const { return peer->port(); }
    QByteArray received(const QString &name) const { return read(folder.filePath(name)); }
};

// A box answered by the script after `on_box` has run.
class hooked_messages : public test::scripted_messages {
public:
    // Runs inside the box call, before the scripted answer goes back, so a change it makes to the
    // server is in place when the form acts on the answer. An empty function is skipped.
    std::function<void()> on_box;
    answer box(icon i, const QString &title, const QString &text, buttons b) override
    {
        if (on_box)
            on_box();
        return scripted_messages::box(i, title, text, b);
    }
};

// Serves tests that construct the form themselves and so bypass QSettings and the sealed password.
// The last argument allows a login with a password that the server does not know.
platform::ftp_settings account(int port, bool passive, const QString &login_password = password)
{
    platform::ftp_settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.login = user;
    s.password = login_password;
    s.passive = passive;
    s.connect_timeout_seconds = 10;
    s.allow_plain_login = true;  // the loopback server has no TLS
    return s;
}

// The state texts one form went through, in order.
struct states {
    QStringList seen;
    // Texts shown before this call are not recorded. The connection captures this without a
    // context object, so the struct must neither move nor die while the rules can still emit.
    void watch(feltoltes_rules &r)
    {
        QObject::connect(&r, &feltoltes_rules::state_changed, [this](const QString &s) { seen << s; });
    }
};

} // namespace

class test_feltoltes : public QObject {
    Q_OBJECT
private:
    QTemporaryDir home_;
    QTemporaryDir settings_dir_;
    // Relative to home_: open() takes it in this form, while tests that construct the form resolve
    // it to a full path first.
    QString source_;
    QByteArray bytes_;

    // The password may be given plain or sealed: the modal test stores it plain to see it sealed
    // at the first reading, the background test stores it sealed already.
    void write_installation_settings(int port, const QString &stored_password)
    {
        QSettings s;
        s.clear();
        s.setValue("ftp/host", "127.0.0.1");
        s.setValue("ftp/port", port);
        s.setValue("ftp/login", user);
        s.setValue("ftp/password", stored_password);
        s.setValue("ftp/plain_login", true);  // the loopback server has no TLS
        s.sync();
    }

private Q_SLOTS:
    // QtTest runs this before the _data slots, which matters because the_form_does_not_open_data
    // copies source_ into its rows.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("pakro"));
        // setPath does not affect QSettings objects that already exist, so it must come before the
        // first one is made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
        services::globals().home = home_.path();
        platform::installation_key::open_or_create(home_.path());
        bytes_ = random_bytes(200000);
        QDir(home_.path()).mkpath("adatok");
        source_ = QStringLiteral("adatok/pakro.db");
        QFile f(QDir(home_.path()).filePath(source_));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is flushed and closed when f goes out of scope at the end of the slot, before
        // the first test reads it.
        f.write(bytes_);
    }
    // Level 4 is the one the uploads run at; the_form_does_not_open replaces it with the level of
    // its row after this has run.
    void init() { services::globals().alk_jog = 4; }
    void cleanup() { services::globals().clear_login(); }

    void the_progress_line_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<QString>("line");
        QTest::newRow("half") << qint64(2000) << qint64(1000) << "Elküldve: 1000 byte (50%)";
        // 1 of 3 is 33.3% and gives 33, 2 of 3 is 66.7% and gives 67: the percentage is rounded to
        // the nearest whole number, not cut.
        QTest::newRow("a third, down") << qint64(3) << qint64(1) << "Elküldve: 1 byte (33%)";
        QTest::newRow("two thirds, up") << qint64(3) << qint64(2) << "Elküldve: 2 byte (67%)";
        QTest::newRow("whole") << qint64(2000) << qint64(2000) << "Elküldve: 2000 byte (100%)";
        // With size 0 there is nothing to divide by, and the empty file counts as completely sent.
        QTest::newRow("empty file") << qint64(0) << qint64(0) << "Elküldve: 0 byte (100%)";
    }
    void the_progress_line()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, sent);
        QFETCH(QString, line);
        QCOMPARE(feltoltes_rules::progress_text(sent, size), line);
    }

    void the_form_sits_along_the_bottom_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QRect>("placed");
        // The main window ends at y = 50 + 700 = 750, and 750 - 120 gives the form's top, 630. At
        // level 4 left edge and width are the main window's.
        QTest::newRow("director: as wide as the main window") << 4 << QRect(100, 630, 1000, 120);
        // The right edge lies at 100 + 1000 = 1100, so a form that keeps its width of 520 starts
        // at 1100 - 520 = 580.
        QTest::newRow("level 8: its own width, lower right") << 8 << QRect(580, 630, 520, 120);
    }
    void the_form_sits_along_the_bottom()
    {
        QFETCH(int, level);
        QFETCH(QRect, placed);
        QCOMPARE(feltoltes_rules::placement(QRect(100, 50, 1000, 700), QSize(520, 120), level), placed);
    }

    // An empty box column means that open() must refuse without a message, as it does when source
    // or target is not a text.
    void the_form_does_not_open_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<Value>("source");
        QTest::addColumn<Value>("target");
        QTest::addColumn<QString>("box");
        QTest::newRow("below its menu row's level") << 3 << Value(source_) << Value("pakro.db") << "Ehhez nincs jogosultságod!";
        QTest::newRow("missing source") << 4 << Value("adatok/nincs.db") << Value("pakro.db") << "A forrás fájl nem található!";
        QTest::newRow("source not a text") << 4 << Value(5) << Value("pakro.db") << "";
        QTest::newRow("target not a text") << 4 << Value(source_) << Value(0) << "";
    }
    void the_form_does_not_open()
    {
        QFETCH(int, level);
        QFETCH(Value, source);
        QFETCH(Value, target);
        QFETCH(QString, box);
        ftp_server server;
        QVERIFY(server.port() > 0);
        write_installation_settings(server.port(), password);
        services::globals().alk_jog = level;
        test::scripted_messages boxes;
        bool opened = false;
        // A modal form that did open would block open(); rejecting it lets the test go on and fail
        // on the flag.
        test::modal_driver driver([&](QWidget *w) {
            if (auto *f = qobject_cast<feltoltes *>(w)) {
                opened = true;
                f->reject();
            }
        });
        for (auto twin : {feltoltes::twin::modal, feltoltes::twin::background})
            QCOMPARE(feltoltes::open(twin, source, target), qint64(0));
        // Runs the event loop for a moment, so that a form or transfer merely queued by open()
        // would show up before the checks.
        QTest::qWait(100);
        QVERIFY(!opened);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<feltoltes *>(w));
        QVERIFY(server.received("pakro.db").isEmpty());
        if (box.isEmpty()) {
            QVERIFY(boxes.boxes.empty());
        } else {
            // One box for each twin. Too low a level gives a warning without a title, the missing
            // source a stop box titled "Hiba".
            QCOMPARE(boxes.boxes.size(), size_t(2));
            QCOMPARE(boxes.boxes.front().text, box);
            QCOMPARE(boxes.boxes.front().i, level < 4 ? platform::messages::icon::warning : platform::messages::icon::stop);
            QCOMPARE(boxes.boxes.front().title, level < 4 ? QString() : QStringLiteral("Hiba"));
        }
    }

    // The modal twin through its command: the password as typed into the
    // settings is sealed at its first reading, the file arrives whole after
    // the two stages, the form closes a second later and gives the size.
    void the_modal_twin_uploads_and_returns_the_size()
    {
        ftp_server server;
        QVERIFY(server.port() > 0);
        write_installation_settings(server.port(), password);
        test::scripted_messages boxes;
        QMainWindow main;
        main.setGeometry(100, 50, 1000, 700);
        ui::create_toolbar(main);
        states s;
        QString title, page, first_state, default_button;
        QRect geometry;
        bool toolbar_off = false;
        QElapsedTimer since_done;
        // open() returns after the form has closed, so its looks are copied out here, while it is
        // still up, and compared afterwards.
        test::modal_driver driver([&](QWidget *w) {
            auto *f = qobject_cast<feltoltes *>(w);
            if (!f)
                return;
            title = f->windowTitle();
            page = f->pgfFtp->tabText(0);
            first_state = f->lblAllapot->text();
            // Stays empty unless the button is the form's default, so a single comparison later
            // checks both its text and that property.
            default_button = f->cmdMegszakitas->isDefault() ? f->cmdMegszakitas->text() : QString();
            geometry = f->geometry();
            toolbar_off = !ui::tbar()->buttons_enabled();
            s.watch(f->rules());
            // start_enabled(true) comes when the transfer is over, and the clock then runs until
            // open() has returned. Without the signal the timer stays invalid and the isValid()
            // check fails first.
            QObject::connect(&f->rules(), &feltoltes_rules::start_enabled, [&](bool on) {
                if (on)
                    since_done.start();
            });
        });
        const qint64 returned = feltoltes::open(feltoltes::twin::modal, Value(source_), Value("pakro.db"), &main);
        QVERIFY(since_done.isValid());
        // The limit is below the full second because a coarse Qt timer may fire about 5% early, at
        // some 950 ms.
        QVERIFY(since_done.elapsed() >= 900);
        QCOMPARE(returned, qint64(bytes_.size()));
        QCOMPARE(server.received("pakro.db"), bytes_);
        QCOMPARE(title, QString());
        QCOMPARE(page, QStringLiteral("FTP: pakro.db"));
        QCOMPARE(first_state, QString::fromUtf8("Várakozás..."));
        QCOMPARE(default_button, QString::fromUtf8("Feltöltés megszakítása"));
        // Level 4 from init() gives the full width. QRect::bottom() is top + height - 1, here 50 +
        // 700 - 1 = 749 on both sides, so the form's own height does not enter.
        QCOMPARE(geometry.left(), main.geometry().left());
        QCOMPARE(geometry.width(), main.geometry().width());
        QCOMPARE(geometry.bottom(), main.geometry().bottom());
        QVERIFY(toolbar_off);
        QVERIFY(ui::tbar()->buttons_enabled());
        QCOMPARE(s.seen, QStringList({QString::fromUtf8("Kapcsolódás..."), QString::fromUtf8("Fájl feltöltés..."),
                                      QString::fromUtf8("Várakozás...")}));
        const QString stored = QSettings().value("ftp/password").toString();
        QVERIFY(platform::installation_key::is_sealed(stored));
        QVERIFY(!stored.contains(password));
        QVERIFY(boxes.boxes.empty());
        // main is a local, so the toolbar is disposed of while the window it was created for still
        // exists.
        ui::dispose_toolbar();
    }

    // The background twin talks to a server that takes active data connections
    // only, while the main window stays usable.
    void the_background_twin_uploads_in_active_mode()
    {
        ftp_server server({"--active-only"});
        QVERIFY(server.port() > 0);
        write_installation_settings(server.port(), platform::installation_key::open(home_.path()).seal(password));
        test::scripted_messages boxes;
        // This twin returns 0 for a started upload as well as for a refusal, so the form has to be
        // looked up among the top-level widgets.
        QCOMPARE(feltoltes::open(feltoltes::twin::background, Value(source_), Value("hatter.db")), qint64(0));
        QPointer<feltoltes> form;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<feltoltes *>(w))
                form = f;
        QVERIFY(form);
        QVERIFY(!form->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        states s;
        s.watch(form->rules());
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 20000);
        QCOMPARE(server.received("hatter.db"), bytes_);
        QCOMPARE(s.seen.first(), QString::fromUtf8("Kapcsolódás..."));
        QVERIFY(s.seen.contains(QString::fromUtf8("Fájl feltöltés...")));
        QVERIFY(boxes.boxes.empty());
    }

    void an_error_shows_its_code_and_closes_the_form_data()
    {
        QTest::addColumn<bool>("closed_port");
        QTest::addColumn<int>("code");
        QTest::newRow("refused login") << false << 530;
        QTest::newRow("closed port") << true << 7;
    }
    void an_error_shows_its_code_and_closes_the_form()
    {
        QFETCH(bool, closed_port);
        QFETCH(int, code);
        ftp_server server;
        QVERIFY(server.port() > 0);
        int port = server.port();
        // Listening on a port chosen by the system and closing it again yields a number where
        // nothing listens. The real server keeps running to show that it receives no file.
        if (closed_port) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
            probe.close();
        }
        test::scripted_messages boxes;
        // The form deletes itself after closing, so the test does not delete it and waits for the
        // QPointer to turn null.
        QPointer<feltoltes> form = new feltoltes(feltoltes::twin::background,
                                                 account(port, false, closed_port ? password : QStringLiteral("rossz")),
                                                 QDir(home_.path()).filePath(source_), QStringLiteral("pakro.db"));
        form->rules().set_close_delays(1000, 300);
        form->show();
        QString error;
        QObject::connect(&form->rules(), &feltoltes_rules::state_changed, [&](const QString &t) {
            if (t.startsWith(QStringLiteral("Aszinkron hiba: ")))
                error = t;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 20000);
        // The prefix is 16 characters long. arg(code, 10) pads on the left, so 530 becomes seven
        // spaces and three digits at positions 16 to 25; a space follows at 26, and the message
        // text starts at 27.
        QCOMPARE(error.mid(16, 10), QStringLiteral("%1").arg(code, 10));
        QCOMPARE(error.at(26), u' ');
        QVERIFY(error.size() > 27);
        QVERIFY(!error.contains(password));
        QTRY_VERIFY(form.isNull());
        QVERIFY(server.received("pakro.db").isEmpty());
    }

    // A server that takes nothing from the start: the question comes at the
    // watchdog's second firing; Yes starts again from byte 0 and the file arrives whole.
    void a_stalled_upload_is_offered_again()
    {
        ftp_server server;
        QVERIFY(server.port() > 0);
        // Paused once its port is known and before the form is shown, so the first attempt meets a
        // server that does not answer.
        server.peer->pause();
        hooked_messages boxes;
        boxes.script(platform::messages::answer::yes);
        QPointer<feltoltes> form = new feltoltes(feltoltes::twin::background, account(server.port(), true),
                                                 QDir(home_.path()).filePath(source_), QStringLiteral("ujra.db"));
        // Two intervals of 400 ms make 800 ms, the earliest moment for the question and the limit
        // checked below.
        form->rules().set_watchdog_interval(400);
        form->rules().set_close_delays(100, 100);
        states s;
        s.watch(form->rules());
        int asked_at_firing = 0;
        QElapsedTimer since_start;
        qint64 asked_after_ms = 0;
        boxes.on_box = [&] {
            asked_at_firing = form->rules().watchdog_firings();
            asked_after_ms = since_start.elapsed();
            // Wakes the server before Yes reaches the form, so the second attempt can get through.
            server.peer->resume();
        };
        // Never early: the question waits two whole intervals.
        QCOMPARE(form->rules().watchdog_timer_type(), Qt::PreciseTimer);
        form->show();
        since_start.start();
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 30000);
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes.front().text, QString::fromUtf8("A feltöltés megállt. Újra próbálkozzam?"));
        QCOMPARE(boxes.boxes.front().i, platform::messages::icon::question);
        QCOMPARE(boxes.boxes.front().title, QString());
        QCOMPARE(boxes.boxes.front().b, platform::messages::buttons::yes_no);
        QCOMPARE(asked_at_firing, 2);
        QVERIFY2(asked_after_ms >= 800, qPrintable(QString::number(asked_after_ms)));
        QCOMPARE(s.seen.count(QString::fromUtf8("Kapcsolódás...")), 2);
        QCOMPARE(server.received("ujra.db"), bytes_);
    }

    // "Feltöltés megszakítása" during the transfer: the form closes at once and
    // the modal twin gives the bytes reported until then.
    void cancelling_returns_the_bytes_sent_so_far()
    {
        ftp_server server({"--read-limit", "100000"});
        QVERIFY(server.port() > 0);
        write_installation_settings(server.port(), password);
        // Larger than what the loopback's socket buffers take at once.
        const QByteArray big = random_bytes(24 * 1024 * 1024);
        const QString big_source = QStringLiteral("adatok/nagy.db");
        QFile f(QDir(home_.path()).filePath(big_source));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(big);
        f.close();
        test::scripted_messages boxes;
        qint64 at_click = -1;
        test::modal_driver driver([&](QWidget *w) {
            auto *f = qobject_cast<feltoltes *>(w);
            if (!f)
                return;
            // Waits at most 500 * 20 ms = 10 s for the first 20000 bytes. qWait runs the event
            // loop, so the transfer goes on meanwhile.
            for (int i = 0; i < 500 && f->rules().bytes_sent() < 20000; ++i)
                QTest::qWait(20);
            // No events run between this reading and the click, so the count cannot move on and
            // open() must return exactly this value.
            at_click = f->rules().bytes_sent();
            f->cmdMegszakitas->click();
        });
        const qint64 returned = feltoltes::open(feltoltes::twin::modal, Value(big_source), Value("felbe.db"));
        QVERIFY(at_click >= 20000);
        QVERIFY(at_click < big.size());
        QCOMPARE(returned, at_click);
        // Gives the server time to write out what had already reached it before its partial file
        // is measured.
        QTest::qWait(300);
        QVERIFY(server.received("felbe.db").size() < big.size());
    }
};

QTEST_MAIN(test_feltoltes)
#include "test_feltoltes.moc"
