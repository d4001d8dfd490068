/*
 * Declares a schema group of one table, the claims on parcels, with an index on token so that the
 * rows one run holds can be found without reading the whole table.
 */
#include "server/objects/dpd_exchange.h"

namespace server {

// The id is not generated here: the writer supplies it, and as the key it admits one claim per
// parcel.
const adapters::table_def dpd_parcel_claim = {
    .name = "dpd_parcel_claim",
    .key = {"id"},
    .match = adapters::match_rule::key_only,
    .build = adapters::variant::inline_,
    .columns = {
        {"id", adapters::type::I},
        {"token", adapters::type::V(40)},
        {"claimed_by", adapters::type::I},
        {"claimed_at", adapters::type::T},
    },
};

schema_group dpd_exchange_group()
{
    return {
        "dpd_exchange",
        []() -> const std::vector<const adapters::table_def *> & {
            static const std::vector<const adapters::table_def *> tables = {&dpd_parcel_claim};
            return tables;
        },
        []() -> const std::vector<server_object> & {
            static const std::vector<server_object> objects = {
                {server_object::kind::index, "dpd_parcel_claim_token",
                 {.both = "CREATE INDEX IF NOT EXISTS dpd_parcel_claim_token ON dpd_parcel_claim (token)"}},
            };
            return objects;
        },
    };
}

} // namespace server
