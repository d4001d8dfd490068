/*
 * Defines the town, distance and DPD tables as constants, from which select lists, schemas and
 * write-backs are derived. Each definition names its key, says whether the server assigns it, and
 * lists its columns in the order that the select list and the cursor follow. All of them find a
 * row by its key alone, so an unforced save does not notice that another workstation changed the
 * row in between, unless the caller uses save_compared(). town_tables() hands them out as one
 * list.
 */
#include "adapters/town_tables.h"

namespace adapters {

// The towns are server data; the program never adds one, so the key is no identity.
const table_def varos = {
    .name = "varos",
    .key = {"helyseg_id"},
    .identity = false,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"helyseg_id", type::I, false},
        {"irsz", type::I},
        {"megnevezes", type::V(30)},
        {"megye", type::V(30)},
    },
};

// One row per ordered pair of towns, found by both.
const table_def tavolsag = {
    .name = "tavolsag",
    .key = {"honnan", "hova"},
    .identity = false,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"honnan", type::I, false},
        {"hova", type::I},
        {"km", type::I},
    },
};

// pickup_date and shipment_date are yyyy.mm.dd texts as DPD's service takes them.
const table_def dpd_parcel = {
    .name = "dpd_parcel",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"id", type::I, false},
        {"parcel_type", type::V(20)},
        {"parcel_weight", type::N(12, 1)},
        {"cod_value", type::N(12, 2)},
        {"cod_reference", type::V(50)},
        {"parcel_reference", type::V(20)},
        {"address_reference", type::I},
        {"address_name1", type::V(100)},
        {"address_name2", type::V(100)},
        {"address1", type::V(100)},
        {"address2", type::V(100)},
        {"country_code", type::V(3)},
        {"postal_code", type::I},
        {"city", type::V(100)},
        {"phone_number", type::V(100)},
        {"fax_number", type::V(100)},
        {"email", type::V(100)},
        {"remark", type::V(254)},
        {"idm_sms_number", type::V(100)},
        {"id_check_name", type::V(100)},
        {"id_check_id_number", type::V(5)},
        {"number_of_parcels", type::I},
        {"predict", type::L},
        {"delta_service", type::V(1)},
        {"who_prints", type::V(1)},
        {"ki_a_felado_a_cimken", type::V(1)},
        {"cod_amount_splitting_type", type::V(10)},
        {"aznapi_felvetel", type::V(1)},
        {"pickup_date", type::V(10)},
        {"collect_name", type::V(100)},
        {"collect_street", type::V(100)},
        {"collect_city", type::V(50)},
        {"collect_postal_code", type::I},
        {"collect_country", type::V(3)},
        {"collect_phone", type::V(100)},
        {"collect_email", type::V(50)},
        {"collect_contact", type::V(30)},
        {"collect_remark", type::V(100)},
        {"cop_value", type::N(12, 2)},
        {"upload_date", type::T},
        {"shipment_date", type::V(10)},
        {"courier_id", type::I},
        {"courier_name", type::V(10)},
        {"pickup_id", type::I},
        {"pl_number", type::V(20)},
        {"communication_result", type::V(254)},
        {"inserted_by", type::I},
        {"uploaded_by", type::I},
        {"exported_to_csv_by", type::I},
        {"communication_result2", type::V(254)},
    },
};

// Several columns share their names with dpd_parcel but are narrower here: collect_city takes 25
// characters against 50, collect_name 35 against 100, collect_email 40 against 50. A 40-character
// city that fits a parcel row is thus too long for this table, so check a value against the width
// of the table it goes to.
const table_def dpd_collect = {
    .name = "dpd_collect",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::inline_,
    .columns = {
        {"id", type::I, false},
        {"collect_name", type::V(35)},
        {"collect_name2", type::V(35)},
        {"collect_name3", type::V(35)},
        {"collect_name4", type::V(35)},
        {"collect_postal_code", type::I},
        {"collect_country", type::V(3)},
        {"collect_city", type::V(25)},
        {"collect_street", type::V(35)},
        {"collect_phone", type::V(30)},
        {"collect_email", type::V(40)},
        {"info_row_1", type::V(30)},
        {"info_row_2", type::V(30)},
        {"consignee_name", type::V(35)},
        {"consignee_postal_code", type::I},
        {"consignee_city", type::V(25)},
        {"consignee_street", type::V(35)},
        {"upload_date", type::T},
        {"pickup_id", type::I},
    },
};

// The list holds addresses, not copies, so each entry is the same object that the header declares,
// and code that compares or caches definitions by address sees one identity.
const std::vector<const table_def *> &town_tables()
{
    // Made on the first call and kept until the program ends; a definition left out here stays
    // usable by its own name but is missing from this list.
    static const std::vector<const table_def *> tables = {&varos, &tavolsag, &dpd_parcel, &dpd_collect};
    return tables;
}

} // namespace adapters
