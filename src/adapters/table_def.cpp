/*
 * Derives from a table definition what loads and write-backs need: the select text, the cursor
 * schema, the key and written positions, and the width of a text column. Select text and schema
 * come from one cache, keyed by the definition's address and guarded by a mutex, while the index
 * functions scan the definition at each call. Positions follow the definition's column list
 * throughout, so the select list, the schema and the index functions agree on them.
 */
#include "adapters/table_def.h"

#include <QStringList>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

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

namespace {

// The select text and the schema of a definition, made once: every open of an
// adapter asks for both, and a wide table's make up half of a one-row load.
// An entry holds while the definition at that address has the same names and
// types (a test's copy may be changed or its address reused).
struct derived {
    const char *name = nullptr;
    const char *source = nullptr;
    const char *select_from = nullptr;
    std::vector<std::pair<const char *, field_type>> shape;
    QString select_text;
    core::Schema schema;

    // Compares the name pointers, not their letters, so an equal text at another address merely
    // causes a rebuild. A new entry has a null name and so matches no named definition.
    bool describes(const table_def &d) const
    {
        if (name != d.name || source != d.source || select_from != d.select_from || shape.size() != d.columns.size())
            return false;
        for (size_t i = 0; i < shape.size(); ++i)
            if (shape[i].first != d.columns[i].name || !(shape[i].second == d.columns[i].type))
                return false;
        return true;
    }
};

std::mutex derived_mutex;
std::unordered_map<const table_def *, derived> derived_of;

// Rebuilds a stale entry and runs `take` under the lock; the result is returned by value, so
// nothing refers to the entry afterwards. `take` must not ask for a select text or schema itself,
// as the mutex is not recursive.
template <typename F>
auto with_derived(const table_def &d, F &&take)
{
    const std::lock_guard<std::mutex> lock(derived_mutex);
    derived &e = derived_of[&d];
    if (!e.describes(d)) {
        e.name = d.name;
        e.source = d.source;
        e.select_from = d.select_from;
        e.shape.clear();
        std::vector<core::column> cols;
        cols.reserve(d.columns.size());
        for (const auto &c : d.columns) {
            e.shape.emplace_back(c.name, c.type);
            cols.push_back({QString::fromUtf8(c.name), c.type});
        }
        e.schema = core::Schema(std::move(cols));
        // For varos this gives "helyseg_id, irsz, megnevezes, megye from varos".
        e.select_text = d.select_list() + QStringLiteral(" from ") + d.select_source();
    }
    return take(e);
}

} // namespace

QString table_def::select_text() const
{
    return with_derived(*this, [](const derived &e) { return e.select_text; });
}

core::Schema table_def::schema() const
{
    return with_derived(*this, [](const derived &e) { return e.schema; });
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

// Keeps the order of `key`; a key name that matches no column leaves -1 in its place.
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

std::optional<int> text_width(const QString &table, const QString &column)
{
    const table_def *t = find_table(table);
    // A short name takes precedence over a source table's name; where several definitions share
    // the source table, the last in the list wins.
    if (!t)
        for (const table_def *d : all_tables())
            if (d->server_table && d->table().compare(table, Qt::CaseInsensitive) == 0)
                t = d;
    if (!t)
        return std::nullopt;
    const int i = t->column_index(column.toUtf8().constData());
    if (i < 0)
        return std::nullopt;
    const core::field_type &ft = t->columns[static_cast<size_t>(i)].type;
    // The city of dpd_parcel, V(100), gives 100; its postal_code, of type I, gives nullopt.
    if (ft.kind != core::field_kind::V && ft.kind != core::field_kind::C)
        return std::nullopt;
    return ft.length;
}

} // namespace adapters
