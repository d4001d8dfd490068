/*
 * Checks the serial settings parser, the mapping from port number to device, and the port itself
 * over a pair of pseudo-terminals, so no cable is needed. What pair.send writes at one end reaches
 * the port opened on pair.scale and comes out as received signals. Those arrive only while the
 * event loop runs, so the tests wait through a QSignalSpy, attached before open() so that no early
 * bytes are missed.
 */
#include "platform/serial_port.h"
#include "support/pty_pair.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using test::pty_pair;

// Joins the bytes of successive signals, as a sent piece may arrive split. It ends once size bytes
// are in or after 100 rounds of at most 100 ms, about 10 seconds. Whole signals are taken, so the
// result can be longer than size, and the caller's comparison then shows the surplus.
QByteArray gather(QSignalSpy &spy, int size)
{
    QByteArray all;
    for (int i = 0; i < 100 && all.size() < size; ++i) {
        // wait() returns on a new signal only; with signals already queued it would wait for
        // nothing.
        if (spy.isEmpty())
            spy.wait(100);
        while (!spy.isEmpty())
            all += spy.takeFirst().at(0).toByteArray();
    }
    return all;
}

} // namespace

class test_serial_port : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settings_texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("stop");
        QTest::newRow("AD-4406") << "2400,n,7,1" << true << 2400 << int(QSerialPort::NoParity) << 7 << int(QSerialPort::OneStop);
        QTest::newRow("RADWAG WTC") << "2400,n,8,1" << true << 2400 << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop);
        QTest::newRow("blanks, capitals") << " 9600 , E , 7 , 2 " << true << 9600 << int(QSerialPort::EvenParity) << 7 << int(QSerialPort::TwoStop);
        QTest::newRow("odd, one and a half") << "1200,o,5,1.5" << true << 1200 << int(QSerialPort::OddParity) << 5 << int(QSerialPort::OneAndHalfStop);
        // From here on the rows are refused, and their zeros are only fillers: the test returns
        // before it fetches them.
        QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0;
        QTest::newRow("three parts") << "2400,n,7" << false << 0 << 0 << 0 << 0;
        QTest::newRow("bad parity") << "2400,x,7,1" << false << 0 << 0 << 0 << 0;
        QTest::newRow("nine bits") << "2400,n,9,1" << false << 0 << 0 << 0 << 0;
        QTest::newRow("bad baud") << "gyors,n,8,1" << false << 0 << 0 << 0 << 0;
        QTest::newRow("three stop bits") << "2400,n,8,3" << false << 0 << 0 << 0 << 0;
    }
    void settings_texts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QString error;
        const auto s = platform::serial_settings::parse(text, &error);
        QCOMPARE(s.has_value(), valid);
        if (!valid) {
            QVERIFY(error.contains(QString::fromUtf8("Hibás soros port beállítás")));
            return;
        }
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, bits);
        QFETCH(int, stop);
        QCOMPARE(s->baud, baud);
        QCOMPARE(int(s->parity), parity);
        QCOMPARE(int(s->data_bits), bits);
        QCOMPARE(int(s->stop_bits), stop);
    }

    void port_numbers_map_to_devices()
    {
        // Ports count from 1 and devices from 0, so 16 becomes ttyS15; 0 and 17 fall outside. A
        // device given by name wins over the number and is trimmed.
        QCOMPARE(platform::serial_device(1, {}), QString("/dev/ttyS0"));
        QCOMPARE(platform::serial_device(16, {}), QString("/dev/ttyS15"));
        QCOMPARE(platform::serial_device(3, " /dev/ttyUSB0 "), QString("/dev/ttyUSB0"));
        QString error;
        QVERIFY(platform::serial_device(17, {}, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(platform::serial_device(0, {}).isEmpty());
    }

    void received_bytes_come_as_they_arrive()
    {
        QTemporaryDir tmp;
        pty_pair pair(tmp.path());
        QVERIFY2(pair.ready(), "socat made no pseudo-terminal pair");
        platform::serial_port port;
        QSignalSpy spy(&port, &platform::serial_port::received);
        QVERIFY2(port.open(pair.scale, "2400,n,7,1"), qPrintable(port.error()));
        QVERIFY(port.is_open());

        // A reading in two pieces, then two readings at once.
        pair.send("ST,GS,+0002.");
        // Half a reading comes out at once: the port passes bytes on and does not wait for a line
        // end.
        QCOMPARE(gather(spy, 12), QByteArray("ST,GS,+0002."));
        pair.send("35kg\r\n");
        QCOMPARE(gather(spy, 6), QByteArray("35kg\r\n"));
        pair.send("ST,GS,+0001.00kg\r\nST,GS,+0003.10kg\r\n");
        QCOMPARE(gather(spy, 36), QByteArray("ST,GS,+0001.00kg\r\nST,GS,+0003.10kg\r\n"));

        port.close();
        QVERIFY(!port.is_open());
        pair.send("after close\r\n");
        // Gives the event loop time to deliver a late signal; the spy was emptied by the gather
        // calls above.
        QTest::qWait(200);
        QVERIFY(spy.isEmpty());
    }

    void vanished_device_is_reported()
    {
        QTemporaryDir tmp;
        auto pair = std::make_unique<pty_pair>(tmp.path());
        QVERIFY(pair->ready());
        platform::serial_port port;
        QSignalSpy failed(&port, &platform::serial_port::failed);
        QVERIFY2(port.open(pair->scale, "2400,n,8,1"), qPrintable(port.error()));
        pair.reset();
        QVERIFY(failed.wait(3000));
        QVERIFY(!port.is_open());
        QVERIFY(!failed.first().at(0).toString().isEmpty());
    }

    void open_failures_are_reported()
    {
        platform::serial_port port;
        QVERIFY(!port.open("/dev/nincs-ilyen-port", "2400,n,7,1"));
        QVERIFY(port.error().contains("/dev/nincs-ilyen-port"));
        QVERIFY(!port.is_open());

        QTemporaryDir tmp;
        pty_pair pair(tmp.path());
        QVERIFY(pair.ready());
        // The device exists here, so only the settings, with three parts instead of four, can be
        // the cause.
        QVERIFY(!port.open(pair.scale, "2400,n,7"));
        QVERIFY(port.error().contains(QString::fromUtf8("Hibás")));
        QVERIFY(!port.is_open());
    }
};

QTEST_GUILESS_MAIN(test_serial_port)
#include "test_serial_port.moc"
