#include "adapters/table_def.h"

#include <QStringList>
#include <cstring>

namespace adapters {

QString table_def::select_source() const
{
    return QString::fromUtf8(select_from ? select_from : (source ? source : name));
}

QString table_def::select_list() const
{
    QStringList names;
    for (const auto &c : columns)
        names << QString::fromUtf8(c.name);
    return names.join(QStringLiteral(", "));
}

QString table_def::select_text() const
{
    return select_list() + QStringLiteral(" from ") + select_source();
}

core::Schema table_def::schema() const
{
    std::vector<core::column> cols;
    cols.reserve(columns.size());
    for (const auto &c : columns)
        cols.push_back({QString::fromUtf8(c.name), c.type});
    return core::Schema(std::move(cols));
}

int table_def::column_index(const char *column) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (strcasecmp(columns[i].name, column) == 0)
            return static_cast<int>(i);
    return -1;
}

bool table_def::is_key(const char *column) const
{
    for (const char *k : key)
        if (strcasecmp(k, column) == 0)
            return true;
    return false;
}

std::vector<int> table_def::key_columns() const
{
    std::vector<int> out;
    for (const char *k : key)
        out.push_back(column_index(k));
    return out;
}

std::vector<int> table_def::written_columns() const
{
    std::vector<int> out;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].written)
            out.push_back(static_cast<int>(i));
    return out;
}

} // namespace adapters
