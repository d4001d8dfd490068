#pragma once

#include "core/field_type.h"
#include "core/value.h"

#include <QString>
#include <optional>
#include <vector>

namespace db {

using core::Value;

struct result_column {
    QString name;
    // The column's type as the server declares it, where it can tell.
    std::optional<core::field_type> type;
};

struct result_set {
    std::vector<result_column> columns;
    std::vector<std::vector<Value>> rows;

    int column_index(const QString &name) const;  // -1 when absent; case-insensitive
    bool empty() const { return rows.empty(); }
    // The first column of the first row, null when there is none.
    Value scalar() const;
};

struct exec_result {
    long long rows_affected = 0;
    // The identity that an INSERT created (RETURNING or the backend's last id), else null.
    Value new_id;
};

} // namespace db
