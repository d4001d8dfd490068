#pragma once

#include <QString>

namespace services {
class geocoding_class;
}

namespace instant {

// "terkep.png" in the user's temporary folder (TEMP, else the system's).
QString route_map_file();
// Deletes the earlier picture and asks the map service for a static map of the
// markers into route_map_file(); errors are swallowed. True when the file stands.
bool fetch_route_map(services::geocoding_class &g, const QString &markers, int width, int height);

} // namespace instant
