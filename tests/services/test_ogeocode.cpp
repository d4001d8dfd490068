/*
 * Drives geocoding_class against a local http_fixture server and checks both the requests it sends
 * and the fields it fills. A test registers an answer for a path, sets inputs such as cim on the
 * shared object g, calls a method, then looks at the results and at the server's request list.
 * init renews g and the server before each test and data row, and points both base addresses at
 * that server. Some calls build on others: street view needs the coordinates that a successful
 * Geocode leaves in g. Failures are reported by a false return, usually with text in hiba.
 */
#include "services/globals.h"
#include "services/ogeocode.h"
#include "support/http_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using services::geocoding_class;
using test::http_fixture;

namespace {

// Encodes a plain red image in memory. QBuffer writes straight into out, and the chosen size lets
// a test recognise the picture once it has been saved to disk.
QByteArray picture(int w, int h, const char *format)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

QByteArray png(int w, int h)
{
    return picture(w, h, "PNG");
}

http_fixture::answer xml(const char *fixture)
{
    return {200, "text/xml; charset=UTF-8", http_fixture::fixture(QStringLiteral("services/") + QLatin1String(fixture))};
}

// A port that nobody listens on any more.
quint16 closed_port()
{
    // Port 0 lets the system pick a free port. The number has to be read before close, since a
    // server that is not listening reports 0.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

} // namespace

class test_ogeocode : public QObject {
    Q_OBJECT

    std::unique_ptr<http_fixture> server;
    geocoding_class g;
    // Shared by all tests of the run and removed with the test object, so a file stays there for
    // later tests unless something deletes it.
    QTemporaryDir dir;

    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<http_fixture>();
        // Assigning a new object clears the markers too, which ResetValues would keep.
        g = geocoding_class();
        g.set_service_base(server->base_url());
        g.set_image_base(server->base_url());
        g.timeout_ms = 10000;
        // The proxy setting is global. Left over from the proxy test, it would send later requests
        // to the port of a server that is gone.
        services::globals().proxysettings.clear();
    }
    void cleanup() { server.reset(); }

