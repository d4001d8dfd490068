/*
 * Builds requests to a map service, waits for the reply and turns it into result members or an
 * image file. Geocode and distancematrix fetch XML, which parse_xml makes into a tree for the
 * lookup helpers; the three image calls share fetch_image. Inputs and results are public members
 * that stay until overwritten or reset, so cim is set after ResetValues, and GetStreetviewMap
 * needs a successful Geocode before it. Transport and HTTP failures return false with a Hungarian
 * text in hiba. The XML calls go through the system's proxy, the image calls through the one in
 * globals().proxysettings.
 */
#include "services/ogeocode.h"

#include "services/globals.h"

#include "platform/file_replacement.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>
#include <vector>

namespace services {

using core::Value;

namespace {

// The answer of one GET: transport_error is set when no HTTP answer came.
struct http_answer {
    QString transport_error;
    int status = 0;
    QByteArray body;
};

// Asks the system for the proxy of each request, for one manager only; the application-wide proxy
// setting is left alone.
class system_proxy_factory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override { return systemProxyForQuery(query); }
};

// A message of the network layer without the address it was sent to, which may
// hold the service's key.
QString without_address(QString message, const QUrl &url)
{
    // The address can appear in a message fully encoded or in Qt's readable form, so both are
    // replaced by the form without query and user info.
    const QString full = url.toString(QUrl::FullyEncoded);
    const QString shown = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    message.replace(full, shown);
    message.replace(url.toString(), shown);
    return message;
}

// Runs the asynchronous request inside a local event loop, so the call returns only when the reply
// has finished or was aborted after timeout_ms.
http_answer http_get(const QUrl &url, const std::optional<QNetworkProxy> &proxy,
                     const QList<std::pair<QByteArray, QByteArray>> &headers, int timeout_ms)
{
    QNetworkAccessManager manager;
    // An absent proxy means that the system is asked; a direct connection needs an explicit
    // NoProxy value. The manager takes ownership of the factory.
    if (proxy)
        manager.setProxy(*proxy);
    else
        manager.setProxyFactory(new system_proxy_factory);
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timed_out = false;
    // abort() makes the reply emit finished, which ends the loop. The flag is set before it, so a
    // timeout can be told from other network errors.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeout_ms);
    // A reply that has already finished would not signal again, and the loop would then have
    // nothing to end it but the timer. User input is held back during the wait, so a click cannot
    // start another request on the same members, while timers and network events still run.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    http_answer a;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The timeout is tested first because an aborted reply may already carry a status. An HTTP
    // error such as 404 has a valid status, so it is no transport error here; the callers compare
    // the status with 200.
    if (timed_out)
        a.transport_error = QStringLiteral("Nem érkezett válasz a térképszolgáltatástól.");
    else if (!status.isValid())
        a.transport_error = without_address(reply->errorString(), url);
    else {
        a.status = status.toInt();
        a.body = reply->readAll();
    }
    delete reply;
    return a;
}

QString http_status_message(int status)
{
    return QStringLiteral("A térképszolgáltatás hibát jelzett (HTTP %1).").arg(status);
}

// The reply read into a small tree; text that is not XML gives an empty tree.
struct xml_node {
    QString name;
    QString text;
    std::vector<xml_node> children;
};

// Returns a nameless root whose children are the top-level elements. Attributes are not kept, and
// whitespace between elements adds no text.
xml_node parse_xml(const QByteArray &body)
{
    xml_node root;
    QXmlStreamReader r(body);
    // The open elements from the root down; the last one receives new children and text.
    std::vector<xml_node *> path{&root};
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Appending may move the earlier siblings in memory, but those are closed. The path
            // points only at open elements, which lie above this vector, so its pointers stay
            // valid.
            path.back()->children.push_back({r.name().toString(), {}, {}});
            path.push_back(&path.back()->children.back());
        } else if (r.isEndElement()) {
            if (path.size() > 1)
                path.pop_back();
        } else if (r.isCharacters() && !r.isWhitespace()) {
            // The reader may deliver one element's text in several pieces, hence the append.
            path.back()->text += r.text();
        }
    }
    // Broken or cut-off XML drops what was read so far, so the callers find no status or address
    // and fail instead of using half a reply.
    if (r.hasError())
        return {};
    return root;
}

