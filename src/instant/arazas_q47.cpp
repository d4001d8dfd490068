/*
 * Prices the stops of an order one by one and adds up its totals. One pass over the visible rows
 * of tmpMeg looks up coordinates where needed, measures the distance from the row before, writes
 * distance and price into the row and adds the row's price to a running sum. Fees, the volume
 * discount and the AFAx multiplier come in after the loop. The address lookup and the distance
 * calculation share one geocoding object, so its fields are set again before each use. A warning
 * inside the loop ends it, and the totals then cover the rows summed so far.
 */
#include "instant/arazas_q47.h"

#include "instant/megrendelesek_q47_stops.h"
#include "platform/messages.h"
#include "services/afa.h"
#include "services/ogeocode.h"
#include "services/utils.h"

namespace instant {

using core::Decimal;
using core::Value;
using icon = platform::messages::icon;

namespace {

Decimal whole(const Decimal &d)
{
    return d.rounded(0);
}

void warn(const QString &text)
{
    platform::current_messages().box(icon::warning, QString(), text);
}

// The band price of a distance: entries 1 to 5 of the price list.
Decimal band_price(const std::array<Decimal, 9> &prices, std::int64_t km)
{
    // The limits are inclusive and km is whole, so 4 takes prices[1], 5 takes prices[2], and
    // everything above 11 takes prices[4].
    if (km <= 1)
        return prices[0];
    if (km <= 4)
        return prices[1];
    if (km <= 7)
        return prices[2];
    if (km <= 11)
        return prices[3];
    return prices[4];
}

// A coordinate of 0 counts as absent, just like NULL; NULL is tested before the conversion.
bool is_zero(const Value &v)
{
    return v.is_null() || v.to_decimal().is_zero();
}

} // namespace

Decimal pay_at_delivery_fee(const Decimal &amount)
{
    if (amount <= Decimal::from_int(0))
        return {};
    Decimal fee = Decimal::from_int(400);
    const Decimal above = amount - Decimal::from_int(50000);
    if (above > Decimal::from_int(0)) {
        // started ten-thousands: the quotient rounded up
        const Decimal steps = above.divided(Decimal::from_int(10000), 6);
        // Rounding may go down, so a remainder is caught by comparing n with the unrounded
        // quotient: for 52 000 steps is 0.2, n becomes 1 and the fee is 420.
        std::int64_t n = steps.rounded(0).to_int64();
        if (Decimal::from_int(n) < steps)
            ++n;
        fee += Decimal::from_int(20 * n);
    }
    return fee;
}

int volume_discount_percent(const Decimal &turnover, int code)
{
    static const int table[3][5] = {{5, 4, 3, 1, 0}, {10, 8, 6, 3, 0}, {15, 12, 9, 5, 0}};
    // This check also keeps the index code - 1 inside the five columns of the table.
    if (code < 1 || code > 5 || turnover < Decimal::from_int(100000))
        return 0;
    // The lower limit belongs to the higher band: 250 000 is already band 1. A turnover of 300 000
    // with code 2 reads table[1][1], which is 8.
    const int band = turnover < Decimal::from_int(250000) ? 0 : turnover < Decimal::from_int(500000) ? 1 : 2;
    return table[band][code - 1];
}

arazas_outputs arazas(const arazas_inputs &in, core::Cursor &tmpMeg, services::geocoding_class &geo,
                      const std::function<Decimal()> &turnover)
{
    arazas_outputs out;
    if (in.fixed_price) {
        warn(QStringLiteral("A fuvar fix árra van állítva!"));
        return out;
    }
    out.priced = true;
    Decimal sum;
    bool seen[4] = {false, false, false, false};

    // The order must be set before the rows are collected, because each distance is measured from
    // the row that precedes it in the list.
    tmpMeg.set_order(QStringLiteral("poz"));
    const std::vector<int> rows = tmpMeg.visible_rows();
    bool first = true;
    Value prev_lat, prev_lng;
    for (int recno : rows) {
        tmpMeg.go_to(recno);
        const int irsz = static_cast<int>(tmpMeg.get(QStringLiteral("Irsz")).to_int());
        seen[static_cast<int>(part_of_budapest(irsz))] = true;

        const QString utca = tmpMeg.get(QStringLiteral("Utca")).to_text();
        const bool changed = tmpMeg.get(QStringLiteral("modositva")).to_bool();
        // A row is looked up when a coordinate is absent or its address was edited, but only if it
        // has a street text to search for.
        if ((is_zero(tmpMeg.get(QStringLiteral("ltd"))) || is_zero(tmpMeg.get(QStringLiteral("lng"))) || changed) &&
            !utca.isEmpty()) {
            const QString lookup = services::cutils::ToASCII((irsz != 0 ? QString::number(irsz) + u' ' : QString()) + utca);
            platform::current_messages().passing(lookup);
            geo.ResetValues();
            geo.cim = lookup;
            if (geo.Geocode()) {
                const auto lat = Decimal::parse(geo.lat.to_text());
                const auto lng = Decimal::parse(geo.lng.to_text());
                if (lat && lng) {
                    tmpMeg.set(QStringLiteral("ltd"), Value(lat->rounded(8)));
                    tmpMeg.set(QStringLiteral("lng"), Value(lng->rounded(8)));
                    tmpMeg.set(QStringLiteral("formazottcim"), Value(geo.formazott_cim.left(250)));
                    // The edit mark is cleared only once both coordinates are stored, so a failed
                    // lookup is tried again at the next pricing.
                    tmpMeg.set(QStringLiteral("modositva"), Value(false));
                    platform::current_messages().timed(
                        icon::information, QString(),
                        geo.formazott_cim + u'\n' + lat->rounded(8).to_string() + QStringLiteral(", ") +
                            lng->rounded(8).to_string(),
                        1);
                }
            }
        }
        const Value lat = tmpMeg.get(QStringLiteral("ltd"));
        const Value lng = tmpMeg.get(QStringLiteral("lng"));
        if (is_zero(lat) || is_zero(lng)) {
            warn(QStringLiteral("A geokódolás nem sikerült, távolság számítás nem lehetséges!\n"
                                "Ellenőrizd azokat a sorokat, ahol a távolság 0 maradt (kivéve az első sort)!"));
            break;
        }
        // The first stop is only the starting point: it gets no distance or price here, and its Ar
        // is not added to the sum.
        if (first) {
            first = false;
            prev_lat = lat;
            prev_lng = lng;
            continue;
        }

        // The lookup above may have left other values in geo, so both end points are filled in
        // anew for every pair.
        geo.lat = prev_lat;
        geo.lng = prev_lng;
        geo.lat2 = lat;
        geo.lng2 = lng;
        const std::int64_t km = Decimal::from_double(geo.GetDistanceByCoordinates(), 0).to_int64();
        tmpMeg.set(QStringLiteral("Tavolsag"), Value(km));
        prev_lat = lat;
        prev_lng = lng;

        const int type = static_cast<int>(tmpMeg.get(QStringLiteral("Allomas")).to_int());
        const bool fixed = tmpMeg.get(QStringLiteral("fixsorar")).to_bool();
        // The refusal comes after the distance is written but before the price, so the refused row
        // has a new Tavolsag and adds nothing to the sum.
        if (in.bicycle && type == 4) {
            warn(QStringLiteral("Vidékre nem szállítunk biciklivel!"));
            break;
        }
        if (in.bicycle && type == 5) {
            warn(QStringLiteral("Külföldre nem szállítunk biciklivel!"));
            break;
        }
        std::optional<Decimal> price;
        switch (type) {
        case 1:
        case 2: price = band_price(in.price_list, km); break;
        // Type 9 pays 85 per cent of the band price in whole units: 1001 gives 850.85, stored as
        // 851.
        case 9: price = whole(band_price(in.price_list, km) * Decimal(85, 2)); break;
        case 3: price = in.price_list[5]; break;
        // Types 4 and 5 charge twice the distance: 30 km at a unit price of 100 costs 6000.
        case 4: price = Decimal::from_int(km * 2) * in.price_list[6]; break;
        case 5: price = Decimal::from_int(km * 2) * in.price_list[7]; break;
        case 8: price = in.price_list[8]; break;
        default: break;  // no price of its own: kept, and not doubled again at every pricing
        }
        // A row marked fixsorar keeps its Ar, and the SOS doubling does not touch it either.
        if (price && !fixed) {
            Decimal p = *price;
            if (in.sos)
                p = p * Decimal::from_int(2);
            tmpMeg.set(QStringLiteral("Ar"), Value(p));
        }
        // Ar is read back from the row, so fixed prices and those of types without a price of
        // their own count in the total too.
        sum += tmpMeg.get(QStringLiteral("Ar")).to_decimal();
    }

    sum += pay_at_delivery_fee(in.pay_at_delivery);
    if (in.document_return)
        sum += Decimal::from_int(300);

    const bool qualifies = in.payment_type == 2 && in.payment_latency_days >= 1 && in.payment_latency_days <= 5 &&
                           in.volume_discount;
    if (qualifies) {
        // The turnover is fetched only here. Without a callback an empty Decimal stands in, which
        // falls below 100 000 and gives 0 per cent and the label "0%".
        out.kedvezmeny = volume_discount_percent(turnover ? turnover() : Decimal(), in.payment_latency_days);
        out.discount_label = QString::number(out.kedvezmeny) + u'%';
    }
    out.net = whole(in.other_fee + sum);
    const Decimal multiplier = services::oafa().AFAx(3, 1).to_decimal();
    // A discount of 8 per cent gives the factor 0.92. It lowers only the gross; net stays the
    // amount before discount.
    const Decimal factor = Decimal::from_int(100 - out.kedvezmeny).divided(Decimal::from_int(100), 2);
    out.gross = whole(out.net * multiplier * factor);
    int parts = 0;
    // Index 0 is left out, so only the three other values of part_of_budapest count, and two
    // different ones among the visited rows set the flag.
    for (int p = 1; p < 4; ++p)
        parts += seen[p] ? 1 : 0;
    out.touches_bridge = parts >= 2;
    return out;
}

} // namespace instant
