/*
 * Opens a serial port from a device path and a short settings text, then passes on what arrives as
 * signals. The settings text is parsed before the device is touched, and the settings are applied
 * once it is open. Failures during opening come back as false with error() set, while those on an
 * open port close it first and are then announced through failed().
 */
#include "platform/serial_port.h"

#include <QFileInfo>
#include <QStringList>

namespace platform {

std::optional<serial_settings> serial_settings::parse(const QString &text, QString *error)
{
    // The one way out for a bad text, quoting the whole input whichever part was wrong.
    auto fail = [&]() -> std::optional<serial_settings> {
        if (error)
            *error = QStringLiteral("Hibás soros port beállítás: \"%1\". A helyes forma például: 2400,n,7,1").arg(text);
        return std::nullopt;
    };
    // Empty parts are kept by split, so "2400,n,7," has four parts and fails at the stop bits, not
    // here.
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return fail();
    serial_settings s;
    bool ok = false;
    s.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0)
        return fail();
    const QString parity = parts[1].trimmed().toLower();
    if (parity == u"n")
        s.parity = QSerialPort::NoParity;
    else if (parity == u"e")
        s.parity = QSerialPort::EvenParity;
    else if (parity == u"o")
        s.parity = QSerialPort::OddParity;
    else if (parity == u"m")
        s.parity = QSerialPort::MarkParity;
    else if (parity == u"s")
        s.parity = QSerialPort::SpaceParity;
    else
        return fail();
    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return fail();
    // The cast is valid because the enumerators of DataBits equal the number of bits, and the
    // range was checked above.
    s.data_bits = static_cast<QSerialPort::DataBits>(bits);
    const QString stop = parts[3].trimmed();
    if (stop == u"1")
        s.stop_bits = QSerialPort::OneStop;
    else if (stop == u"1.5")
        s.stop_bits = QSerialPort::OneAndHalfStop;
    else if (stop == u"2")
        s.stop_bits = QSerialPort::TwoStop;
    else
        return fail();
    return s;
}

QString serial_device(int port_number, const QString &device_path, QString *error)
{
    // A path that is set wins over the number, which is then not checked at all.
    if (!device_path.trimmed().isEmpty())
        return device_path.trimmed();
    if (port_number < 1 || port_number > 16) {
        if (error)
            *error = QStringLiteral("A soros port száma 1 és 16 között lehet (most %1).").arg(port_number);
        return {};
    }
    // Port numbers start at 1 and Linux device numbers at 0, so port 3 is /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(port_number - 1);
}

serial_port::serial_port(QObject *parent) : QObject(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = port_.readAll();
        if (!bytes.isEmpty())
            Q_EMIT received(bytes);
    });
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // Errors raised while the port is not open belong to open(), which reports them through
        // its return value.
        if (e == QSerialPort::NoError || !port_.isOpen())
            return;
        // These errors mean that the device is lost or unusable; others, such as a timeout, leave
        // the port open.
        if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::PermissionError ||
            e == QSerialPort::DeviceNotFoundError) {
            // The text is taken before close() and the signal sent after it, so a receiver finds
            // the port closed and may open it again.
            error_ = QStringLiteral("A soros port (%1) hibája: %2").arg(port_.portName(), port_.errorString());
            port_.close();
            Q_EMIT failed(error_);
        }
    });
}

serial_port::~serial_port() = default;

bool serial_port::open(const QString &device, const QString &settings_text)
{
    // The port open until now is closed even if the new settings text then proves wrong.
    close();
    error_.clear();
    const auto s = serial_settings::parse(settings_text, &error_);
    if (!s)
        return false;
    port_.setPortName(device);
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = QStringLiteral("A soros port (%1) nem nyitható meg: %2").arg(device, port_.errorString());
        return false;
    }
    // A pseudo-terminal (a serial bridge over the network, a test's socat pair)
    // carries whole bytes: Linux keeps it at 8 bits without parity, and the far
    // end owns the line settings.
    const bool pseudo_terminal = QFileInfo(device).canonicalFilePath().startsWith(QStringLiteral("/dev/pts/"));
    bool applied = port_.setBaudRate(s->baud) && port_.setStopBits(s->stop_bits) &&
                   port_.setFlowControl(QSerialPort::NoFlowControl);
    if (applied) {
        const bool framing = port_.setDataBits(s->data_bits) && port_.setParity(s->parity);
        // Refused data bits or parity are tolerated on a pseudo-terminal only; baud rate, stop
        // bits and flow control must be accepted on every device.
        applied = framing || pseudo_terminal;
        if (!framing)
            port_.clearError();
    }
    if (!applied) {
        error_ = QStringLiteral("A soros port (%1) nem állítható be (%2): %3").arg(device, settings_text, port_.errorString());
        port_.close();
        return false;
    }
    return true;
}

void serial_port::close()
{
    if (port_.isOpen())
        port_.close();
}

} // namespace platform
