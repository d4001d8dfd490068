/*
 * Prices courier routes with instant::arazas and checks the distances, stop prices, fees, gross,
 * discount, bridge flag and map lookups that come out. A route test fills the cursor t with stops,
 * takes the price list of motor(), changes the inputs it is about, and reads the results from both
 * the returned struct and the cursor, which arazas writes in place. The stops lie on one meridian,
 * so the length of a leg is the difference of two along_km values. A local HTTP server plays the
 * map service and a counting callable supplies the turnover, so a test can also check what was not
 * asked for.
 */
#include "instant/arazas_q47.h"
#include "instant/megrendelesek_q47_stops.h"
#include "services/ogeocode.h"
#include "support/http_fixture.h"
#include "support/scripted_messages.h"

#include <QTest>
#include <cmath>

using core::Decimal;
using core::Value;
using instant::arazas_inputs;
using icon = platform::messages::icon;

// Lets the QTest data tables carry a std::vector<int>, used for expected prices and for postal
// codes. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Place of a stop with along_km 0. The longitude is shared by all placed stops, so only the
// latitude makes distance.
constexpr double base_lat = 47.0, base_lng = 19.0;

// The latitude that lies `km` north of the base on its meridian, by the
// distance rule of the map client.
double north_of_base(double km)
{
    // Arc length over radius gives radians, and 180 / pi turns them into degrees; the radius is
    // 3963 miles in km. For 4.4 km: 4.4 / 6377.83 = 0.00069 rad = 0.0395 degrees, so the latitude
    // is about 47.0395.
    return base_lat + km / (3963.0 * 1.609344) * 180.0 / M_PI;
}

// The parse result is dereferenced unchecked, so the text must be a valid number.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// One row of the route, in the form the tests write it. The tests brace-initialise it by position,
// so the order of the fields matters: a new field belongs at the end, with a default.
struct stop {
    int type = 2;
    double along_km = 0;     // place on the base meridian; < 0: no coordinates
    int irsz = 1117;
    QString utca = QStringLiteral("Irinyi József utca 4.");
    bool fixed = false;
    const char *price = "0";
};

// Appends the stops to t in the given order, numbered from 1. append_blank comes first because the
// set calls write to the current record.
void fill(core::Cursor &t, const std::vector<stop> &stops)
{
    int poz = 0;
    for (const stop &s : stops) {
        t.append_blank();
        t.set(QStringLiteral("poz"), Value(++poz));
        t.set(QStringLiteral("Allomas"), Value(s.type));
        t.set(QStringLiteral("Irsz"), Value(s.irsz));
        t.set(QStringLiteral("Utca"), Value(s.utca));
        t.set(QStringLiteral("Ar"), Value(dec(s.price)));
        t.set(QStringLiteral("fixsorar"), Value(s.fixed));
        // An unedited stop: with coordinates it needs no lookup. Tests of edited addresses set the
        // flag afterwards.
        t.set(QStringLiteral("modositva"), Value(false));
        if (s.along_km >= 0) {
            t.set(QStringLiteral("ltd"), Value(Decimal::from_double(north_of_base(s.along_km), 8)));
            t.set(QStringLiteral("lng"), Value(Decimal::from_double(base_lng, 8)));
        } else {
            // Default Decimals mark a stop without coordinates, which arazas has to look up by its
            // address.
            t.set(QStringLiteral("ltd"), Value(Decimal()));
            t.set(QStringLiteral("lng"), Value(Decimal()));
        }
    }
}

// Reads a numeric column of the shown rows in their order, so a whole route can be compared with
// one list.
std::vector<int> column(core::Cursor &t, const char *name)
{
    std::vector<int> out;
    const int i = t.column_index(QString::fromLatin1(name));
    for (int recno : t.visible_rows())
        out.push_back(static_cast<int>(t.value(recno, i).to_decimal().to_int64()));
    return out;
}

// Vehicle type 2 of the examples: area prices 900/1100/1400/1700/2300, stop
// 700, domestic 90, international 140, handling 450.
arazas_inputs motor()
{
    arazas_inputs in;
    // The order is the index order of price_list: 0 to 4 the distance bands, 5 the flat stop, 6
    // and 7 the prices per km, 8 the handling. A test that changes one price relies on these
    // indexes.
    const int prices[9] = {900, 1100, 1400, 1700, 2300, 700, 90, 140, 450};
    for (int i = 0; i < 9; ++i)
        in.price_list[static_cast<size_t>(i)] = Decimal::from_int(prices[i]);
    return in;
}

