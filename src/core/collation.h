#pragma once

#include <QString>
#include <QStringView>

namespace core {

// Text equality as lookups compare: exact, letter case included, with trailing
// blanks ignored (a C(n) value equals its unpadded text).
bool texts_equal(QStringView a, QStringView b);

// Hungarian ordering (a á b c cs ...), ties broken by the exact text so that the
// order is total and agrees with texts_equal. The same order the databases use.
int hungarian_compare(QStringView a, QStringView b);

// Unicode-aware lower case, as searches compare without regard to case.
QString fold_case(const QString &s);

} // namespace core
