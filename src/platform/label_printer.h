#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

struct label_print_result {
    QString error;  // Hungarian, fit to show beside the courier code
    bool ok() const { return error.isEmpty(); }
};

// Sends bytes unchanged to the workstation's label printer. The setting is a
// device path ("/dev/usb/lp0"), or "|" followed by a command that takes the
// bytes on its standard input ("| lp -d zebra -o raw"); the command is run
// directly, without a shell, and must end with exit code 0 within the time.
label_print_result send_to_label_printer(const QString &setting, const QByteArray &bytes, int timeout_ms = 30000);

// The same with a file's bytes, as the label format and data files are sent.
label_print_result send_file_to_label_printer(const QString &setting, const QString &file, int timeout_ms = 30000);

} // namespace platform
