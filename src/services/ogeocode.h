#pragma once

#include "core/value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

namespace services {

// The map-service client: geocoding, driving distance, straight-line distance
// and map images into files. Requests are synchronous GETs; the results of the
// last call stay in the public members. The two base addresses are installation
// settings; nothing of the service is built in.
class geocoding_class {
public:
    geocoding_class();

    // Inputs.
    QString cim;       // address to geocode; origin of a distance query; the single-marker map's address
    QString cim2;      // destination of a distance query
    QString markers;   // "%7C" + location for each marker, as the callers build it
    core::Value lat, lng, lat2, lng2;  // texts as the service writes them, or numbers

    // Results.
    QString formazott_cim;
    QString allapot;
    QString pontossag;
    QStringList cimek;
    int cim_szamlalo = 1;
    bool geocoded = false;
    QString indulas, erkezes, ido, tavolsag;
    QString tavolsag_legvonalban;
    QString hiba;

    // Settings: the base (scheme and host) of the geocoding and distance
    // queries, and that of the images; an access key of the service, sent as
    // "key" when set.
    void set_service_base(const QString &base);
    void set_image_base(const QString &base);
    void set_api_key(const QString &key) { api_key_ = key; }
    // Reads "map_service/service_base", "map_service/image_base" and "map_service/key".
    void load_settings(QSettings &settings);
    QString geocodingurl() const;
    QString distancematrixurl() const;
    // How long one request may take.
    int timeout_ms = 30000;

    void ResetValues();
    static core::Value ReplaceSpaces(const core::Value &value);
    bool Geocode();
    bool distancematrix();
    void CalculateDistances();
    double GetDistanceByCoordinates();
    bool GetStaticMap(const QString &file, int width, int height);
    bool GetStaticMapWithMarkers(const QString &file, int width, int height);
    bool GetStreetviewMap(const QString &file, int width, int height);

    // A query value as the client sends it: blanks as "+", the characters a
    // value may not hold percent-encoded as UTF-8; with keep_encoded_bars the
    // "%7C" separators stay as they stand.
    static QByteArray query_value(const QString &value, bool keep_encoded_bars = false);

private:
    bool fetch_image(const QString &file, const QString &path, const QByteArray &query, const QString &operation);

    QString service_base_;
    QString image_base_;
    QString api_key_;
};

// The program's one map-service client.
geocoding_class &ogeocode();

// The system's proxy for web requests as "host:port", or "" for none: the
// value of proxysettings on this platform.
QString system_proxy_settings();

} // namespace services
