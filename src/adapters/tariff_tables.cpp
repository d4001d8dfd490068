#include "adapters/tariff_tables.h"

namespace adapters {

const std::vector<const table_def *> &tariff_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
