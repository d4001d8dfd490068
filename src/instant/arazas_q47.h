#pragma once

#include "core/cursor.h"
#include "core/decimal.h"

#include <QString>
#include <array>
#include <functional>

namespace services {
class geocoding_class;
}

namespace instant {

// What "Árazás" reads besides the stops.
struct arazas_inputs {
    // area1_price ... area5_price, stop_price, domestic, international,
    // handling of the selected vehicle type; a missing price counts 0.
    std::array<core::Decimal, 9> price_list{};
    bool bicycle = false;          // vehicle type 1
    bool fixed_price = false;      // "Fix ár"
    bool sos = false;              // "SOS fuvar"
    bool document_return = false;  // "Okmány visszaforgatás"
    core::Decimal pay_at_delivery; // "Utánvét:"
    core::Decimal other_fee;       // "Egyéb díj:"
    // The orderer's stored terms.
    int payment_type = 1;
    int payment_latency_days = 1;
    bool volume_discount = false;
};

struct arazas_outputs {
    bool priced = false;          // false when "Fix ár" stopped it
    core::Decimal net;            // "Kedvezmény nélküli"
    core::Decimal gross;          // "Végösszeg:"
    int kedvezmeny = 0;
    QString discount_label;       // "6%", or empty when the order does not qualify
    bool touches_bridge = false;  // tick "Hidat érint" (pricing never clears it)
};

// The cash-on-delivery fee of an amount: 400 up to 50 000, then 20 for every
// started 10 000 above it; nothing for 0 or less.
core::Decimal pay_at_delivery_fee(const core::Decimal &amount);

// The volume discount in per cent of a month's turnover and a payment term code 1 to 5.
int volume_discount_percent(const core::Decimal &turnover, int payment_latency_days);

// Prices the stops of tmpMeg (make_tmpmeg) in position order: finds on the map
// the stops without coordinates or with an edited address, writes distances and
// prices, and gives the totals. `turnover` is read once, only for an order that
// qualifies for the volume discount. Warnings go through platform::messages.
arazas_outputs arazas(const arazas_inputs &in, core::Cursor &tmpMeg, services::geocoding_class &geo,
                      const std::function<core::Decimal()> &turnover);

} // namespace instant
