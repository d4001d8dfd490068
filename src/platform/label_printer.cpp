/*
 * Hands a block of bytes to a label printer, either through a command's standard input or by
 * writing to a device path. send_to_label_printer() chooses by the first character of the trimmed
 * setting, and the file variant reads the whole file and goes the same way. The calls block until
 * the bytes are handed over or an error is known; an empty error text means success.
 */
#include "platform/label_printer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace platform {
namespace {

label_print_result to_command(const QString &command, const QByteArray &bytes, int timeout_ms)
{
    // Splits at spaces and honours double quotes, but expands nothing: "lp -d zebra -o raw" runs
    // lp with four arguments.
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return {QStringLiteral("A címkenyomtató parancsa üres.")};
    const QString program = words.takeFirst();
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, words);
    if (!p.waitForStarted(timeout_ms))
        return {QStringLiteral("A címkenyomtató parancsa (%1) nem indítható: %2").arg(program, p.errorString())};
    qint64 written = 0;
    // write() only queues the bytes in QProcess; the loop after it waits until they have gone into
    // the pipe. The timeout applies to each wait separately, so the whole call can last longer
    // than timeout_ms.
    while (written < bytes.size()) {
        const qint64 n = p.write(bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            break;
        written += n;
    }
    while (p.bytesToWrite() > 0 && p.waitForBytesWritten(timeout_ms)) {
    }
    // A command that reads to the end of its input would not finish without this.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished(1000);
        return {QStringLiteral("A címkenyomtató parancsa (%1) nem fejeződött be időben.").arg(program)};
    }
    // Tested before the byte count, so a command that fails early is reported with its own error
    // output.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString detail = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        QString text = QStringLiteral("A címkenyomtató parancsa (%1) hibával ért véget (%2).").arg(program).arg(p.exitCode());
        if (!detail.isEmpty())
            text += u' ' + detail;
        return {text};
    }
    if (written != bytes.size())
        return {QStringLiteral("A címkenyomtató parancsa (%1) nem vette át az adatokat.").arg(program)};
    return {};
}

label_print_result to_device(const QString &path, const QByteArray &bytes)
{
    // A device is written, never created: a mistyped path must not leave a file behind.
    if (!QFileInfo::exists(path))
        return {QStringLiteral("A címkenyomtató (%1) nem található.").arg(path)};
    QFile device(path);
    // Append keeps WriteOnly from truncating an ordinary file at that path. Unbuffered makes
    // write() itself report what the device took.
    if (!device.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return {QStringLiteral("A címkenyomtató (%1) nem nyitható meg: %2").arg(path, device.errorString())};
    if (device.write(bytes) != bytes.size() || !device.flush())
        return {QStringLiteral("A címkenyomtató (%1) nem vette át az adatokat: %2").arg(path, device.errorString())};
    return {};
}

} // namespace

label_print_result send_to_label_printer(const QString &setting, const QByteArray &bytes, int timeout_ms)
{
    const QString s = setting.trimmed();
    if (s.isEmpty())
        return {QStringLiteral("Nincs beállítva címkenyomtató.")};
    if (s.startsWith(u'|'))
        return to_command(s.mid(1).trimmed(), bytes, timeout_ms);
    return to_device(s, bytes);
}

label_print_result send_file_to_label_printer(const QString &setting, const QString &file, int timeout_ms)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("A(z) %1 fájl nem olvasható: %2").arg(file, f.errorString())};
    return send_to_label_printer(setting, f.readAll(), timeout_ms);
}

} // namespace platform
