/*
 * Tests the scale's serial port side: the splitter that turns received bytes into lines, the form
 * that edits the port settings, and the form that tries the port out. port_fixture writes known
 * settings into a temporary folder; the forms load from there, and saved values are read back from
 * the same folder. In the live test, bytes sent into one end of a pseudo-terminal pair come out as
 * rows in the form's list. An error that escapes from a button click reaches unhandled_recorder,
 * which must be installed before the click.
 */
#include "platform/serial_port.h"
#include "services/catables.h"
#include "shell/server_connection.h"
#include "shell/sorosport.h"
#include "shell_fixture.h"
#include "support/pty_pair.h"
#include "support/scripted_messages.h"
#include "ui/command_registry.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using core::Value;

// Collects where errors escaped while installed, as the shell's error handler would get them.
struct unhandled_recorder : ui::unhandled_error_receiver {
    // Registers itself for the whole program, so it has to be in place before the click whose
    // error it should catch. The list it fills belongs to the caller and must outlive it.
    explicit unhandled_recorder(QStringList &into) : into_(into) { ui::install_unhandled_receiver(this); }
    // Sets the receiver to null and does not bring back an earlier one, so use one recorder at a
    // time.
    ~unhandled_recorder() override { ui::install_unhandled_receiver(nullptr); }
    void unhandled(std::exception_ptr e, const QString &program, int) override
    {
        // Rethrowing is the way to reach the text inside an exception_ptr. The entry is program,
        // colon, message, such as "sorosport:" and the reason. Something thrown that is not a
        // std::exception passes on out of here.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &x) {
            into_ << program + u':' + QString::fromUtf8(x.what());
        }
    }
    QStringList &into_;
};

namespace {

// A facade over a settings record of its own; no database is needed.
struct port_fixture {
    // The order of the members matters: ini needs the path of dir, and ca needs conn, session and
    // ini. They are destroyed in reverse, so the folder goes last.
    QTemporaryDir dir;
    core::DataSession session;
    services::settings_record ini{session, dir.path()};
    shell::server_connection conn;
    services::catables ca{conn, session, ini};
    test::scripted_messages boxes;

