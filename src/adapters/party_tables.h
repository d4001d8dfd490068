#pragma once

#include "adapters/table_def.h"

#include <span>

namespace adapters {

extern const table_def customer;
extern const table_def consignee;
extern const table_def shipper;
extern const table_def third_party;
extern const table_def courier;
extern const table_def online_user;
extern const table_def customer_charge_code;
extern const table_def customer_contact;

const std::vector<const table_def *> &party_tables();

// The columns of customer in their order, for the customers view.
std::span<const column_def> customer_columns();

} // namespace adapters