    void geocode_sends_the_address_encoded_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("blanks") << QStringLiteral("1111 Budapest Fo utca 1") << QByteArray("1111+Budapest+Fo+utca+1");
        QTest::newRow("accent and ampersand") << QStringLiteral("1111 Budapest Fő utca 1 & 2")
                                              << QByteArray("1111+Budapest+F%C5%91+utca+1+%26+2");
        // A bare plus already stands for a blank, so a real one must go out as %2B: '+3' becomes
        // '%2B3', and '100%' becomes '100%25'.
        QTest::newRow("hash, percent, plus") << QStringLiteral("Fő tér #2 100% +3")
                                             << QByteArray("F%C5%91+t%C3%A9r+%232+100%25+%2B3");
        // Slash, comma and hyphen stay as they are, while the blank and the accented letters
        // around them are still encoded.
        QTest::newRow("separators kept") << QStringLiteral("12/A, Győr-Ménfő") << QByteArray("12/A,+Gy%C5%91r-M%C3%A9nf%C5%91");
    }
    void geocode_sends_the_address_encoded()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, sent);
        server->serve("/maps/api/geocode/xml", xml("geocode_one.xml"));
        g.cim = address;
        QVERIFY2(g.Geocode(), qPrintable(g.hiba));
        const auto reqs = server->requests();
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(reqs[0].path(), QStringLiteral("/maps/api/geocode/xml"));
        // The raw bytes prove the encoding; the decoded value on the next line proves that the
        // server gets the same address back.
        QCOMPARE(reqs[0].raw_value("address"), sent);
        QCOMPARE(reqs[0].value("address"), address);
        QCOMPARE(reqs[0].value("sensor"), QStringLiteral("false"));
        QVERIFY(!reqs[0].query().hasQueryItem("key"));

        QVERIFY(g.geocoded);
        QCOMPARE(g.allapot, QStringLiteral("OK"));
        QCOMPARE(g.formazott_cim, QStringLiteral("Budapest, Fő u. 1, 1011 Magyarország"));
        QCOMPARE(g.pontossag, QStringLiteral("ROOFTOP"));
        // Compared as text, so the final zero counts. The street view request sends these same
        // digits.
        QCOMPARE(g.lat.as_text(), QStringLiteral("47.5025730"));
        QCOMPARE(g.lng.as_text(), QStringLiteral("19.0389290"));
    }

    void geocode_sends_the_key_when_one_is_set()
    {
        server->serve("/maps/api/geocode/xml", xml("geocode_one.xml"));
        g.set_api_key(QStringLiteral("k&1"));
        g.cim = QStringLiteral("Budapest");
        QVERIFY(g.Geocode());
        // The ampersand must be encoded, otherwise the key would end at 'k' and '1' would begin
        // another parameter.
        QCOMPARE(server->requests().at(0).raw_value("key"), QByteArray("k%261"));
    }

    void geocode_of_an_ambiguous_address_lists_the_candidates()
    {
        server->serve("/maps/api/geocode/xml", xml("geocode_two.xml"));
        g.cim = QStringLiteral("Fo utca");
        // Marker values: a failed Geocode must leave earlier coordinates as they were, and these
        // would show any overwriting.
        g.lat = core::Value(QStringLiteral("1.5"));
        g.lng = core::Value(QStringLiteral("2.5"));
        QVERIFY(!g.Geocode());
        QCOMPARE(g.hiba, QStringLiteral("A cim nem egyértelmű! "));
        // More than one match counts as a failure, but the count and the list are still filled so
        // that a caller can offer a choice.
        QCOMPARE(g.cim_szamlalo, 2);
        QCOMPARE(g.cimek, QStringList({QStringLiteral("Fő utca, Szeged, 6720 Magyarország"),
                                       QStringLiteral("Fő utca, Győr, 9021 Magyarország")}));
        QVERIFY(!g.geocoded);
        QCOMPARE(g.lat.as_text(), QStringLiteral("1.5"));
        QCOMPARE(g.lng.as_text(), QStringLiteral("2.5"));
    }

    void geocode_failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("hiba");
        // Broken markup and a well-formed answer without a status give the same message.
        QTest::newRow("not xml") << 200 << QByteArray("<html><body>hiba") << QStringLiteral("Hiányzik a válaszból az állapot mező (Geocode)!");
        QTest::newRow("no status") << 200 << QByteArray("<GeocodeResponse/>") << QStringLiteral("Hiányzik a válaszból az állapot mező (Geocode)!");
        // The body claims OK, so this row shows that the HTTP status is decisive.
        QTest::newRow("http error") << 500 << QByteArray("<GeocodeResponse><status>OK</status></GeocodeResponse>")
                                    << QStringLiteral("A térképszolgáltatás hibát jelzett (HTTP 500). (Geocode)");
        // No match at all is reported with the same text as several matches.
        QTest::newRow("zero results") << 200 << QByteArray("<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>")
                                      << QStringLiteral("A cim nem egyértelmű! ");
        // One usable result does not rescue a status other than OK. hiba is expected to be empty
        // here, so a caller has to go by the return value.
        QTest::newRow("status not ok") << 200
                                       << QByteArray("<GeocodeResponse><status>OVER_QUERY_LIMIT</status>"
                                                     "<result><formatted_address>X</formatted_address></result></GeocodeResponse>")
                                       << QString();
    }
    void geocode_failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, hiba);
        server->serve("/maps/api/geocode/xml", {status, "text/xml", body});
        g.cim = QStringLiteral("Budapest");
        QVERIFY(!g.Geocode());
        QVERIFY(!g.geocoded);
        QCOMPARE(g.hiba, hiba);
    }

    void geocode_without_an_answer_reports_the_request()
    {
        g.set_service_base(QStringLiteral("http://127.0.0.1:%1").arg(closed_port()));
        g.cim = QStringLiteral("Budapest");
        QVERIFY(!g.Geocode());
        // The suffix ' (Geocode)' is 10 characters long, so a size above 11 requires at least two
        // characters of actual error text before it.
        QVERIFY2(g.hiba.endsWith(QStringLiteral(" (Geocode)")) && g.hiba.size() > 11, qPrintable(g.hiba));

        // Only g gets a service base in init; this new object has none and must fail with its own
        // message.
        geocoding_class unset;
        unset.cim = QStringLiteral("Budapest");
        QVERIFY(!unset.Geocode());
        QCOMPARE(unset.hiba, QStringLiteral("Nincs beállítva a térképszolgáltatás címe. (Geocode)"));
    }

    void distancematrix_reads_the_found_destination()
    {
        server->serve("/maps/api/distancematrix/xml", xml("distance_ok.xml"));
        // cim is the origin and cim2 the destination. The place names in the answer go to indulas
        // and erkezes, leaving both inputs alone.
        g.cim = QStringLiteral("Budapest Fo utca 1");
        g.cim2 = QStringLiteral("Győr");
        QVERIFY2(g.distancematrix(), qPrintable(g.hiba));
        const auto r = server->requests().at(0);
        QCOMPARE(r.raw_value("origins"), QByteArray("Budapest+Fo+utca+1"));
        QCOMPARE(r.value("destinations"), QStringLiteral("Győr"));
        QCOMPARE(r.value("mode"), QStringLiteral("driving"));
        QCOMPARE(r.value("sensor"), QStringLiteral("false"));
        QCOMPARE(g.indulas, QStringLiteral("Budapest, Magyarország"));
        QCOMPARE(g.erkezes, QStringLiteral("Győr, Magyarország"));
        QCOMPARE(g.ido, QStringLiteral("1 óra 24 perc"));
        QCOMPARE(g.tavolsag, QStringLiteral("121 km"));
    }

    void distancematrix_without_a_found_destination_keeps_the_results()
    {
        server->serve("/maps/api/distancematrix/xml", xml("distance_not_found.xml"));
        // Old results act as markers: when the destination is not found, the call returns false
        // and must not touch them.
        g.erkezes = QStringLiteral("régi");
        g.tavolsag = QStringLiteral("5 km");
        g.ido = QStringLiteral("9 perc");
        g.cim = QStringLiteral("Budapest");
        g.cim2 = QStringLiteral("Sehol");
        QVERIFY(!g.distancematrix());
        QCOMPARE(g.erkezes, QStringLiteral("régi"));
        QCOMPARE(g.tavolsag, QStringLiteral("5 km"));
        QCOMPARE(g.ido, QStringLiteral("9 perc"));

        // Registering the path again replaces its answer for the next call, which now fails on the
        // status of the whole response.
        server->serve("/maps/api/distancematrix/xml", {200, "text/xml", "<DistanceMatrixResponse><status>INVALID_REQUEST</status></DistanceMatrixResponse>"});
        QVERIFY(!g.distancematrix());
        QCOMPARE(g.hiba, QStringLiteral("A kiindulasi cim nem felismerheto (distancematrix)"));
    }

    void straight_line_distance()
    {
        g.lat = core::Value(QStringLiteral("47.5"));
        g.lng = core::Value(QStringLiteral("19.04"));
        g.lat2 = core::Value(QStringLiteral("47.5"));
        g.lng2 = core::Value(QStringLiteral("19.04"));
        QCOMPARE(g.GetDistanceByCoordinates(), 0.0);

        // 4700000000 with 8 decimals is 47. The four coordinates mix decimal, integer and text
        // Values, and all of them must be understood.
        g.lat = core::Value(core::Decimal(4700000000, 8));
        g.lng = core::Value(19);
        g.lat2 = core::Value(QStringLiteral("48"));
        g.lng2 = core::Value(QStringLiteral("19.0"));
        // The points lie one degree apart on the same meridian, so the distance is a plain arc:
        // 3963 * pi / 180 is about 69.17, and times 1.609344 about 111.31.
        const double expected = 3963.0 * M_PI / 180.0 * 1.609344;
        QVERIFY(std::abs(g.GetDistanceByCoordinates() - expected) < 1e-6);
        g.CalculateDistances();
        // The text form has two decimals, a decimal comma and leading blanks up to ten characters.
        QCOMPARE(g.tavolsag_legvonalban, QStringLiteral("    111,31"));
        QVERIFY(server->requests().empty());

        // One empty coordinate is enough for 0.0, the same answer as for two equal points.
        g.lat2 = core::Value(QString());
        QCOMPARE(g.GetDistanceByCoordinates(), 0.0);
    }

    void static_map_goes_through_the_proxy()
    {
        server->serve("/maps/api/staticmap", {200, "image/png", png(30, 20)});
        services::globals().proxysettings = QStringLiteral("127.0.0.1:%1").arg(server->port());
        // The .invalid domain does not resolve, so a picture can only arrive if the request goes
        // to the proxy, a role the fixture server plays here.
        g.set_image_base(QStringLiteral("http://maps.example.invalid"));
        g.cim = QStringLiteral("1111 Budapest Fo utca 1");
        const QString out = file("felado.png");
        QVERIFY2(g.GetStaticMap(out, 300, 200), qPrintable(g.hiba));
        // The saved file has the size of the served picture, not the 300 by 200 asked for.
        QCOMPARE(QImage(out).size(), QSize(30, 20));

        const auto r = server->requests().at(0);
        // A client talking to a proxy puts the full address in the request line, so the target
        // starts with the host and not with the path.
        QVERIFY2(r.target.startsWith("http://maps.example.invalid/maps/api/staticmap?"), r.target.constData());
        QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.target.mid(r.target.indexOf('?') + 1),
                 QByteArray("size=300x200&markers=size:mid%7Ccolor:red%7C1111+Budapest+Fo+utca+1&zoom=15&maptype=roadmap&sensor=false"));
    }

    void map_with_markers_keeps_the_separators()
    {
        server->serve("/maps/api/staticmap", {200, "image/png", png(4, 4)});
        // The caller supplies the %7C separators already encoded. They must pass unchanged while
        // the rest is encoded: the lone percent in '50%' becomes %25 and the ampersand %26.
        g.markers = QStringLiteral("%7CBudapest Fo utca 1%7CGyőr 50% & co");
        QVERIFY2(g.GetStaticMapWithMarkers(file("terkep.png"), 640, 480), qPrintable(g.hiba));
        const auto r = server->requests().at(0);
        QCOMPARE(r.target.mid(r.target.indexOf('?') + 1),
                 QByteArray("size=640x480&markers=size:mid%7Ccolor:red%7CBudapest+Fo+utca+1%7CGy%C5%91r+50%25+%26+co"
                            "&maptype=roadmap&sensor=false"));
    }

    void image_failures_leave_no_file_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("hiba");
        // Status and content must both be right. A valid PNG sent with 500 is refused, and so is a
        // 200 answer that holds a page or no bytes.
        QTest::newRow("error page 403") << 403 << QByteArray("text/html") << QByteArray("<html>The provided API key is invalid.</html>")
                                        << QStringLiteral("A térképszolgáltatás hibát jelzett (HTTP 403). (GetStaticMap)");
        QTest::newRow("error page with 200") << 200 << QByteArray("text/html") << QByteArray("<html>quota</html>")
                                             << QStringLiteral("A térképszolgáltatás válasza nem kép. (GetStaticMap)");
        QTest::newRow("image with 500") << 500 << QByteArray("image/png") << png(2, 2)
                                        << QStringLiteral("A térképszolgáltatás hibát jelzett (HTTP 500). (GetStaticMap)");
        QTest::newRow("empty") << 200 << QByteArray("image/png") << QByteArray()
                               << QStringLiteral("A térképszolgáltatás válasza nem kép. (GetStaticMap)");
    }
    void image_failures_leave_no_file()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(QString, hiba);
        server->serve("/maps/api/staticmap", {status, type, body});
        const QString out = file("cimzett.png");
        {
            // Puts an earlier picture at the target path; the block closes the file before the
            // call. It must be gone after the failure, or a caller could show the map of another
            // address.
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(png(1, 1));
        }
        g.cim = QStringLiteral("Budapest");
        QVERIFY(!g.GetStaticMap(out, 100, 100));
        QVERIFY(!QFile::exists(out));
        QCOMPARE(g.hiba, hiba);
    }

    void street_view_needs_a_geocoded_address()
    {
        server->serve("/maps/api/streetview", {200, "image/jpeg", picture(8, 8, "JPG")});
        const QString out = file("utca.jpg");
        {
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        // Without geocoded coordinates the call gives up before any request, and unlike a failed
        // download it leaves the existing file in place.
        QVERIFY(!g.GetStreetviewMap(out, 200, 100));
        QVERIFY(server->requests().empty());
        QVERIFY(QFile::exists(out));

        server->serve("/maps/api/geocode/xml", xml("geocode_one.xml"));
        g.cim = QStringLiteral("Budapest Fo utca 1");
        QVERIFY(g.Geocode());
        QVERIFY2(g.GetStreetviewMap(out, 200, 100), qPrintable(g.hiba));
        QCOMPARE(QImage(out).size(), QSize(8, 8));
        // The Geocode request was recorded first, so the street view request is the last one.
        const auto r = server->requests().back();
        QCOMPARE(r.path(), QStringLiteral("/maps/api/streetview"));
        QCOMPARE(r.target.mid(r.target.indexOf('?') + 1),
                 QByteArray("size=200x100&heading=100&sensor=false&location=47.5025730,19.0389290"));
    }

    void reset_clears_inputs_and_results_but_not_markers()
    {
        g.cim = QStringLiteral("a");
        g.hiba = QStringLiteral("x");
        g.geocoded = true;
        g.cim_szamlalo = 3;
        g.markers = QStringLiteral("%7CGyor");
        g.ResetValues();
        QVERIFY(g.cim.isEmpty() && g.hiba.isEmpty() && !g.geocoded);
        // The reset state is a count of 1 with one empty entry in cimek, so the count and the list
        // agree.
        QCOMPARE(g.cim_szamlalo, 1);
        QCOMPARE(g.cimek, QStringList{QString()});
        QCOMPARE(g.markers, QStringLiteral("%7CGyor"));
        // Each blank becomes its own plus, so the double blank gives two. A Value that is not
        // text, such as 5, comes back unchanged.
        QCOMPARE(geocoding_class::ReplaceSpaces(core::Value(QStringLiteral("a b  c"))).as_text(), QStringLiteral("a+b++c"));
        QCOMPARE(geocoding_class::ReplaceSpaces(core::Value(5)), core::Value(5));
    }
};

QTEST_MAIN(test_ogeocode)
#include "test_ogeocode.moc"
