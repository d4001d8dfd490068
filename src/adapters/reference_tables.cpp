/*
 * Defines four small tables, all keyed by a server-assigned id and saved under key_and_changed,
 * and gathers them in one list. Only division names a separate source to read from; its writes
 * still go to the table itself.
 */
#include "adapters/reference_tables.h"

namespace adapters {

// Read through the view, which returns the divisions in id order: the invoice
// register numbers its option buttons by position.
const table_def division = {
    .name = "division",
    .select_from = "divisions",
    .key = {"division_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"division_id", type::I, false},
        {"name", type::V(50)},
    },
};

// The two descriptions are checked separately: an edit of description does not conflict with
// another workstation's change to description_en, and both survive.
const table_def service = {
    .name = "service",
    .key = {"service_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"service_id", type::I, false},
        {"description", type::V(30)},
        {"description_en", type::V(30)},
    },
};

const table_def shipment_type = {
    .name = "shipment_type",
    .key = {"shipment_type_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"shipment_type_id", type::I, false},
        {"description", type::V(20)},
        {"description_en", type::V(20)},
    },
};

// Null columns are left out of an insert, so a new row with only build filled sends build alone
// and gets its id back.
const table_def versions = {
    .name = "versions",
    .key = {"id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::builder,
    .columns = {
        {"id", type::I, false},
        {"build", type::V(20)},
        {"actual_date", type::T},
        {"description", type::M},
        {"critical", type::L},
    },
};

const std::vector<const table_def *> &reference_tables()
{
    static const std::vector<const table_def *> tables = {&division, &service, &shipment_type, &versions};
    return tables;
}

} // namespace adapters
