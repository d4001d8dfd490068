#pragma once

#include "core/value.h"

#include <QString>
#include <vector>

namespace db {

// A filter as the openers take it: the clause with its own keywords and "?"
// markers ("where customer_id = ? ORDER BY name"), and the values bound to the
// markers in order. The clause holds column names, operators, keywords and the
// program's constants only; compose() refuses quotes, ";" and comments in it.
struct filter {
    QString clause;
    std::vector<core::Value> params;

    filter() = default;
    filter(const char *c) : clause(QString::fromUtf8(c)) {}
    filter(QString c, std::vector<core::Value> p = {}) : clause(std::move(c)), params(std::move(p)) {}
    bool empty() const { return clause.trimmed().isEmpty(); }
};

} // namespace db
