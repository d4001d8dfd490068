/*
 * Fetches a static map picture into one fixed file, so each request replaces the picture before
 * it.
 */
#include "instant/route_map.h"

#include "services/ogeocode.h"

#include <QDir>
#include <QFile>

namespace instant {

QString route_map_file()
{
    const QString temp = qEnvironmentVariable("TEMP");
    return QDir(temp.isEmpty() ? QDir::tempPath() : temp).filePath(QStringLiteral("terkep.png"));
}

bool fetch_route_map(services::geocoding_class &g, const QString &markers, int width, int height)
{
    const QString file = route_map_file();
    // A leftover picture would satisfy the exists test at the end, so it goes first.
    QFile::remove(file);
    g.ResetValues();
    g.markers = markers;
    return g.GetStaticMapWithMarkers(file, width, height) && QFile::exists(file);
}

} // namespace instant
