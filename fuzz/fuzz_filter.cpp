#include "db/dialect.h"
#include "db/filter.h"
#include "fuzz_support.h"

#include <cstdlib>

namespace {

// What a LIKE pattern with the escape "\" matches literally, or false when it
// holds a wildcard that is not escaped.
bool literal_of(const QString &pattern, QString &out)
{
    out.clear();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            if (++i >= pattern.size())
                return false;
            out += pattern[i];
        } else if (c == u'%' || c == u'_') {
            return false;
        } else {
            out += c;
        }
    }
    return true;
}

} // namespace

// Typed text becomes a LIKE pattern that matches only itself; the SQL scanner
// of the dialect (markers, statements, rewriting) takes any text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString typed = fuzz::text(data, size);
    QString literal;
    const QString begins = db::like_begins(typed);
    if (!begins.endsWith(u'%') || !literal_of(begins.chopped(1), literal) || literal != typed)
        std::abort();
    const QString contains = db::like_contains(typed);
    if (!contains.startsWith(u'%') || !contains.endsWith(u'%') || contains.size() < 2 ||
        !literal_of(contains.mid(1).chopped(1), literal) || literal != typed)
        std::abort();
    (void)db::count_markers(typed);
    (void)db::split_statements(typed);
    (void)db::rewrite_sql(typed, db::backend::sqlite);
    (void)db::rewrite_sql(typed, db::backend::postgres);
    return 0;
}
