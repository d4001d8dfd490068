#include "adapters/party_tables.h"
#include "adapters/table_def.h"

namespace adapters {

const std::vector<const table_def *> &all_tables()
{
    static const std::vector<const table_def *> tables = [] {
        std::vector<const table_def *> all;
        for (auto *group : {&party_tables()})
            all.insert(all.end(), group->begin(), group->end());
        return all;
    }();
    return tables;
}

const table_def *find_table(const QString &name)
{
    for (const table_def *t : all_tables())
        if (name.compare(QString::fromUtf8(t->name), Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

} // namespace adapters
