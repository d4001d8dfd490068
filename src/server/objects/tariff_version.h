#pragma once

#include "server/schema.h"

namespace server {

// One row that every change of a customer tariff table moves on (a trigger per
// table): the fee rules keep the tariff rows they read per connection and read
// them again once the number has moved. On PostgreSQL the same changes, and a
// change of a customer's tariff set, signal the channel of fee_tariff_channel.
schema_group tariff_version_group();

constexpr const char *fee_tariff_channel = "pakro_tariffs";

// The tariff tables whose rows the freight fee reads.
const std::vector<const char *> &fee_tariff_tables();

} // namespace server
