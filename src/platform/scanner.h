#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace platform {

// What the page-scan dialog asks of the scanner. "16 colours" of the old
// interface is colour here: scanners offer no palette modes.
enum class pixel_type { any, black_and_white, grey, colour };

struct scanner_device {
    QString name;  // the SANE device name, as the workstation setting keeps it
    QString vendor;
    QString model;
    QString type;
};

struct scanned_page {
    QImage image;
    QString error;  // Hungarian; the image is null then
    bool ok() const { return error.isEmpty() && !image.isNull(); }
};

// One SANE session: the library is started on construction and stopped on
// destruction; keep one alive while the dialog scans.
class scanner {
public:
    scanner();
    ~scanner();
    scanner(const scanner &) = delete;
    scanner &operator=(const scanner &) = delete;

    bool ready() const { return ready_; }
    // The scanners found, for the user to choose from; empty with `error` set
    // when SANE could not be asked.
    std::vector<scanner_device> devices(QString *error = nullptr) const;
    // Scans one page from the device in the pixel type. Black and white is the
    // device's line-art mode, or grey at one bit where it has no such mode.
    scanned_page acquire(const QString &device, pixel_type type) const;

private:
    bool ready_ = false;
};

// Writes the page as JPEG at the default quality; an existing file is replaced
// only by a complete one.
bool save_jpeg(const QImage &image, const QString &path, QString *error = nullptr);

} // namespace platform
