#include "adapters/invoice_tables.h"

namespace adapters {

const std::vector<const table_def *> &invoice_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
