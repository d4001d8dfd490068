/*
 * Describes the claim tables as data: for each its key, how a changed row is matched, and its
 * columns with their types. A false after the type marks a column the client does not send, here
 * the server-assigned key and insert_date. claim_tables hands the definitions to the catalogue as
 * pointers. The fields of a definition must stand in the order table_def declares them, as C++
 * demands of designated initialisers.
 */
#include "adapters/claim_tables.h"

namespace adapters {

// insert_date is the database's stamp of the moment a row arrives; the client
// never sends it.
const table_def claim = {
    .name = "claim",
    .key = {"claim_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::claims,
    .columns = {
        {"claim_id", type::I, false},
        {"online", type::L},
        {"customer_id", type::I},
        {"claim_code_id", type::I},
        {"insert_date", type::T, false},
        {"created_by", type::I},
        {"assigned_to", type::I},
        {"closed_by", type::I},
        {"approved_by", type::I},
        {"contact_name", type::V(50)},
        {"contact_phone", type::V(50)},
        {"contact_email", type::V(50)},
        {"problem_statement", type::M},
        {"assigned", type::T},
        {"closed", type::T},
        {"approved", type::T},
    },
};

// claim_id ties a detail row to its claim and is sent by the client, so the claim needs its
// server-assigned key before its details can carry it.
const table_def claim_detail = {
    .name = "claim_detail",
    .key = {"claim_detail_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::claims,
    .columns = {
        {"claim_detail_id", type::I, false},
        {"claim_id", type::I},
        {"claim_type_id", type::I},
        {"insert_date", type::T, false},
        {"created_by", type::I},
        {"description", type::M},
        {"pickup_id", type::I},
        {"invoice_header_id", type::I},
        {"phone_call_id", type::I},
        {"webshop_order_id", type::I},
        {"courier_id", type::I},
        {"tracking_number", type::V(20)},
        {"scanned_document", type::V(254)},
    },
};

// description holds at most 254 characters, while the one in claim_detail is of type M, so check
// the length before carrying text over.
const table_def claim_history = {
    .name = "claim_history",
    .key = {"claim_history_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::claims,
    .columns = {
        {"claim_history_id", type::I, false},
        {"claim_id", type::I},
        {"claim_detail_id", type::I},
        {"insert_date", type::T, false},
        {"created_by", type::I},
        {"description", type::V(254)},
    },
};

// claim refers to a row here through claim_code_id, not through the two-character claim_code.
const table_def claim_code = {
    .name = "claim_code",
    .key = {"claim_code_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::claims,
    .columns = {
        {"claim_code_id", type::I, false},
        {"claim_code", type::V(2)},
        {"description", type::V(50)},
    },
};

const table_def claim_type = {
    .name = "claim_type",
    .key = {"claim_type_id"},
    .identity = true,
    .match = match_rule::key_and_changed,
    .build = variant::claims,
    .columns = {
        {"claim_type_id", type::I, false},
        {"description", type::V(50)},
    },
};

// A definition left out of this list is unknown to find_table, even if the header declares it.
const std::vector<const table_def *> &claim_tables()
{
    static const std::vector<const table_def *> tables = {&claim, &claim_detail, &claim_history, &claim_code, &claim_type};
    return tables;
}

} // namespace adapters
