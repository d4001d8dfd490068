#include "adapters/subcontractor_tables.h"

namespace adapters {

const std::vector<const table_def *> &subcontractor_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
