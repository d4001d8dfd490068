#include "db/procedures.h"

#include <QHash>
#include <algorithm>

namespace db {
namespace {

struct registered {
    procedure_fn fn;
    procedure_transaction transaction = procedure_transaction::caller;
};

QHash<QString, registered> &registry()
{
    static QHash<QString, registered> r;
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

void register_procedure(const QString &name, procedure_fn fn, procedure_transaction t)
{
    registry().insert(plain_name(name), {std::move(fn), t});
}

const procedure_fn *find_procedure(const QString &name)
{
    auto it = registry().constFind(plain_name(name));
    return it == registry().constEnd() ? nullptr : &it.value().fn;
}

procedure_transaction transaction_of(const QString &name)
{
    auto it = registry().constFind(plain_name(name));
    return it == registry().constEnd() ? procedure_transaction::caller : it.value().transaction;
}

} // namespace db
