/*
 * Returns a shared, empty list of table definitions by reference.
 */
#include "adapters/shipment_tables.h"

namespace adapters {

const std::vector<const table_def *> &shipment_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
