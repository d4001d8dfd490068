/*
 * Looks up result columns from left to right, so the first of two equal names wins, and reads
 * single values.
 */
#include "db/result.h"

namespace db {

int result_set::column_index(const QString &name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

Value result_set::scalar() const
{
    if (rows.empty() || rows.front().empty())
        return {};
    return rows.front().front();
}

} // namespace db
