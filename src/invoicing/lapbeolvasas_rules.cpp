/*
 * Carries out a page scan without any user interface: acquires the image, writes it as JPEG to a
 * fixed name in the work folder and reports progress through an optional callback. The result path
 * is cleared at the start and set after a successful write, so it cannot point to an earlier scan.
 */
#include "invoicing/lapbeolvasas_rules.h"

#include <QDir>
#include <QFile>

namespace invoicing {

platform::pixel_type lapbeolvasas_rules::pixel_type_of(colour_option o)
{
    switch (o) {
    case colour_option::fekete_feher:
        return platform::pixel_type::black_and_white;
    case colour_option::szurke:
        return platform::pixel_type::grey;
    case colour_option::szin16:
        return platform::pixel_type::colour;
    // No colour wish: leaves the switch for the general pixel type below.
    case colour_option::mindegy:
        break;
    }
    return platform::pixel_type::any;
}

lapbeolvasas_rules::lapbeolvasas_rules(QString work_folder) : work_folder_(std::move(work_folder)) {}

// The name is fixed, so a new scan takes the place of the previous file.
QString lapbeolvasas_rules::jpeg_path() const
{
    return QDir(work_folder_).filePath(QStringLiteral("scan_image.jpg"));
}

void lapbeolvasas_rules::tell(const QString &text)
{
    // The callback is optional; calling an empty std::function would throw.
    if (status)
        status(text);
}

void lapbeolvasas_rules::cancelled()
{
    vissza_.clear();
    last_error_.clear();
    tell(QStringLiteral("Olvasás..."));
}

bool lapbeolvasas_rules::scan(const platform::scanner &s, const QString &device, colour_option o)
{
    vissza_.clear();
    last_error_.clear();
    tell(QStringLiteral("Olvasás..."));
    const platform::scanned_page page =
        device.isEmpty() ? platform::scanned_page{{}, QStringLiteral("Nincs lapolvasó.")} : s.acquire(device, pixel_type_of(o));
    if (!page.ok()) {
        last_error_ = page.error;
        tell(QStringLiteral("Hiba történt."));
        return false;
    }
    tell(QStringLiteral("JPG írása..."));
    // A page that cannot be written as JPEG files nothing: a file of another
    // kind under the ".jpg" name would mislead every viewer.
    QString error;
    if (!platform::save_jpeg(page.image, jpeg_path(), &error)) {
        last_error_ = error;
        tell(QStringLiteral("Hiba történt."));
        return false;
    }
    vissza_ = jpeg_path();
    tell(QStringLiteral("Kész."));
    return true;
}

} // namespace invoicing
