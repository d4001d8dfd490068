#include "adapters/table_def.h"

#include <QHash>
#include <QStringList>
#include <cstring>

namespace adapters {

namespace {

// What every load of a definition derives again; the definitions are program
// constants, so each is derived once. The entry is checked against the
// definition it was made from, so that a definition made later at the same
// address (a test's own) is derived afresh.
struct derived {
    const char *name = nullptr;
    const column_def *columns = nullptr;
    size_t count = 0;
    QString select_text;
    core::Schema schema;
};

const derived &derived_of(const table_def &t)
{
    static QHash<const table_def *, derived> cache;
    derived &d = cache[&t];
    if (d.name != t.name || d.columns != t.columns.data() || d.count != t.columns.size()) {
        QStringList names;
        std::vector<core::column> cols;
        cols.reserve(t.columns.size());
        for (const auto &c : t.columns) {
            names << QString::fromUtf8(c.name);
            cols.push_back({QString::fromUtf8(c.name), c.type});
        }
        d.name = t.name;
        d.columns = t.columns.data();
        d.count = t.columns.size();
        d.select_text = names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + t.select_source();
        d.schema = core::Schema(std::move(cols));
    }
    return d;
}

} // namespace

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
    return derived_of(*this).select_text;
}

core::Schema table_def::schema() const
{
    return derived_of(*this).schema;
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