// Keeps only the boxes with the warning icon, in the order they came; boxes with other icons do
// not make a test fail.
QStringList warnings(const test::scripted_messages &m)
{
    QStringList out;
    for (const auto &b : m.boxes)
        if (b.i == icon::warning)
            out << b.text;
    return out;
}

// Compared as a whole with the box text, so it has to match the message of the pricing code to the
// letter, line break included.
const QString geocoding_failed = QStringLiteral(
    "A geokódolás nem sikerült, távolság számítás nem lehetséges!\n"
    "Ellenőrizd azokat a sorokat, ahol a távolság 0 maradt (kivéve az első sort)!");

// Builds a successful answer with one result. The arg calls are chained, so the formatted address,
// which goes in first, must not contain %2 or %3 itself. Seven decimals of a degree are about a
// centimetre, far finer than the whole kilometres that are compared.
QByteArray geocode_answer(double lat, double lng, const char *formatted)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><GeocodeResponse><status>OK</status><result>"
                          "<formatted_address>%1</formatted_address><geometry><location><lat>%2</lat><lng>%3</lng>"
                          "</location><location_type>ROOFTOP</location_type></geometry></result></GeocodeResponse>")
        .arg(QString::fromUtf8(formatted))
        .arg(lat, 0, 'f', 7)
        .arg(lng, 0, 'f', 7)
        .toUtf8();
}

const QString geocode_path = QStringLiteral("/maps/api/geocode/xml");

} // namespace

class test_arazas_q47 : public QObject {
    Q_OBJECT

    std::unique_ptr<test::http_fixture> server;
    services::geocoding_class geo;
    std::unique_ptr<core::Cursor> t;
    test::scripted_messages messages;
    int turnover_reads = 0;
    Decimal turnover_value;

