/*
 * Checks how weights from a serial scale reach the station's arrival panel. The first tests feed
 * bytes straight to the reader, which collects them, cuts lines at CR LF, drops lines that give no
 * usable weight and rounds the rest up to a tenth of a kilogram. The later ones open the scan
 * window and send the same lines through a pseudo-terminal, following a reading into the weight
 * box, through a scan and into the saved pickup. Opening the port locks the weight box, and
 * closing or losing it must give typing back.
 */
#include "depot/scale_reader.h"
#include "depot/scan.h"
#include "settings_fixture.h"
#include "station_fixture.h"
#include "support/pty_pair.h"
#include "support/scripted_messages.h"
#include "ui/command_registry.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using core::Decimal;
using core::Value;
using depot::scale_type;
using depot_test::station_fixture;

class test_scale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { depot_test::make_shared_database(); }
    void cleanupTestCase() { depot_test::shared_database().reset(); }

    // Type 1 is the AD-4406 and type 2 the RADWAG WTC. A line may be complete and still give no
    // reading: net, unstable, negative, empty and too large weights are consumed and dropped, so
    // they do not hold up the next line.
    void readings_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QStringList>("readings");
        QTest::newRow("AD-4406 gross") << 1 << QList<QByteArray>{"ST, G,+003.41kg\r\n"} << true << QStringList{"3.5"};
        // The number is split between the writes, so the reader has to keep "+0012.2" until "0kg"
        // and the line end arrive.
        QTest::newRow("AD-4406 over two writes") << 1 << QList<QByteArray>{"ST, G,+0012.2", "0kg\r\n"} << true << QStringList{"12.2"};
        // Without its line end the weight could still be cut short, so it waits and gives nothing.
        QTest::newRow("AD-4406 not ended yet") << 1 << QList<QByteArray>{"ST, G,+003.41kg"} << false << QStringList{};
        QTest::newRow("AD-4406 net") << 1 << QList<QByteArray>{"ST, N,+001.00kg\r\n"} << true << QStringList{};
        QTest::newRow("AD-4406 unstable") << 1 << QList<QByteArray>{"US, G,+001.00kg\r\n"} << true << QStringList{};
        QTest::newRow("AD-4406 below zero") << 1 << QList<QByteArray>{"ST, G,-003.41kg\r\n"} << true << QStringList{};
        QTest::newRow("AD-4406 short field") << 1 << QList<QByteArray>{"ST, G,kg\r\n"} << true << QStringList{};
        QTest::newRow("RADWAG WTC") << 2 << QList<QByteArray>{"   7.051 kg\r\n"} << true << QStringList{"7.1"};
        QTest::newRow("RADWAG WTC unstable") << 2 << QList<QByteArray>{"?   0.000 kg\r\n"} << true << QStringList{};
        QTest::newRow("RADWAG WTC after a tare") << 2 << QList<QByteArray>{"  -3.410 kg\r\n"} << true << QStringList{};
        QTest::newRow("RADWAG WTC beyond the box") << 2 << QList<QByteArray>{"10000.00 kg\r\n"} << true << QStringList{};
        // One write may carry several lines, and each gives its own reading in order: 2.340
        // becomes 2.4, while 1.200 stays 1.2.
        QTest::newRow("RADWAG WTC two at once") << 2 << QList<QByteArray>{"   1.200 kg\r\n   2.340 kg\r\n"} << true
                                                << QStringList{"1.2", "2.4"};
        QTest::newRow("RADWAG WTC with more fields") << 2 << QList<QByteArray>{"   0.450 kg,ST\r\n"} << true << QStringList{"0.5"};
    }
    void readings()
    {
        QFETCH(int, type);
        QFETCH(QList<QByteArray>, writes);
        depot::scale_reader reader;
        // Only the result of the last write is checked; earlier ones just fill the buffer.
        depot::scale_reader::chunk last;
        for (const QByteArray &w : writes)
            last = reader.receive(w, static_cast<scale_type>(type));
        QTEST(last.complete, "complete");
        QStringList got;
        for (const Decimal &d : last.readings)
            got << d.to_string();
        QTEST(got, "readings");
        // Complete means exactly that nothing is left waiting in the buffer.
        QCOMPARE(reader.serialdata().isEmpty(), last.complete);
    }

    // A scale set to end its lines with CR or LF alone: nothing is read, what
    // waits stays one unfinished line, and the station's log says why, once.
    void a_scale_without_cr_lf_data()
    {
        QTest::addColumn<QByteArray>("line_end");
        QTest::newRow("CR only") << QByteArray("\r");
        QTest::newRow("LF only") << QByteArray("\n");
    }
    void a_scale_without_cr_lf()
    {
        QFETCH(QByteArray, line_end);
        depot::scale_reader reader;
        int told = 0;
        for (int i = 0; i < 2000; ++i) {
            // The tail "   7.0" joins the next write, so a reader that only waited for CR LF would
            // grow without limit. Here the text up to the lone line end is dropped and at most 16
            // bytes may stay.
            const auto c = reader.receive("   7.051 kg" + line_end + "   7.0", scale_type::radwag_wtc);
            told += c.no_crlf ? 1 : 0;
            QVERIFY(c.readings.empty());
            QVERIFY(reader.serialdata().size() <= 16);
        }
        // The flag is raised in one of the 2000 calls only, so that a caller can log it without
        // repeating itself.
        QCOMPARE(told, 1);
        QCOMPARE(reader.serialdata(), QByteArray("   7.0"));

        // Only the second half, which goes through the window, needs the database, so the check
        // stands here and the reader half runs before it.
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        depot::scan form(f.ws.ca);
        const QString why = QStringLiteral("A mérleg nem CR LF sorvéggel küld, így a súlyt nem lehet beolvasni!");
        for (int i = 0; i < 3; ++i)
            form.scale().receive("   7.051 kg" + line_end);
        // Three faulty lines leave one log entry and no box, so the operator is not stopped at
        // each one.
        QCOMPARE(form.rules().log(depot::scan_panel::arrival).count(why), 1);
        QVERIFY(msgs.boxes.empty());
    }

    // A scale that never pauses at a line end is read all the same, and what
    // waits stays bounded.
    void a_stream_without_a_pause_at_a_line_end()
    {
        depot::scale_reader reader;
        std::vector<Decimal> read;
        // From here on every write ends one line and starts the next: "ST, G,+0" and "03.41kg"
        // make 3.41, which reads as 3.5. The buffer is never empty after a write, so waiting for a
        // complete chunk would read nothing.
        reader.receive("ST, G,+0", scale_type::ad4406);
        for (int i = 0; i < 1000; ++i) {
            const auto c = reader.receive("03.41kg\r\nST, G,+0", scale_type::ad4406);
            read.insert(read.end(), c.readings.begin(), c.readings.end());
            QVERIFY(reader.serialdata().size() <= depot::scale_reader::most_kept);
            // Unfinished text alone is no sign of a wrong line end, as CR LF does arrive here.
            QVERIFY(!c.no_crlf);
        }
        // Up to 99 of the 1000 lines may be missing; a reader that gives up on such a stream would
        // fall far below that.
        QVERIFY(read.size() > 900);
        QCOMPARE(read.back().to_string(), QStringLiteral("3.5"));
    }

    // Rounding goes up, not to the nearest tenth: 2.01 gives 2.1 and 0.001 gives 0.1. Exact tenths
    // stay as they are, which Decimal can tell without binary error, and the text keeps one
    // decimal, as in 3.0.
    void rounding_up_to_a_tenth_data()
    {
        QTest::addColumn<QString>("kg");
        QTest::addColumn<QString>("rounded");
        for (const auto &[kg, rounded] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"2.01", "2.1"}, {"2.09", "2.1"}, {"2.1", "2.1"}, {"2.11", "2.2"}, {"2.7", "2.7"}, {"2.91", "3.0"},
                 {"2.95", "3.0"}, {"2.999", "3.0"}, {"3", "3.0"}, {"0.001", "0.1"}, {"0", "0.0"}})
            QTest::newRow(kg) << kg << rounded;
    }
    void rounding_up_to_a_tenth()
    {
        QFETCH(QString, kg);
        QTEST(depot::round_up_to_tenth(*Decimal::parse(kg)).to_string(), "rounded");
    }

    // Readings through a pseudo-terminal into the arrival panel: the box is
    // locked while the port is open, a reading stays through the scan and the
    // save puts 1 back.
    void the_scale_on_the_arrival_panel()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        QTemporaryDir tmp;
        test::pty_pair pair(tmp.path());
        QVERIFY2(pair.ready(), "socat made no pseudo-terminal pair");
        // comdevice points the port at one end of the pair; the test writes to the other end as
        // the scale would. The number 4 is what the Port box shows.
        depot_test::write_station_settings(f.ws.home.path(), {{"comport", "4"}, {"comsettings", "2400,n,7,1"},
                                                              {"merleg_tipus", "1"}, {"comdevice", pair.scale}});
        // The stored weight 9 differs from every reading sent below, so it would be noticed if the
        // scan put it in the box.
        const int id = f.add_pickup(QStringLiteral("K7"), {{QStringLiteral("shipment_weight"), Value(Decimal(9, 0))}});

        depot::scan form(f.ws.ca);
        form.show();
        // The focus check further down needs a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.Port->value(), 4);
        QVERIFY(form.optAD4406->isChecked());
        QVERIFY(form.cmdOpenPort->isEnabled());
        QVERIFY(!form.cmdClosePort->isEnabled());
        QVERIFY(form.txtWeight->isEnabled());

        form.cmdOpenPort->click();
        QVERIFY(msgs.boxes.empty());
        QVERIFY(msgs.passing_texts.contains(QStringLiteral("Soros port nyitása...")));
        // The last passing text is empty, so the message about opening is taken down again.
        QCOMPARE(msgs.passing_texts.last(), QString());
        QVERIFY(form.scale().running());
        QVERIFY(!form.cmdOpenPort->isEnabled());
        QVERIFY(form.cmdClosePort->isEnabled());
        // The settings cannot be changed while the port is open.
        QVERIFY(!form.cmdBeallitasok->isEnabled());
        // the weight cannot be typed, yet reads in full contrast
        QVERIFY(form.txtWeight->isReadOnly());
        QVERIFY(form.txtWeight->isEnabled());
        // Opening the port puts the focus in the parcel field, ready for the next scan.
        QCOMPARE(QApplication::focusWidget(), form.txtCsomagErkeztetes);
        QCOMPARE(form.rules().log(depot::scan_panel::arrival).mid(form.rules().log(depot::scan_panel::arrival).size() - 2),
                 (QStringList{"Mérleg alprogram indítása...", "Mérleg alprogram fut."}));
        int bells = 0;
        // Counting calls replaces the sound of the bell.
        form.arrival().bell = [&bells] { ++bells; };

        pair.send("ST, G,+003.41kg\r\n");
        // The bytes arrive through the event loop, so the checks after a send have to wait and
        // retry.
        QTRY_COMPARE(form.txtWeight->value(), 3.5);
        QVERIFY(form.arrival().suly_ok);
        QCOMPARE(bells, 1);
        // The number at the end tells the scale types apart: 6 for this one, 7 for the RADWAG line
        // further down.
        QCOMPARE(form.rules().log(depot::scan_panel::arrival).last(), QStringLiteral("Suly frissites 6"));

        pair.send("ST, G,+0012.2");
        // A retrying check would pass at once, since the box already shows 3.5. The fixed wait
        // gives the half line time to arrive and do harm.
        QTest::qWait(100);
        QCOMPARE(form.txtWeight->value(), 3.5);
        pair.send("0kg\r\n");
        QTRY_COMPARE(form.txtWeight->value(), 12.2);

        pair.send("ST, N,+001.00kg\r\n");
        // A net weight makes the reading invalid but leaves the last number, 12.2, in the box.
        QTRY_VERIFY(!form.arrival().suly_ok);
        QCOMPARE(form.txtWeight->value(), 12.2);
        // Three whole lines have come by now and the bell rang twice, so it does not ring for each
        // line.
        QCOMPARE(bells, 2);

        // A reading before the Enter survives the scan; the save uses it once.
        pair.send("ST, G,+002.70kg\r\n");
        // The reading has to be in before Enter is pressed, otherwise the scan would not be tested
        // against it.
        QTRY_VERIFY(form.arrival().suly_ok);
        form.txtCsomagErkeztetes->setText(QStringLiteral("K7"));
        QTest::keyClick(form.txtCsomagErkeztetes, Qt::Key_Return);
        // Still 2.7, not the 9 stored with the pickup.
        QCOMPARE(form.txtWeight->value(), 2.7);
        form.cmdErkeztetes->click();
        QCOMPARE(f.pickup_column(id, "shipment_weight_measured").to_decimal(), *Decimal::parse("2.7"));
        // The save has used the reading up. Going back to 1 keeps it from being saved with the
        // next parcel.
        QCOMPARE(form.txtWeight->value(), 1.0);
        QVERIFY(form.rules().log(depot::scan_panel::arrival).contains(QStringLiteral("Suly frissites 5")));

        form.cmdClosePort->click();
        QVERIFY(!form.scale().running());
        QVERIFY(!form.txtWeight->isReadOnly());
        QVERIFY(form.cmdOpenPort->isEnabled());
        QVERIFY(form.cmdBeallitasok->isEnabled());
        QVERIFY(!form.cmdClosePort->isEnabled());
        QCOMPARE(form.rules().log(depot::scan_panel::arrival).last(), QStringLiteral("Mérleg alprogram leállítása..."));

        // The other type: its line settings come with the click.
        form.optRadwag->click();
        // The type brings its own line settings: 8 data bits here, where the AD-4406 was set to 7.
        QCOMPARE(form.PortParameters->text(), QStringLiteral("2400,n,8,1"));
        form.cmdOpenPort->click();
        QVERIFY(form.scale().running());
        pair.send("   7.051 kg\r\n");
        QTRY_COMPARE(form.txtWeight->value(), 7.1);
        QCOMPARE(form.rules().log(depot::scan_panel::arrival).last(), QStringLiteral("Suly frissites 7"));
        // The leading question mark marks an unstable weight, so the 0.000 must not replace 7.1.
        pair.send("?   0.000 kg\r\n");
        QTRY_VERIFY(!form.arrival().suly_ok);
        QCOMPARE(form.txtWeight->value(), 7.1);
        // Leaving the window has to stop the scale as well, without a click on the close button.
        form.reject();
        QVERIFY(!form.scale().running());
    }

    void a_port_that_cannot_be_opened()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        QTemporaryDir tmp;
        // The path lies in an existing folder but names nothing, so opening fails at once.
        depot_test::write_station_settings(f.ws.home.path(), {{"comsettings", "2400,n,7,1"}, {"comdevice", tmp.filePath("nincs")}});
        depot::scan form(f.ws.ca);
        form.cmdOpenPort->click();
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        QCOMPARE(msgs.boxes[0].text, QStringLiteral("A soros port kijelölése nem sikerült!"));
        QCOMPARE(msgs.passing_texts.last(), QString());
        // The same text goes to the box and to the log, so the failure can still be read after the
        // box is closed.
        QCOMPARE(form.rules().log(depot::scan_panel::arrival).last(), QStringLiteral("A soros port kijelölése nem sikerült!"));
        QVERIFY(!form.scale().running());
        QVERIFY(form.cmdOpenPort->isEnabled());
        QVERIFY(!form.cmdClosePort->isEnabled());
        // A failed opening must not leave the weight box locked, as typing is then the only way to
        // enter a weight.
        QVERIFY(form.txtWeight->isEnabled() && !form.txtWeight->isReadOnly());
    }

    void a_scale_unplugged_while_open()
    {
        PAKRO_NEED_DATABASE();
        station_fixture f;
        test::scripted_messages msgs;
        QTemporaryDir tmp;
        // Held by pointer, so the pair can be destroyed in the middle of the test.
        auto pair = std::make_unique<test::pty_pair>(tmp.path());
        QVERIFY(pair->ready());
        depot_test::write_station_settings(f.ws.home.path(), {{"comsettings", "2400,n,8,1"}, {"merleg_tipus", "2"}, {"comdevice", pair->scale}});
        depot::scan form(f.ws.ca);
        form.cmdOpenPort->click();
        QVERIFY(form.scale().running());
        // Destroying the pair takes the device away under the open port, as pulling out the cable
        // would.
        pair.reset();
        QTRY_VERIFY(!form.scale().running());
        // The loss is told in one box, not once for each failed read.
        QCOMPARE(msgs.boxes.size(), size_t(1));
        QCOMPARE(msgs.boxes[0].title, QStringLiteral("HIBA"));
        // the panel goes on with typed weights
        QVERIFY(!form.txtWeight->isReadOnly());
        QVERIFY(form.cmdOpenPort->isEnabled());
        QVERIFY(!form.cmdClosePort->isEnabled());
    }

    void the_settings_button_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("opened");
        QTest::newRow("depot user") << 1 << false;
        QTest::newRow("central user") << 2 << true;
    }
    void the_settings_button()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(int, level);
        QFETCH(bool, opened);
        station_fixture f;
        test::scripted_messages msgs;
        // The level in the globals decides whether the button opens the dialog: 1 is refused
        // without a box, 2 is let through.
        services::globals().alk_jog = level;
        depot_test::write_station_settings(f.ws.home.path(), {{"comport", "3"}, {"comsettings", "2400,n,7,1"}, {"merleg_tipus", "1"}});
        int opens = 0;
        const QString home = f.ws.home.path();
        // The settings dialog stands in: it saves other values.
        ui::commands().add(ui::command_kind::form, QStringLiteral("merleg_kommunikacio_beallitas"),
                           [&opens, home](const ui::command_context &, const ui::command_args &) {
                               ++opens;
                               // Every value differs from the first settings, so each field below
                               // shows whether the window read the file again after the dialog.
                               depot_test::write_station_settings(home, {{"comport", "7"}, {"comsettings", "9600,e,8,1"},
                                                                         {"comrthreshold", "4"}, {"comsthreshold", "5"},
                                                                         {"merleg_tipus", "2"}});
                           });
        depot::scan form(f.ws.ca);
        form.cmdBeallitasok->click();
        QCOMPARE(opens, opened ? 1 : 0);
        QCOMPARE(form.Port->value(), opened ? 7 : 3);
        QCOMPARE(form.PortParameters->text(), opened ? QStringLiteral("9600,e,8,1") : QStringLiteral("2400,n,7,1"));
        // The first settings name no thresholds, and the boxes then show 1.
        QCOMPARE(form.RThreshold->value(), opened ? 4 : 1);
        QCOMPARE(form.SThreshold->value(), opened ? 5 : 1);
        QCOMPARE(form.optRadwag->isChecked(), opened);
        QVERIFY(msgs.boxes.empty());
        // The handler above refers to the local opens, while the registry is shared, so an empty
        // handler is registered under the same name before the test returns.
        ui::commands().add(ui::command_kind::form, QStringLiteral("merleg_kommunikacio_beallitas"),
                           [](const ui::command_context &, const ui::command_args &) {});
    }
};

QTEST_MAIN(test_scale)
#include "test_scale.moc"
