#include "db/procedures.h"

#include <QHash>
#include <algorithm>

namespace db {
namespace {

QHash<QString, procedure_fn> &registry()
{
    static QHash<QString, procedure_fn> r;
    return r;
}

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

void register_procedure(const QString &name, procedure_fn fn)
{
    registry().insert(plain_name(name), std::move(fn));
}

const procedure_fn *find_procedure(const QString &name)
{
    auto it = registry().constFind(plain_name(name));
    return it == registry().constEnd() ? nullptr : &it.value();
}

} // namespace db
