#pragma once

#include "platform/scanner.h"

#include <QString>
#include <functional>

namespace invoicing {

// The page scan of "Lap beolvasás": one page from the scanner, written as
// "scan_image.jpg" in the work folder. Only the last scan counts.
class lapbeolvasas_rules {
public:
    // The options of "ogSzin" in their order.
    enum class colour_option { mindegy, fekete_feher, szurke, szin16 };
    static platform::pixel_type pixel_type_of(colour_option o);

    // `work_folder`: the program's temporary-files folder.
    explicit lapbeolvasas_rules(QString work_folder);

    // Told at every step ("Olvasás...", "JPG írása...", "Kész." ...).
    std::function<void(const QString &)> status;

    // Scans from the device; empty result and "Hiba történt." when the page
    // cannot be scanned or written as JPEG. An empty device is nothing to scan from.
    bool scan(const platform::scanner &s, const QString &device, colour_option o);

    // A press of "Lap beolvasás" that ends before the scanner is asked (the
    // choice cancelled): the earlier result no longer counts.
    void cancelled();

    // The file of the last successful scan, or empty.
    const QString &vissza() const { return vissza_; }
    QString jpeg_path() const;
    const QString &last_error() const { return last_error_; }

private:
    void tell(const QString &text);
    QString work_folder_;
    QString vissza_;
    QString last_error_;
};

} // namespace invoicing
