#include "adapters/package_tables.h"

namespace adapters {

const std::vector<const table_def *> &package_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
