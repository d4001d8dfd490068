#pragma once

#include "core/decimal.h"
#include "core/value.h"

#include <array>
#include <utility>

namespace services {

// The values and option flags of one shipment (or one group of shipments) that
// the server's fee and courier-cost procedures take. One shared record: each
// caller resets it before it fills it.
class delivery_options_class {
public:
    int shipment_type_id = 0;
    int service_id = 0;
    int pickup_postal_code = 0;
    int consignee_postal_code = 0;
    core::Value customer_id;                       // the paying customer; null until set
    int packs = 0;
    core::Decimal weight{0, 1};                    // kilograms, one decimal
    core::Decimal shipment_value{0, 2};
    core::Decimal pay_at_delivery_amount{0, 2};
    int courier_id = 0;

    // The option flags, 1 or 0, in the order the fee procedure takes them; the
    // courier-cost procedure takes the first 21. delivery_rshipment carries the
    // shipment's delivery_replacement_shipment.
    int delivery_pay_at_delivery = 0;
    int delivery_insurance_plus = 0;
    int delivery_rshipment = 0;
    int delivery_guaranteed = 0;
    int delivery_document_handling = 0;
    int delivery_insurance = 0;
    int delivery_confidential = 0;
    int delivery_notification = 0;
    int delivery_return = 0;
    int delivery_fragile = 0;
    int delivery_one_by_one = 0;
    int delivery_pickup_failed = 0;
    int delivery_fuel_surcharge = 0;
    int delivery_sms_notification = 0;
    int delivery_improper_packaging = 0;
    int delivery_pay_refused = 0;
    int delivery_distance_surcharge = 0;
    int delivery_email_notification = 0;
    int delivery_final_return = 0;
    int delivery_live_return = 0;
    int delivery_pickup_request = 0;
    int delivery_pallet_replacement = 0;
    int delivery_mall = 0;
    int delivery_truck1 = 0;
    int delivery_truck2 = 0;

    static constexpr int flag_count = 25;
    static constexpr int courier_cost_flag_count = 21;

    // Every property back to its default: customer_id null, the rest zero.
    void ResetValues() { *this = delivery_options_class(); }

    // The flags by name, in the procedures' order.
    std::array<std::pair<const char *, int>, flag_count> flags() const;
    // Sets a flag from a shipment's column value: 1 for true, 0 for false or null.
    static int flag_of(const core::Value &v) { return !v.is_null() && v.to_bool() ? 1 : 0; }
};

// The program's one fee parameter record.
delivery_options_class &odeliveryoptions();

} // namespace services
