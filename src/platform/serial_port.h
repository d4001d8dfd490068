#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <optional>

namespace platform {

// A port settings text such as "2400,n,7,1": baud rate, parity letter (n, e,
// o, m, s), data bits (5 to 8) and stop bits (1, 1.5 or 2). The receive and
// send thresholds of the settings record have no counterpart here: Qt delivers
// bytes as they arrive, and the callers keep the thresholds as settings only.
struct serial_settings {
    qint32 baud = 2400;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits data_bits = QSerialPort::Data8;
    QSerialPort::StopBits stop_bits = QSerialPort::OneStop;

    // nullopt with a Hungarian message in `error` for a text that is not of that form.
    static std::optional<serial_settings> parse(const QString &text, QString *error = nullptr);
};

// The device of a port: the device path of the settings record when one is
// set, else port number 1 to 16 as /dev/ttyS0 to /dev/ttyS15. Empty, with a
// Hungarian message, for a number out of range.
QString serial_device(int port_number, const QString &device_path, QString *error = nullptr);

// One open serial port that hands over received bytes as they come.
class serial_port : public QObject {
    Q_OBJECT
public:
    explicit serial_port(QObject *parent = nullptr);
    ~serial_port() override;

    // False with error() set when the settings text is bad or the device cannot be opened.
    bool open(const QString &device, const QString &settings_text);
    void close();
    bool is_open() const { return port_.isOpen(); }
    // Hungarian text of the last failure.
    const QString &error() const { return error_; }

Q_SIGNALS:
    void received(const QByteArray &bytes);
    // The port failed while open (unplugged, closed by the system); it is closed then.
    void failed(const QString &message);

private:
    QSerialPort port_;
    QString error_;
};

} // namespace platform
