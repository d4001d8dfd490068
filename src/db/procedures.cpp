#include "db/procedures.h"

#include <QHash>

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

} // namespace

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
