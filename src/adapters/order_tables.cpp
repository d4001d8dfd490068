#include "adapters/order_tables.h"

namespace adapters {

const std::vector<const table_def *> &order_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
