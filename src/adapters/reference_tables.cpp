#include "adapters/reference_tables.h"

namespace adapters {

const std::vector<const table_def *> &reference_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
