#include "adapters/payment_tables.h"

namespace adapters {

const std::vector<const table_def *> &payment_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
