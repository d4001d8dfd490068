#include "adapters/town_tables.h"

namespace adapters {

const std::vector<const table_def *> &town_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
