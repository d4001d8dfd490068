#pragma once

#include <QString>

namespace services {

// A typed text against the column it is stored in, before it goes to the
// server: the Hungarian reason it cannot be stored as typed (a NUL in it, or
// more characters than the column takes), naming the box by its caption
// ("Telefonszáma:"); empty when it can. An M column takes any length.
QString text_refusal(const QString &caption, const QString &text, const QString &table, const QString &column);
// The same against a width that no column gives (a procedure's parameter that
// takes fewer characters than the column it fills, a field of the settings record).
QString text_refusal(const QString &caption, const QString &text, int width);

} // namespace services
