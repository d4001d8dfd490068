#include "adapters/list_tables.h"

namespace adapters {

const std::vector<const table_def *> &list_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
