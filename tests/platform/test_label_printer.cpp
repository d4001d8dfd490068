/*
 * Sends raw bytes to a label printer named by a setting, which is either a device path or, after a
 * leading "|", a command that gets the bytes on its input. Plain files stand in for the device and
 * for the command's output, so the tests can compare what arrived byte by byte. The failure cases
 * check that the error text names the cause.
 */
#include "platform/label_printer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A label format with every byte value a printer may get, CR LF line ends and a stray NUL.
QByteArray format_bytes()
{
    QByteArray b("^EF\r\n^XA^DFFORMAT^FS\r\n^XZ\r\n");
    // The NUL comes from this loop at i = 0; the constructor above would have stopped at one
    // inside the literal.
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    return b;
}

} // namespace

class test_label_printer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void device_gets_the_bytes_unchanged()
    {
        QTemporaryDir tmp;
        const QString device = tmp.filePath("lp0");
        // The device has to exist beforehand; a missing one is a failure, as the "missing device"
        // row shows.
        write(device, {});
        write(tmp.filePath("routinglabel.txt"), format_bytes());
        const auto r = platform::send_file_to_label_printer(device, tmp.filePath("routinglabel.txt"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        // A second block follows the first, as on a printer port.
        QVERIFY(platform::send_to_label_printer(device, "^XA^XFFORMAT^FS\r\n^XZ\r\n").ok());
        QCOMPARE(read(device), format_bytes() + "^XA^XFFORMAT^FS\r\n^XZ\r\n");
    }

    // sh takes the first word after the script as $0, so the path put in for %1 becomes the file
    // that cat writes.
    void command_takes_the_bytes_on_its_input()
    {
        QTemporaryDir tmp;
        const QString out = tmp.filePath("kimenet.bin");
        // No shell runs the command; here one is called on purpose to do the redirection.
        const QString setting = QStringLiteral("| sh -c \"cat > $0\" %1").arg(out);
        const auto r = platform::send_to_label_printer(setting, format_bytes());
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(read(out), format_bytes());
    }

    void no_shell_between_the_setting_and_the_command()
    {
        QTemporaryDir tmp;
        const QString marker = tmp.filePath("marker");
        // Without a shell, ";", "touch" and the marker path are plain arguments of cat, which
        // finds no such files and fails.
        const auto r = platform::send_to_label_printer(QStringLiteral("|cat ; touch %1").arg(marker), "x");
        QVERIFY(!r.ok());
        QVERIFY(!QFile::exists(marker));
    }

    void failures_are_reported_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not set") << "  " << QString::fromUtf8("Nincs beállítva");
        QTest::newRow("missing device") << "/nincs/ilyen/lp9" << "/nincs/ilyen/lp9";
        QTest::newRow("missing program") << "| nincs-ilyen-program -x" << "nincs-ilyen-program";
        // The program reads its input, then fails with status 3; what it wrote to stderr must
        // reach the error text.
        QTest::newRow("failing program") << "| sh -c \"cat >/dev/null; echo papír kifogyott >&2; exit 3\"" << QString::fromUtf8("papír kifogyott");
    }
    void failures_are_reported()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        const auto r = platform::send_to_label_printer(setting, "^XA^XZ");
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));
        // A mistyped device path must not end up as an ordinary new file.
        QVERIFY(!QFile::exists("/nincs/ilyen/lp9"));
    }

    void command_that_hangs_is_stopped()
    {
        // sleep does not read its input and would run for 30 seconds; the third argument limits
        // the wait.
        const auto r = platform::send_to_label_printer("| sleep 30", "x", 300);
        QVERIFY(!r.ok());
    }
};

QTEST_GUILESS_MAIN(test_label_printer)
#include "test_label_printer.moc"