    // Wraps turnover_value in a callable that counts its calls, so a test can tell a turnover that
    // was not read from one that was read as zero. It captures this and reads the value at call
    // time.
    std::function<Decimal()> turnover()
    {
        return [this] {
            ++turnover_reads;
            return turnover_value;
        };
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so no row sees the stops,
    // messages, requests or read count of the one before. The server has to exist before its base
    // URL is handed to geo.
    void init()
    {
        server = std::make_unique<test::http_fixture>();
        geo = services::geocoding_class();
        geo.set_service_base(server->base_url());
        geo.timeout_ms = 10000;
        t = instant::make_tmpmeg();
        messages.clear();
        turnover_reads = 0;
        turnover_value = Decimal();
    }
    void cleanup() { server.reset(); }

    // Legs of 4.4, 7.6 and 30.2 km as a stop in town, a return trip and a
    // countryside stop, with cash on delivery, document return and another fee.
    void the_route_is_priced_by_distance_bands_and_types_data()
    {
        QTest::addColumn<bool>("sos");
        QTest::addColumn<std::vector<int>>("prices");
        QTest::addColumn<int>("net");
        QTest::addColumn<int>("gross");
        // Prices: 4 km is band 2, 1100; the return trip is 85% of band 4, 1700 * 0.85 = 1445; the
        // countryside is 30 km * 90 * 2 = 5400. With fees of 420 + 300 + 55 the net is 7945 + 775
        // = 8720, and 8720 * 1.27 = 11074.4 gives 11074.
        QTest::newRow("plain") << false << std::vector<int>{0, 1100, 1445, 5400} << 8720 << 11074;
        // Only the stop prices double, not the fees: 15890 + 775 = 16665, and 16665 * 1.27 =
        // 21164.55 rounds up to 21165.
        QTest::newRow("SOS doubles the stop prices") << true << std::vector<int>{0, 2200, 2890, 10800} << 16665 << 21165;
    }
    void the_route_is_priced_by_distance_bands_and_types()
    {
        QFETCH(bool, sos);
        QFETCH(std::vector<int>, prices);
        fill(*t, {{1, 0}, {2, 4.4}, {9, 12.0}, {4, 42.2}});
        arazas_inputs in = motor();
        in.sos = sos;
        in.pay_at_delivery = Decimal::from_int(60000);
        in.document_return = true;
        in.other_fee = Decimal::from_int(55);
        // Pricing twice gives the same: SOS doubles the fresh price, not the last one.
        for (int round = 0; round < 2; ++round) {
            const auto out = instant::arazas(in, *t, geo, turnover());
            QVERIFY(out.priced);
            // The legs are rounded to whole kilometres: 4.4 to 4, 7.6 to 8, 30.2 to 30. The first
            // stop has no leg and stays at 0.
            QCOMPARE(column(*t, "Tavolsag"), (std::vector<int>{0, 4, 8, 30}));
            QCOMPARE(column(*t, "Ar"), prices);
            QFETCH(int, net);
            QFETCH(int, gross);
            QCOMPARE(out.net, Decimal::from_int(net));
            QCOMPARE(out.gross, Decimal::from_int(gross));
            QCOMPARE(out.discount_label, QString());
        }
        QCOMPARE(turnover_reads, 0);  // a cash payer's turnover is never read
        QVERIFY(server->requests().empty());
        QVERIFY(warnings(messages).isEmpty());
    }

    // Each row is a two-stop route whose second stop comes in with the price 5000, so a price that
    // is kept can be told from one that is calculated.
    void one_leg_by_type_and_flags_data()
    {
        QTest::addColumn<double>("km");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("sos");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("price");
        QTest::addColumn<int>("band2");
        // This row and the next lie on both sides of a half kilometre: 1.49 rounds to 1 and costs
        // 900, 1.5 rounds to 2 and costs 1100.
        QTest::newRow("1.49 km is band 1") << 1.49 << 2 << false << false << 1 << 900 << 1100;
        QTest::newRow("1.5 km is band 2") << 1.5 << 2 << false << false << 2 << 1100 << 1100;
        QTest::newRow("7.49 km is band 3") << 7.49 << 2 << false << false << 7 << 1400 << 1100;
        QTest::newRow("11.5 km is band 5") << 11.5 << 2 << false << false << 12 << 2300 << 1100;
        QTest::newRow("a starting-point type later on takes the band") << 9.0 << 1 << false << false << 9 << 1700 << 1100;
        QTest::newRow("flat stop fee") << 20.0 << 3 << false << false << 20 << 700 << 1100;
        // Per-km prices count the way there and back: 10 * 140 * 2 = 2800.
        QTest::newRow("abroad per km both ways") << 10.0 << 5 << false << false << 10 << 2800 << 1100;
        QTest::newRow("errand") << 3.0 << 8 << true << false << 3 << 900 << 1100;
        // 1150 * 0.85 = 977.5, rounded up to 978. The usual 1100 would give an even 935 and show
        // nothing about rounding, hence the band2 column.
        QTest::newRow("return trip of 1 150: 978") << 3.0 << 9 << false << false << 3 << 978 << 1150;
        // The order of steps shows here: rounding first and doubling after gives 978 * 2 = 1956,
        // while doubling first would give 2300 * 0.85 = 1955.
        QTest::newRow("return trip with SOS") << 3.0 << 9 << true << false << 3 << 1956 << 1150;
        QTest::newRow("fixed: kept, not doubled, distance set") << 3.0 << 2 << true << true << 3 << 5000 << 1100;
        QTest::newRow("another type keeps its price undoubled") << 3.0 << 7 << true << false << 3 << 5000 << 1100;
        // 1234 * 90 * 2 = 222120; the distance has to survive with all four digits.
        QTest::newRow("a leg of 1 000 km or more is kept whole") << 1234.4 << 4 << false << false << 1234 << 222120 << 1100;
    }
    void one_leg_by_type_and_flags()
    {
        QFETCH(double, km);
        QFETCH(int, type);
        QFETCH(bool, sos);
        QFETCH(bool, fixed);
        QFETCH(int, distance);
        QFETCH(int, price);
        QFETCH(int, band2);
        fill(*t, {{1, 0, 1117, QStringLiteral("A"), false, "777"}, {type, km, 1117, QStringLiteral("B"), fixed, "5000"}});
        arazas_inputs in = motor();
        in.price_list[1] = Decimal::from_int(band2);
        in.sos = sos;
        const auto out = instant::arazas(in, *t, geo, turnover());
        QCOMPARE(column(*t, "Tavolsag"), (std::vector<int>{0, distance}));
        // the first stop's price is never overwritten nor summed
        QCOMPARE(column(*t, "Ar"), (std::vector<int>{777, price}));
        QCOMPARE(out.net, Decimal::from_int(price));
    }

    // Both types end the pricing at that stop with their own message. The second row also has the
    // fixed flag set, which does not get round the ban.
    void a_bicycle_stops_at_the_countryside_or_abroad_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("message");
        QTest::newRow("countryside") << 4 << false << QStringLiteral("Vidékre nem szállítunk biciklivel!");
        QTest::newRow("abroad, even when fixed") << 5 << true << QStringLiteral("Külföldre nem szállítunk biciklivel!");
    }
    void a_bicycle_stops_at_the_countryside_or_abroad()
    {
        QFETCH(int, type);
        QFETCH(bool, fixed);
        QFETCH(QString, message);
        // The refused stop is fourth and a normal one follows it, which shows that the stops
        // before keep their prices, the refused one keeps its 100 outside the net, and the one
        // after stays at 0.
        fill(*t, {{1, 0}, {2, 4.4}, {9, 12.0}, {type, 42.2, 1117, QStringLiteral("C"), fixed, "100"}, {2, 44.0}});
        arazas_inputs in = motor();
        in.bicycle = true;
        in.pay_at_delivery = Decimal::from_int(60000);
        in.document_return = true;
        in.other_fee = Decimal::from_int(55);
        const auto out = instant::arazas(in, *t, geo, turnover());
        QCOMPARE(warnings(messages), QStringList{message});
        QCOMPARE(column(*t, "Ar"), (std::vector<int>{0, 1100, 1445, 100, 0}));
        // 1100 + 1445 + 420 + 300 + 55
        QCOMPARE(out.net, Decimal::from_int(3320));
        // 3320 * 1.27 = 4216.4, rounded down.
        QCOMPARE(out.gross, Decimal::from_int(4216));
    }

