#include "adapters/party_tables.h"

namespace adapters {

// A customer's consignees; the shipper and third-party books have the same columns
// without the coordinates.
const table_def consignee = {
    .name = "consignee",
    .key = {"consignee_id"},
    .identity = true,
    .match = match_rule::key_only,
    .build = variant::lists_first,
    .columns = {
        {"consignee_id", type::I, false},
        {"name", type::V(100)},
        {"city", type::V(50)},
        {"contact", type::V(50)},
        {"email", type::C(50)},
        {"fax", type::V(50)},
        {"mobile_phone", type::V(50)},
        {"phone", type::V(50)},
        {"postal_code", type::I},
        {"street", type::V(100)},
        {"active", type::L},
        {"customer_id", type::I},
        {"last_activity_date", type::T},
        {"online", type::L},
        {"insert_date", type::T},
        {"code", type::V(10)},
        {"ltd", type::N(10, 8)},
        {"lng", type::N(10, 8)},
    },
};

const std::vector<const table_def *> &party_tables()
{
    static const std::vector<const table_def *> tables = {&consignee};
    return tables;
}

} // namespace adapters
