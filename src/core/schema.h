#pragma once

#include "core/field_type.h"

#include <QHash>
#include <QString>
#include <vector>

namespace core {

struct column {
    QString name;
    field_type type;
};

// The columns of a cursor, found by name without regard to case.
class Schema {
public:
    Schema() = default;
    explicit Schema(std::vector<column> columns);
    // "NAME V(100), CITY V(50), ..." as the adapters' cursor schemas read.
    static Schema parse(const QString &text);

    int size() const { return static_cast<int>(columns_.size()); }
    const column &at(int i) const { return columns_[static_cast<size_t>(i)]; }
    const std::vector<column> &columns() const { return columns_; }
    // -1 when there is no such column.
    int index_of(const QString &name) const;
    // The "NAME TYPE, NAME TYPE" text of the schema.
    QString text() const;

private:
    std::vector<column> columns_;
    QHash<QString, int> by_name_;
};

} // namespace core