    // The expected fee is 400 at 50 000 and 20 more for each further 10 000 begun: 50 001 already
    // costs 420. The row with 60 000.50 shows that a fraction is enough to begin the next step.
    // Zero and negative amounts cost nothing.
    void cash_on_delivery_fee_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("fee");
        QTest::newRow("none") << "0" << 0;
        QTest::newRow("50 000") << "50000" << 400;
        QTest::newRow("50 001") << "50001" << 420;
        QTest::newRow("60 000") << "60000" << 420;
        QTest::newRow("60 000.50") << "60000.50" << 440;
        QTest::newRow("60 001") << "60001" << 440;
        QTest::newRow("negative") << "-5" << 0;
    }
    void cash_on_delivery_fee()
    {
        QFETCH(QString, amount);
        QFETCH(int, fee);
        QCOMPARE(instant::pay_at_delivery_fee(*Decimal::parse(amount)), Decimal::from_int(fee));
    }

    // A one-stop route with "Egyéb díj:" 10 000 and the orderer's stored terms.
    void the_volume_discount_follows_turnover_and_terms_data()
    {
        QTest::addColumn<int>("payment_type");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("volume");
        QTest::addColumn<int>("turnover");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("gross");
        // The discount is taken off the gross: 10000 * 1.27 = 12700, less 6% is 11938.
        QTest::newRow("30 days at 250 000") << 2 << 3 << true << 250000 << "6%" << 11938;
        // "0%" and an empty label differ: the first means that the terms qualify but the rate is
        // zero, the second that no discount was considered. The gross is 12700 in both cases.
        QTest::newRow("60 days qualifies with 0%") << 2 << 5 << true << 250000 << "0%" << 12700;
        QTest::newRow("90 days does not qualify") << 2 << 6 << true << 250000 << "" << 12700;
        QTest::newRow("without the volume flag") << 2 << 3 << false << 900000 << "" << 12700;
        QTest::newRow("a cash payer never") << 1 << 1 << true << 900000 << "" << 12700;
        // The limits belong to the higher rate: exactly 500 000 already earns 15%, as exactly 100
        // 000 earns 4% two rows below, where 99 999 earns nothing.
        QTest::newRow("8 days at exactly 500 000") << 2 << 1 << true << 500000 << "15%" << 10795;
        QTest::newRow("15 days just below 100 000") << 2 << 2 << true << 99999 << "0%" << 12700;
        QTest::newRow("15 days at 100 000") << 2 << 2 << true << 100000 << "4%" << 12192;
        QTest::newRow("a negative turnover") << 2 << 1 << true << -300000 << "0%" << 12700;
    }
    void the_volume_discount_follows_turnover_and_terms()
    {
        QFETCH(int, payment_type);
        QFETCH(int, code);
        QFETCH(bool, volume);
        QFETCH(int, turnover);
        QFETCH(QString, label);
        QFETCH(int, gross);
        // A single stop has no leg and adds no price, so the net is the other fee alone.
        fill(*t, {{1, 0}});
        arazas_inputs in = motor();
        in.other_fee = Decimal::from_int(10000);
        in.payment_type = payment_type;
        in.payment_latency_days = code;
        in.volume_discount = volume;
        turnover_value = Decimal::from_int(turnover);
        // this-> is needed because the fetched int turnover hides the method of the same name.
        const auto out = instant::arazas(in, *t, geo, this->turnover());
        QCOMPARE(out.discount_label, label);
        // The numeric rate must agree with the label without its percent sign; an empty label goes
        // with 0.
        QCOMPARE(out.kedvezmeny, label.isEmpty() ? 0 : label.chopped(1).toInt());
        // The net stays undiscounted; only the gross carries the reduction.
        QCOMPARE(out.net, Decimal::from_int(10000));
        QCOMPARE(out.gross, Decimal::from_int(gross));
        // The turnover is read once when the terms qualify and not at all otherwise.
        QCOMPARE(turnover_reads, label.isEmpty() ? 0 : 1);
    }

    void the_bridge_flag_needs_two_parts_of_budapest_data()
    {
        QTest::addColumn<std::vector<int>>("codes");
        QTest::addColumn<bool>("bridge");
        QTest::newRow("Buda and Pest") << std::vector<int>{1117, 1065} << true;
        QTest::newRow("Buda and Csepel") << std::vector<int>{1039, 1210} << true;
        QTest::newRow("Pest and Csepel") << std::vector<int>{1065, 1210} << true;
        QTest::newRow("both Csepel") << std::vector<int>{1219, 1210} << false;
        QTest::newRow("both Buda") << std::vector<int>{1024, 1126} << false;
        // Postal codes from quite different ranges that still count as one part, so no bridge is
        // needed.
        QTest::newRow("Buda ends and edges") << std::vector<int>{1000, 1129, 1229} << false;
        QTest::newRow("2000 counts in no part") << std::vector<int>{1117, 2000} << false;
        QTest::newRow("a missing code is Pest") << std::vector<int>{1117, 0} << true;
    }
    void the_bridge_flag_needs_two_parts_of_budapest()
    {
        QFETCH(std::vector<int>, codes);
        QFETCH(bool, bridge);
        // The stops get coordinates 2 km apart, so the flag is judged by the postal codes alone
        // and no lookup is needed.
        std::vector<stop> stops;
        for (size_t i = 0; i < codes.size(); ++i)
            stops.push_back({i == 0 ? 1 : 2, 2.0 * static_cast<double>(i), codes[i]});
        fill(*t, stops);
        QCOMPARE(instant::arazas(motor(), *t, geo, turnover()).touches_bridge, bridge);
    }

    void a_fixed_price_changes_nothing()
    {
        // The second stop has an address but no coordinates, so it would cause a request if the
        // route were worked through; the empty request list shows that pricing ends before that.
        fill(*t, {{1, 0}, {2, -1, 1117, QStringLiteral("Kis utca 1")}});
        arazas_inputs in = motor();
        in.fixed_price = true;
        const auto out = instant::arazas(in, *t, geo, turnover());
        QVERIFY(!out.priced);
        QCOMPARE(warnings(messages), QStringList{QStringLiteral("A fuvar fix árra van állítva!")});
        QCOMPARE(column(*t, "Tavolsag"), (std::vector<int>{0, 0}));
        QVERIFY(server->requests().empty());
    }

    // Stops without coordinates or with an edited address are found on the map;
    // an unchanged route priced again asks nothing.
    void stops_are_geocoded_once()
    {
        server->serve_when(geocode_path, QStringLiteral("Kiraly"),
                           {200, "text/xml; charset=UTF-8", geocode_answer(north_of_base(4.4), base_lng, "Budapest, Király u. 8")});
        server->serve_when(geocode_path, QStringLiteral("Vaci"),
                           {200, "text/xml; charset=UTF-8", geocode_answer(north_of_base(12.0), base_lng, "Budapest, Váci út 1")});
        // The second stop lacks coordinates. The third has some, at 50 km, but is marked as edited
        // below, so the answer at 12 km must replace them: the leg becomes 7.6 km, not 45.6.
        fill(*t, {{1, 0}, {2, -1, 1065, QStringLiteral("Király utca 8")}, {9, 50.0, 1132, QStringLiteral("Váci út 1")}});
        // set writes to the current record, so the cursor has to be moved to the edited stop
        // first.
        t->go_to(t->visible_rows()[2]);
        t->set(QStringLiteral("modositva"), Value(true));

        const auto out = instant::arazas(motor(), *t, geo, turnover());
        const auto sent = server->requests();
        QCOMPARE(sent.size(), size_t(2));
        // The address is sent as postal code and street with the accents removed, which is also
        // why the answers above are keyed on "Kiraly" and "Vaci".
        QCOMPARE(sent[0].value(QStringLiteral("address")), QStringLiteral("1065 Kiraly utca 8"));
        QCOMPARE(sent[1].value(QStringLiteral("address")), QStringLiteral("1132 Vaci ut 1"));
        QCOMPARE(column(*t, "Tavolsag"), (std::vector<int>{0, 4, 8}));
        QCOMPARE(t->value(t->visible_rows()[1], t->column_index(QStringLiteral("formazottcim"))).to_text(),
                 QStringLiteral("Budapest, Király u. 8"));
        // A successful lookup clears the edited mark; left set, it would send the stop to the map
        // again in the second pricing.
        QVERIFY(!t->value(t->visible_rows()[2], t->column_index(QStringLiteral("modositva"))).to_bool());
        QCOMPARE(out.net, Decimal::from_int(1100 + 1445));

        server->clear_requests();
        const auto again = instant::arazas(motor(), *t, geo, turnover());
        QVERIFY(server->requests().empty());
        QCOMPARE(again.net, out.net);
    }

    void a_stop_the_map_cannot_find_ends_the_visit_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("zero results") << QByteArray("<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>") << 200;
        QTest::newRow("server error") << QByteArray() << 500;
    }
    void a_stop_the_map_cannot_find_ends_the_visit()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        server->serve(geocode_path, {status, "text/xml; charset=UTF-8", body});
        // The third stop cannot be found. The fourth has valid coordinates but is not reached, so
        // its distance stays 0.
        fill(*t, {{1, 0}, {2, 4.4}, {2, -1, 1065, QStringLiteral("Nincs ilyen utca 1")}, {2, 20.0}});
        arazas_inputs in = motor();
        in.other_fee = Decimal::from_int(55);
        const auto out = instant::arazas(in, *t, geo, turnover());
        QCOMPARE(warnings(messages), QStringList{geocoding_failed});
        QCOMPARE(column(*t, "Tavolsag"), (std::vector<int>{0, 4, 0, 0}));
        // What was priced before the failure still counts, and so does the fee: 1100 + 55.
        QCOMPARE(out.net, Decimal::from_int(1155));
    }

    void an_edited_stop_not_found_keeps_its_coordinates_silently()
    {
        server->serve(geocode_path, {200, "text/xml; charset=UTF-8",
                                     QByteArray("<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>")});
        // Unlike a stop without coordinates, this one has old ones to fall back on, so a failed
        // lookup neither warns nor ends the pricing.
        fill(*t, {{1, 0}, {2, 4.4}});
        t->go_to(t->visible_rows()[1]);
        t->set(QStringLiteral("modositva"), Value(true));
        const auto out = instant::arazas(motor(), *t, geo, turnover());
        QCOMPARE(server->requests().size(), size_t(1));
        QVERIFY(warnings(messages).isEmpty());
        QCOMPARE(out.net, Decimal::from_int(1100));
        // The mark stays set, so the address is still known as not looked up.
        QVERIFY(t->value(t->visible_rows()[1], t->column_index(QStringLiteral("modositva"))).to_bool());
    }

    void a_first_stop_without_place_ends_at_once()
    {
        // The street is empty and the postal code 1117 alone does not lead to a lookup.
        fill(*t, {{1, -1, 1117, QString()}, {2, 4.4}});
        arazas_inputs in = motor();
        in.other_fee = Decimal::from_int(55);
        in.document_return = true;
        const auto out = instant::arazas(in, *t, geo, turnover());
        QCOMPARE(warnings(messages), QStringList{geocoding_failed});
        QVERIFY(server->requests().empty());  // no address: nothing to look up
        // The fees are charged even when no leg could be priced: 300 for the document return + 55.
        QCOMPARE(out.net, Decimal::from_int(355));
        QCOMPARE(column(*t, "Ar"), (std::vector<int>{0, 0}));
    }
};

// A QCoreApplication is enough: the HTTP traffic needs an event loop, but no widget is created
// here.
QTEST_GUILESS_MAIN(test_arazas_q47)
#include "test_arazas_q47.moc"