// Walks the whole tree in document order and also looks inside matches. The collected pointers
// refer into the tree, which must outlive them unchanged.
void collect(const xml_node &n, const QString &name, std::vector<const xml_node *> &out)
{
    for (const xml_node &c : n.children) {
        if (c.name == name)
            out.push_back(&c);
        collect(c, name, out);
    }
}

std::vector<const xml_node *> all(const xml_node &n, const QString &name)
{
    std::vector<const xml_node *> out;
    collect(n, name, out);
    return out;
}

// Searches depth first: a match deep inside an earlier child comes before a later sibling.
const xml_node *first(const xml_node &n, const QString &name)
{
    for (const xml_node &c : n.children) {
        if (c.name == name)
            return &c;
        if (const xml_node *f = first(c, name))
            return f;
    }
    return nullptr;
}

// Looks at direct children only and passes a null node through, so lookups can be chained without
// a test at each step.
const xml_node *child(const xml_node *n, const QString &name)
{
    if (!n)
        return nullptr;
    for (const xml_node &c : n->children)
        if (c.name == name)
            return &c;
    return nullptr;
}

QString text_of(const xml_node *n)
{
    return n ? n->text.trimmed() : QString();
}

// Text is read with a decimal point whatever the locale: "47.5" gives 47.5, while "47,5" and an
// empty text give no coordinate.
std::optional<double> coordinate(const Value &v)
{
    switch (v.type()) {
    case Value::kind::integer: return static_cast<double>(v.as_int());
    case Value::kind::decimal: return v.as_decimal().to_double();
    case Value::kind::text: {
        bool ok = false;
        const double d = v.as_text().trimmed().toDouble(&ok);
        if (ok)
            return d;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// The proxy named by proxysettings: "host:port", "http://host:port", or the
// per-scheme list "http=host:port;https=host:port".
std::optional<QNetworkProxy> proxy_from_settings(const QString &settings, const QString &scheme)
{
    QString entry = settings.trimmed();
    if (entry.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (entry.contains(u'=')) {
        QString chosen;
        // With "http=a:8080;https=b:3128" and scheme "https" this picks "b:3128". If a scheme is
        // listed twice, the last entry wins; a scheme that is not listed connects directly.
        for (const QString &part : entry.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype eq = part.indexOf(u'=');
            if (eq > 0 && part.left(eq).trimmed().compare(scheme, Qt::CaseInsensitive) == 0)
                chosen = part.mid(eq + 1).trimmed();
        }
        if (chosen.isEmpty())
            return QNetworkProxy(QNetworkProxy::NoProxy);
        entry = chosen;
    }
    if (!entry.contains(QStringLiteral("://")))
        entry = QStringLiteral("http://") + entry;
    const QUrl u(entry);
    if (u.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, u.host(), static_cast<quint16>(u.port(80)));
}

// Asks the image reader whether it recognises the data, without decoding the picture. This catches
// an error page sent with status 200.
bool is_image(const QByteArray &body)
{
    if (body.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead();
}

// The request paths start with "/", so a base ending in one would give a double slash.
QString trimmed_base(const QString &base)
{
    QString b = base.trimmed();
    while (b.endsWith(u'/'))
        b.chop(1);
    return b;
}

} // namespace

geocoding_class::geocoding_class()
{
    ResetValues();
}

void geocoding_class::set_service_base(const QString &base)
{
    service_base_ = trimmed_base(base);
}

void geocoding_class::set_image_base(const QString &base)
{
    image_base_ = trimmed_base(base);
}

// A missing entry reads as an empty text. An empty base makes the calls that need it fail with a
// message; an empty key is left out of the request.
void geocoding_class::load_settings(QSettings &settings)
{
    set_service_base(settings.value(QStringLiteral("map_service/service_base")).toString());
    set_image_base(settings.value(QStringLiteral("map_service/image_base")).toString());
    set_api_key(settings.value(QStringLiteral("map_service/key")).toString());
}

QString geocoding_class::geocodingurl() const
{
    return service_base_ + QStringLiteral("/maps/api/geocode/xml?address=");
}

QString geocoding_class::distancematrixurl() const
{
    return service_base_ + QStringLiteral("/maps/api/distancematrix/xml?origins=");
}

// Clears inputs as well as results, so addresses and coordinates must be set after it. The
// markers, base addresses, key and timeout stay.
void geocoding_class::ResetValues()
{
    indulas.clear();
    erkezes.clear();
    ido.clear();
    cim.clear();
    cim2.clear();
    formazott_cim.clear();
    allapot.clear();
    // An empty text is no coordinate, so the straight-line distance stays 0 until both points are
    // filled.
    lat = Value(QString());
    lng = Value(QString());
    pontossag.clear();
    hiba.clear();
    lat2 = Value(QString());
    lng2 = Value(QString());
    tavolsag.clear();
    tavolsag_legvonalban.clear();
    cim_szamlalo = 1;
    cimek = QStringList{QString()};
    geocoded = false;
}

Value geocoding_class::ReplaceSpaces(const Value &value)
{
    if (value.type() != Value::kind::text)
        return value;
    QString s = value.as_text();
    s.replace(u' ', u'+');
    return Value(s);
}

// Works on the UTF-8 bytes, so one letter can give several escapes: "Fő u. 1" becomes
// "F%C5%91+u.+1", as ő is the bytes C5 91.
QByteArray geocoding_class::query_value(const QString &value, bool keep_encoded_bars)
{
    const QByteArray in = value.toUtf8();
    QByteArray out;
    out.reserve(in.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == ' ') {
            out += '+';
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                   c == '_' || c == '~' || c == ',' || c == '/' || c == ':' || c == '@') {
            // With keep_encoded_bars a ready "%7C" or "%7c" passes as "%7C"; otherwise its percent
            // sign is encoded again and gives "%257C". Any other "%" is encoded in both modes.
            out += static_cast<char>(c);
        } else if (keep_encoded_bars && c == '%' && i + 2 < in.size() && in[i + 1] == '7' &&
                   (in[i + 2] == 'C' || in[i + 2] == 'c')) {
            out += "%7C";
            i += 2;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

// The query must arrive encoded already: strict mode takes the bytes as they stand and does not
// repair them. Only the key is encoded here.
QUrl request_url(const QString &base, const char *path, QByteArray query, const QString &key)
{
    if (!key.isEmpty())
        query += "&key=" + geocoding_class::query_value(key);
    return QUrl::fromEncoded(base.toUtf8() + path + '?' + query, QUrl::StrictMode);
}

} // namespace

bool geocoding_class::Geocode()
{
    // Cleared before anything can fail, so a failed call also blocks GetStreetviewMap from using
    // the coordinates of an earlier address.
    geocoded = false;
    const QString suffix = QStringLiteral(" (Geocode)");
    if (service_base_.isEmpty()) {
        hiba = QStringLiteral("Nincs beállítva a térképszolgáltatás címe.") + suffix;
        return false;
    }
    const QUrl url = request_url(service_base_, "/maps/api/geocode/xml",
                                 "address=" + query_value(cim) + "&sensor=false", api_key_);
    const http_answer a = http_get(url, std::nullopt, {}, timeout_ms);
    if (!a.transport_error.isEmpty()) {
        hiba = a.transport_error + suffix;
        return false;
    }
    if (a.status != 200) {
        hiba = http_status_message(a.status) + suffix;
        return false;
    }
    const xml_node reply = parse_xml(a.body);
    // Exactly one status is expected. An unreadable reply gives an empty tree and ends here too.
    const auto statuses = all(reply, QStringLiteral("status"));
    if (statuses.size() != 1) {
        hiba = QStringLiteral("Hiányzik a válaszból az állapot mező (Geocode)!");
        return false;
    }
    allapot = text_of(statuses.front());
    // Only a single match counts as found. With three matches cimek lists all three for the caller
    // to choose from and cim_szamlalo is 3; with none the list is empty and the count 0.
    const auto addresses = all(reply, QStringLiteral("formatted_address"));
    if (addresses.size() != 1) {
        hiba = QStringLiteral("A cim nem egyértelmű! ");
        cimek.clear();
        for (const xml_node *n : addresses)
            cimek << text_of(n);
        cim_szamlalo = static_cast<int>(addresses.size());
        return false;
    }
    formazott_cim = text_of(addresses.front());
    // Here the reason stands in allapot; hiba is not written.
    if (allapot != u"OK")
        return false;
    const xml_node *location_type = nullptr;
    const xml_node *location = nullptr;
    // Takes the first location_type and the first location, even if they come from different
    // geometry elements. A missing location_type only leaves pontossag empty; a missing coordinate
    // fails the call.
    for (const xml_node *g : all(reply, QStringLiteral("geometry"))) {
        if (!location_type)
            location_type = child(g, QStringLiteral("location_type"));
        if (!location)
            location = child(g, QStringLiteral("location"));
    }
    const xml_node *la = child(location, QStringLiteral("lat"));
    const xml_node *ln = child(location, QStringLiteral("lng"));
    if (!la || !ln) {
        hiba = QStringLiteral("Hiányzik a válaszból a koordináta (Geocode)!");
        return false;
    }
    pontossag = text_of(location_type);
    lat = Value(text_of(la));
    lng = Value(text_of(ln));
    geocoded = true;
    return true;
}

// Uses cim as origin and cim2 as destination. Its results are written only after the reply has
// passed the checks, so after a failure the members may still hold those of an earlier call.
bool geocoding_class::distancematrix()
{
    const QString suffix = QStringLiteral(" (distancematrix)");
    if (service_base_.isEmpty()) {
        hiba = QStringLiteral("Nincs beállítva a térképszolgáltatás címe.") + suffix;
        return false;
    }
    const QUrl url = request_url(service_base_, "/maps/api/distancematrix/xml",
                                 "origins=" + query_value(cim) + "&destinations=" + query_value(cim2) +
                                     "&mode=driving&sensor=false",
                                 api_key_);
    const http_answer a = http_get(url, std::nullopt, {}, timeout_ms);
    if (!a.transport_error.isEmpty()) {
        hiba = a.transport_error + suffix;
        return false;
    }
    if (a.status != 200) {
        hiba = http_status_message(a.status) + suffix;
        return false;
    }
    const xml_node reply = parse_xml(a.body);
    const auto origins = all(reply, QStringLiteral("origin_address"));
    if (origins.size() != 1) {
        hiba = QStringLiteral("A kiindulasi cim nem felismerheto (distancematrix)");
        return false;
    }
    indulas = text_of(origins.front());
    const auto destinations = all(reply, QStringLiteral("destination_address"));
    // The elements of the first row belong to the destination addresses by position, so both lists
    // are walked with one index up to the shorter one.
    std::vector<const xml_node *> elements;
    if (const xml_node *row = first(reply, QStringLiteral("row")))
        for (const xml_node &c : row->children)
            if (c.name == u"element")
                elements.push_back(&c);
    bool found = false;
    for (size_t i = 0; i < destinations.size() && i < elements.size(); ++i) {
        const xml_node *e = elements[i];
        // An element without its own OK status is skipped. If several are OK, the last one stays
        // in the members.
        if (text_of(child(e, QStringLiteral("status"))) != u"OK")
            continue;
        erkezes = text_of(destinations[i]);
        ido = text_of(child(child(e, QStringLiteral("duration")), QStringLiteral("text")));
        tavolsag = text_of(child(child(e, QStringLiteral("distance")), QStringLiteral("text")));
        found = true;
    }
    return found;
}

// Great-circle distance in kilometres by the spherical law of cosines. It returns 0 when a
// coordinate is missing, so 0 does not prove that the points are the same.
double geocoding_class::GetDistanceByCoordinates()
{
    const auto lat1 = coordinate(lat), lng1 = coordinate(lng), la2 = coordinate(lat2), ln2 = coordinate(lng2);
    if (!lat1 || !lng1 || !la2 || !ln2)
        return 0;
    // For equal points rounding could push the cosine just above 1, where acos gives no number;
    // the finite test below covers nearly equal ones.
    if (*lat1 == *la2 && *lng1 == *ln2)
        return 0;
    constexpr double rad = M_PI / 180.0;
    // The formula uses angles from the pole, hence 90 minus the latitude. From latitude 47 to 48
    // on one meridian the angle is 1 degree: 3963 * pi / 180 is about 69.17 miles, or 111.31 km.
    const double c1 = (90.0 - *lat1) * rad, c2 = (90.0 - *la2) * rad;
    const double arg = std::cos(c1) * std::cos(c2) + std::sin(c1) * std::sin(c2) * std::cos((*lng1 - *ln2) * rad);
    const double miles = 3963.0 * std::acos(arg);
    if (!std::isfinite(miles))
        return 0;
    return miles * 1.609344;
}

void geocoding_class::CalculateDistances()
{
    // 12.5 becomes "12,50", padded on the left to ten characters.
    QString km = QString::number(GetDistanceByCoordinates(), 'f', 2);
    km.replace(u'.', u',');
    tavolsag_legvonalban = km.rightJustified(10, u' ');
    // The result is not passed on: a failed query shows only in hiba, and the straight-line
    // distance remains usable.
    if (!cim.isEmpty() && !cim2.isEmpty())
        distancematrix();
}

bool geocoding_class::fetch_image(const QString &file, const QString &path, const QByteArray &query, const QString &operation)
{
    const QString suffix = QStringLiteral(" (%1)").arg(operation);
    // The old picture goes first, so a failed request cannot leave the map of another address
    // under this name.
    QFile::remove(file);
    if (image_base_.isEmpty()) {
        hiba = QStringLiteral("Nincs beállítva a térképszolgáltatás címe.") + suffix;
        return false;
    }
    const QUrl url = request_url(image_base_, path.toLatin1().constData(), query, api_key_);
    // The scheme of the image address selects the entry when proxysettings lists one proxy per
    // scheme.
    const auto proxy = proxy_from_settings(globals().proxysettings, url.scheme());
    const http_answer a = http_get(url, proxy, {{"content-type", "application/x-www-form-urlencoded"}}, timeout_ms);
    if (!a.transport_error.isEmpty()) {
        hiba = a.transport_error + suffix;
        return false;
    }
    if (a.status != 200) {
        hiba = http_status_message(a.status) + suffix;
        return false;
    }
    if (!is_image(a.body)) {
        hiba = QStringLiteral("A térképszolgáltatás válasza nem kép.") + suffix;
        return false;
    }
    if (!platform::write_whole_file(file, a.body, &hiba)) {
        hiba += suffix;
        return false;
    }
    return QFile::exists(file);
}

namespace {

QByteArray size_value(int width, int height)
{
    return QByteArray::number(width) + 'x' + QByteArray::number(height);
}

} // namespace

// The "%7C" in the literal is an encoded bar between the marker's style and its location;
// request_url does not encode it again.
bool geocoding_class::GetStaticMap(const QString &file, int width, int height)
{
    return fetch_image(file, QStringLiteral("/maps/api/staticmap"),
                       "size=" + size_value(width, height) + "&markers=size:mid%7Ccolor:red%7C" + query_value(cim) +
                           "&zoom=15&maptype=roadmap&sensor=false",
                       QStringLiteral("GetStaticMap"));
}

// Each location in markers brings its own leading "%7C", so the text follows the colour directly
// and is encoded with the bars kept.
bool geocoding_class::GetStaticMapWithMarkers(const QString &file, int width, int height)
{
    return fetch_image(file, QStringLiteral("/maps/api/staticmap"),
                       "size=" + size_value(width, height) + "&markers=size:mid%7Ccolor:red" + query_value(markers, true) +
                           "&maptype=roadmap&sensor=false",
                       QStringLiteral("GetStaticMap"));
}

bool geocoding_class::GetStreetviewMap(const QString &file, int width, int height)
{
    // Returns before fetch_image, so neither hiba nor an existing file is touched.
    if (!geocoded)
        return false;
    return fetch_image(file, QStringLiteral("/maps/api/streetview"),
                       "size=" + size_value(width, height) + "&heading=100&sensor=false&location=" +
                           query_value(lat.to_text()) + ',' + query_value(lng.to_text()),
                       QStringLiteral("GetStreetviewMap"));
}

geocoding_class &ogeocode()
{
    static geocoding_class g;
    return g;
}

// Returns the first HTTP proxy with a host name, in the "host:port" form that proxy_from_settings
// reads. Other proxy types are passed over, and an empty result there means a direct connection.
QString system_proxy_settings()
{
    const auto proxies = QNetworkProxyFactory::systemProxyForQuery(
        QNetworkProxyQuery(QUrl(QStringLiteral("http://maps.example")), QNetworkProxyQuery::UrlRequest));
    for (const QNetworkProxy &p : proxies)
        if (p.type() == QNetworkProxy::HttpProxy && !p.hostName().isEmpty())
            return QStringLiteral("%1:%2").arg(p.hostName()).arg(p.port());
    return {};
}

} // namespace services
