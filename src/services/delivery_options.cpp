/*
 * Pairs each option flag of the shared fee record with its name, and holds the program's single
 * instance of that record. Callers fill the instance, then read the flags back as an ordered list.
 */
#include "services/delivery_options.h"

namespace services {

std::array<std::pair<const char *, int>, delivery_options_class::flag_count> delivery_options_class::flags() const
{
    // Position matters: the first 21 entries, up to delivery_pickup_request, are the courier-cost
    // procedure's share, so a new flag must not go in among them. A forgotten entry still compiles
    // and leaves a null name at the end.
    return {{
        {"delivery_pay_at_delivery", delivery_pay_at_delivery},
        {"delivery_insurance_plus", delivery_insurance_plus},
        {"delivery_rshipment", delivery_rshipment},
        {"delivery_guaranteed", delivery_guaranteed},
        {"delivery_document_handling", delivery_document_handling},
        {"delivery_insurance", delivery_insurance},
        {"delivery_confidential", delivery_confidential},
        {"delivery_notification", delivery_notification},
        {"delivery_return", delivery_return},
        {"delivery_fragile", delivery_fragile},
        {"delivery_one_by_one", delivery_one_by_one},
        {"delivery_pickup_failed", delivery_pickup_failed},
        {"delivery_fuel_surcharge", delivery_fuel_surcharge},
        {"delivery_sms_notification", delivery_sms_notification},
        {"delivery_improper_packaging", delivery_improper_packaging},
        {"delivery_pay_refused", delivery_pay_refused},
        {"delivery_distance_surcharge", delivery_distance_surcharge},
        {"delivery_email_notification", delivery_email_notification},
        {"delivery_final_return", delivery_final_return},
        {"delivery_live_return", delivery_live_return},
        {"delivery_pickup_request", delivery_pickup_request},
        {"delivery_pallet_replacement", delivery_pallet_replacement},
        {"delivery_mall", delivery_mall},
        {"delivery_truck1", delivery_truck1},
        {"delivery_truck2", delivery_truck2},
    }};
}

delivery_options_class &odeliveryoptions()
{
    // Built on the first call and kept until exit, so values stay from one caller to the next
    // until ResetValues.
    static delivery_options_class record;
    return record;
}

} // namespace services
