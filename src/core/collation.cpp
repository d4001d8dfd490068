/*
 * Compares Hungarian text with trailing blanks left out of account. Equality, ordering and sort
 * keys all strip through the same helper, so they agree on what counts as the same text.
 */
#include "core/collation.h"

#include <QCollator>
#include <QLocale>

namespace core {

QStringView without_trailing_blanks(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

namespace {

const QCollator &hungarian_collator()
{
    // Each thread builds its collator once, on first use, and shares it with no other thread.
    thread_local const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Hungarian, QLocale::Hungary)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

} // namespace

bool texts_equal(QStringView a, QStringView b)
{
    return without_trailing_blanks(a) == without_trailing_blanks(b);
}

int hungarian_compare(QStringView a, QStringView b)
{
    a = without_trailing_blanks(a);
    b = without_trailing_blanks(b);
    if (a == b)
        return 0;
    const int c = hungarian_collator().compare(a, b);
    if (c != 0)
        return c;
    // The texts differ here although they collate alike, so 0 is never returned.
    return a.compare(b) < 0 ? -1 : 1;
}

QCollatorSortKey hungarian_sort_key(QStringView s)
{
    return hungarian_collator().sortKey(without_trailing_blanks(s).toString());
}

QString fold_case(const QString &s)
{
    return s.toLower();
}

} // namespace core
