/*
 * Keeps two process-wide tables, one of server procedures and one of scalar SQL functions, which
 * are filled by registration and read by name. A procedure lookup first tries a cache keyed by the
 * caller's own spelling, then the folded name in the main table. The cache points into that table,
 * so both are used under one lock and each procedure registration empties the cache. SQL functions
 * carry a generation number instead, by which connections see that they must install them again.
 */
#include "db/procedures.h"

#include <QHash>
#include <algorithm>
#include <mutex>

namespace db {
namespace {

// A function-local static is built at first use, so a registration made from another file's static
// initializer already finds the table.
QHash<QString, registered_procedure> &registry()
{
    static QHash<QString, registered_procedure> r;
    return r;
}

// The names as callers spell them ("dbo.arrival_scan3"), so that a call needs no
// folding of its name. Worker threads call procedures too, so the cache is locked.
QHash<QString, const registered_procedure *> &spelled()
{
    // The values are addresses inside registry(). An insert there may move its entries, so no
    // address may stay here after one.
    static QHash<QString, const registered_procedure *> r;
    return r;
}

std::mutex &spelled_lock()
{
    static std::mutex m;
    return m;
}

// The one key form for procedures and functions alike: " dbo.Arrival_Scan3 " becomes
// "arrival_scan3".
QString plain_name(const QString &name)
{
    QString n = name.trimmed().toLower();
    if (n.startsWith(u"dbo."))
        n = n.mid(4);
    return n;
}

std::vector<sql_function> &function_registry()
{
    static std::vector<sql_function> r;
    return r;
}

int &function_generation()
{
    static int g = 0;
    return g;
}

} // namespace

// Name and argument count together form the key, so one name may stand for a one-argument and a
// two-argument function side by side. The generation grows on a replacement too, otherwise open
// connections would go on calling the old function.
void register_sql_function(const QString &name, int arguments, sql_function_fn fn)
{
    const QString n = plain_name(name);
    auto &r = function_registry();
    auto it = std::find_if(r.begin(), r.end(), [&](const sql_function &f) { return f.name == n && f.arguments == arguments; });
    if (it != r.end())
        it->fn = std::move(fn);
    else
        r.push_back({n, arguments, std::move(fn)});
    ++function_generation();
}

const std::vector<sql_function> &sql_functions()
{
    return function_registry();
}

int sql_functions_generation()
{
    return function_generation();
}

void register_procedure(const QString &name, procedure_fn fn, procedure_access access)
{
    std::lock_guard guard(spelled_lock());
    registry().insert(plain_name(name), {std::move(fn), access, procedure_transaction::caller});
    spelled().clear();
}

void register_procedure(const QString &name, procedure_fn fn, procedure_transaction t)
{
    std::lock_guard guard(spelled_lock());
    registry().insert(plain_name(name), {std::move(fn), procedure_access::writes, t});
    spelled().clear();
}

// Returns null for an unknown name and caches nothing for it. The pointer leads into registry(),
// so it holds only until the next registration.
const registered_procedure *find_registered(const QString &name)
{
    std::lock_guard guard(spelled_lock());
    if (auto it = spelled().constFind(name); it != spelled().constEnd())
        return it.value();
    auto it = registry().constFind(plain_name(name));
    if (it == registry().constEnd())
        return nullptr;
    spelled().insert(name, &it.value());
    return &it.value();
}

// When the rows went to a sink, the returned result is empty and the caller finds them in its sink
// only.
proc_result list_rows(Connection &c, const QString &sql, const std::vector<Value> &params)
{
    if (core::cell_sink *into = c.take_list_sink()) {
        c.query_into(sql, params, *into);
        return {};
    }
    return {c.query(sql, params), {}};
}

const procedure_fn *find_procedure(const QString &name)
{
    const registered_procedure *p = find_registered(name);
    return p ? &p->fn : nullptr;
}

// An unknown name counts as caller, the same default as in registered_procedure.
procedure_transaction transaction_of(const QString &name)
{
    const registered_procedure *p = find_registered(name);
    return p ? p->transaction : procedure_transaction::caller;
}

} // namespace db
