#include "adapters/claim_tables.h"

namespace adapters {

const std::vector<const table_def *> &claim_tables()
{
    static const std::vector<const table_def *> tables = {};
    return tables;
}

} // namespace adapters
