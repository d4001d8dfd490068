#pragma once

#include <QCollatorSortKey>
#include <QString>
#include <QStringView>

namespace core {

// Text equality as lookups compare: exact, letter case included, with trailing
// blanks ignored (a C(n) value equals its unpadded text).
bool texts_equal(QStringView a, QStringView b);

// Hungarian ordering (a á b c cs ...), ties broken by the exact text so that the
// order is total and agrees with texts_equal. The same order the databases use.
int hungarian_compare(QStringView a, QStringView b);

// The text without its trailing blanks, as the comparisons above read it.
QStringView without_trailing_blanks(QStringView s);
// The collation key of a text without its trailing blanks: two keys compare
// as hungarian_compare's collation step compares their texts (for sorting
// many rows, one key per row instead of a collation per comparison).
QCollatorSortKey hungarian_sort_key(QStringView s);

// Unicode-aware lower case, as searches compare without regard to case.
QString fold_case(const QString &s);

} // namespace core