    explicit port_fixture(const QString &device = {})
    {
        // The home must exist before open_ini can open the record in it.
        test::make_home(dir.path(), QStringLiteral("Provider=SQLite;Initial Catalog=PAKROZ;Data Source=x.db"));
        ca.open_ini();
        core::Cursor &r = *ini.cursor();
        // These values are the starting point that the tests compare with: port 3, thresholds 1,
        // type 1 and "2400,n,7,1".
        r.set(QStringLiteral("comport"), Value(3));
        r.set(QStringLiteral("comsettings"), Value("2400,n,7,1"));
        r.set(QStringLiteral("comrthreshold"), Value(1));
        r.set(QStringLiteral("comsthreshold"), Value(1));
        r.set(QStringLiteral("merleg_tipus"), Value(1));
        r.set(QStringLiteral("comdevice"), Value(device));
        // Left closed, so a form built on this fixture has to open the record itself.
        ca.close_ini();
    }
    // Gets only the folder and not this fixture's cursor, so it sees what was written to disk and
    // not an edit still pending in an open record.
    Value field(const char *name) { return test::record_field(dir.path(), QString::fromLatin1(name)); }
};

using test::pty_pair;

QStringList items(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class test_sorosport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lines_come_at_their_line_ends_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QStringList>("after_each");   // the lines each piece gives, "|" between them
        QTest::newRow("two readings in one piece") << QByteArrayList{"ST,+0001.00kg\r\nST,+0003.10kg\r\n"}
                                                   << QStringList{"ST,+0001.00kg|ST,+0003.10kg"};
        // The line end itself is split: "\r" alone completes nothing, and the line comes out only
        // when "\n" arrives.
        QTest::newRow("a reading in pieces") << QByteArrayList{"ST,+00", "02.35kg\r", "\n"}
                                             << QStringList{"", "", "ST,+0002.35kg"};
        // Line A is already complete in the first piece but is held back, because the buffer does
        // not end in a line end. Both lines come together once it does.
        QTest::newRow("a line end inside a piece waits for the last one")
            << QByteArrayList{"A\r\nB", "\r\n"} << QStringList{"", "A|B"};
        // An empty line is kept as an empty entry, hence the double bar.
        QTest::newRow("an empty line between") << QByteArrayList{"A\r\n\r\nB\r\n"} << QStringList{"A||B"};
    }
    void lines_come_at_their_line_ends()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QStringList, after_each);
        // One buffer for all pieces of a row, since the unfinished rest has to carry over from one
        // add to the next.
        shell::received_lines buffer;
        for (int i = 0; i < pieces.size(); ++i) {
            const QStringList lines = buffer.add(pieces[i]);
            QCOMPARE(lines.join(u'|'), after_each[i]);
        }
        // The pieces of each row finish with a line end, so nothing may be left waiting.
        QVERIFY(buffer.pending().isEmpty());
    }

    void scale_settings_save_or_leave_data()
    {
        QTest::addColumn<bool>("radwag");
        QTest::addColumn<QString>("typed");    // replaces the settings text when not empty
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("settings");
        // The first and last rows make the same choice on the form; only the way of leaving
        // differs, so the old type 1 and "2400,n,7,1" must survive Esc.
        QTest::newRow("RADWAG WTC saved") << true << "" << true << 2 << "2400,n,8,1";
        QTest::newRow("typed text saved trimmed") << false << " 9600,e,7,1 " << true << 1 << "9600,e,7,1";
        QTest::newRow("Esc saves nothing") << true << "" << false << 1 << "2400,n,7,1";
    }
    void scale_settings_save_or_leave()
    {
        QFETCH(bool, radwag);
        QFETCH(QString, typed);
        QFETCH(bool, save);
        QFETCH(int, type);
        QFETCH(QString, settings);
        port_fixture f;
        shell::merleg_kommunikacio_beallitas form(f.ca);
        QCOMPARE(form.windowTitle(), QStringLiteral("Mérleg kommunikáció beállítás"));
        QCOMPARE(form.spnPort->value(), 3);
        QCOMPARE(form.txtParameterek->text(), QStringLiteral("2400,n,7,1"));
        QVERIFY(form.optAd4406->isChecked());
        // The form opened the record to load its fields and has closed it again by the end of the
        // constructor.
        QVERIFY(!f.ca.ini_opened());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (radwag) {
            // Choosing the scale type replaces the settings text at once, before any save. That is
            // why typed text is set after this step; set earlier, it would be overwritten.
            form.optRadwag->click();
            QCOMPARE(form.txtParameterek->text(), QStringLiteral("2400,n,8,1"));
        }
        if (!typed.isEmpty())
            form.txtParameterek->setText(typed);
        // Changed in all rows, so the Esc row shows that these edits are dropped: the threshold
        // stays 1 and the device empty.
        form.spnR->setValue(4);
        form.txtEszkoz->setText(QStringLiteral(" /dev/ttyUSB0 "));
        if (save)
            form.cmdMentes->click();
        else
            QTest::keyClick(&form, Qt::Key_Escape);
        // Saving and Esc both close the form.
        QVERIFY(!form.isVisible());
        QCOMPARE(f.field("merleg_tipus").to_int(), type);
        QCOMPARE(f.field("comsettings").to_text(), settings);
        QCOMPARE(f.field("comrthreshold").to_int(), save ? 4 : 1);
        QCOMPARE(f.field("comdevice").to_text(), save ? QStringLiteral("/dev/ttyUSB0") : QString());
        // The port was not touched on the form, so it must come back as 3 from a save as well.
        QCOMPARE(f.field("comport").to_int(), 3);
        QVERIFY(f.boxes.boxes.empty());
    }

    void a_record_held_open_stays_open()
    {
        port_fixture f;
        f.ca.open_ini();
        // An edit by the holder of the open record, not yet written. A form that closed or
        // reloaded the record could lose it.
        f.ini.cursor()->set(QStringLiteral("tel2"), Value("+36 1"));
        {
            // The inner scopes destroy the forms before the checks, so a record closed by a
            // destructor would be noticed too.
            shell::merleg_kommunikacio_beallitas form(f.ca);
            form.optRadwag->click();
            form.cmdMentes->click();
        }
        {
            shell::sorosport test_form(f.ca);
        }
        QVERIFY(f.ca.ini_opened());
        // Read through the holder's own cursor: the form's save went into the same open record,
        // beside the pending edit.
        QCOMPARE(f.ini.cursor()->get(QStringLiteral("merleg_tipus")).to_int(), 2);
        QCOMPARE(f.ini.cursor()->get(QStringLiteral("tel2")).to_text(), QStringLiteral("+36 1"));
        f.ca.close_ini();
        // Reaches the disk at the latest when the holder closes the record.
        QCOMPARE(f.field("merleg_tipus").to_int(), 2);
    }

    void the_port_test_lists_received_lines()
    {
        QTemporaryDir tmp;
        pty_pair pair(tmp.path());
        QVERIFY2(pair.ready(), "socat made no pseudo-terminal pair");
        port_fixture f(pair.scale);
        QStringList errors;
        const unhandled_recorder recorder(errors);
        shell::sorosport form(f.ca);
        QCOMPARE(form.windowTitle(), QStringLiteral("Soros port teszt"));
        QCOMPARE(form.txtParameterek->text(), QStringLiteral("2400,n,7,1"));
        QCOMPARE(form.txtParameterek->maxLength(), 20);  // the record's field
        // End moves the cursor behind the loaded text, so the typing is appended to it. 10
        // characters are there and 15 are typed, but the limit of 20 lets only 10 of them in.
        QTest::keyClick(form.txtParameterek, Qt::Key_End);
        QTest::keyClicks(form.txtParameterek, QString(15, u'x'));
        QCOMPARE(form.txtParameterek->text(), QStringLiteral("2400,n,7,1") + QString(10, u'x'));
        // Puts valid settings back, because the start button uses what stands in this box.
        form.txtParameterek->setText(QStringLiteral("2400,n,7,1"));
        QVERIFY(!form.port());
        form.show();
        form.cmdIndit->click();
        QVERIFY(form.port() && form.port()->is_open());
        pair.send("ST,+0001.00kg\r\nST,+0003.10kg\r\n");
        // The bytes arrive through the event loop, so the check is repeated until both rows are
        // there.
        QTRY_COMPARE(form.lstSorok->count(), 2);
        QCOMPARE(items(form.lstSorok), QStringList({"ST,+0001.00kg", "ST,+0003.10kg"}));
        // The newest row is the current one, here index 1 of two.
        QCOMPARE(form.lstSorok->currentRow(), 1);
        pair.send("ST,+00");
        // A fixed wait, because the count is already 2 and a retrying check would pass at once,
        // before the half line had time to arrive.
        QTest::qWait(150);
        QCOMPARE(form.lstSorok->count(), 2);
        pair.send("05.00kg\r\n");
        QTRY_COMPARE(form.lstSorok->count(), 3);
        QCOMPARE(form.lstSorok->currentRow(), 2);
        form.cmdMegallit->click();
        // Stopping drops the port object altogether, so what is sent next must not reach the list.
        QVERIFY(!form.port());
        pair.send("ST,+0009.00kg\r\n");
        QTest::qWait(150);
        QCOMPARE(form.lstSorok->count(), 3);
        QVERIFY(errors.isEmpty());
    }

    void a_port_that_cannot_open_goes_to_the_error_handler_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("message");
        // The device exists here, so only the settings can fail; in the next row the settings are
        // good and only the device is missing.
        QTest::newRow("bad parity") << "2400,x,7,1" << true << "Hibás soros port beállítás";
        QTest::newRow("no such device") << "2400,n,7,1" << false << "nem nyitható meg";
    }
    void a_port_that_cannot_open_goes_to_the_error_handler()
    {
        QFETCH(QString, settings);
        QFETCH(bool, device);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        pty_pair pair(tmp.path());
        QVERIFY(pair.ready());
        port_fixture f(device ? pair.scale : tmp.filePath(QStringLiteral("nincs")));
        QStringList errors;
        const unhandled_recorder recorder(errors);
        shell::sorosport form(f.ca);
        form.show();
        form.txtParameterek->setText(settings);
        form.cmdIndit->click();
        // One click gives exactly one error, marked with the form's name.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("sorosport:")) && errors[0].contains(message), qPrintable(errors[0]));
        // The form stays open after the failure, and no half-opened port is left behind.
        QVERIFY(form.isVisible());
        QVERIFY(!form.port());
    }
};

QTEST_MAIN(test_sorosport)
#include "test_sorosport.moc"
