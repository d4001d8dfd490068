#include "adapters/instant_tables.h"

namespace adapters {

const std::vector<const table_def *> &instant_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
