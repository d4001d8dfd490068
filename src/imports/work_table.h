#pragma once

#include "core/cursor.h"
#include "db/connection.h"

#include <QString>
#include <memory>
#include <vector>

namespace imports {

// A work table of the local database (made by the start-up's upgrade) held as
// a cursor: its fields in table order with the types the table declares, its
// rows in the order they were written. Every change goes to the table at once,
// so that the rows stay as they are when the program stops.
class work_table {
public:
    work_table(db::Connection &local, QString table, QString alias);

    const QString &table() const { return table_; }
    const QString &alias() const { return alias_; }
    // The table's fields; db::error when the table is missing.
    const core::Schema &schema();

    // The rows of the table into the cursor (a cursor held before goes).
    core::Cursor &load();
    core::Cursor *cursor() const { return cursor_.get(); }
    void close() { cursor_.reset(); rowids_.clear(); }

    // Replaces the table's rows by `rows` (values of the schema's types) in one
    // transaction, then loads them.
    void replace(const std::vector<std::vector<core::Value>> &rows);
    // A field of a loaded row, in the cursor and in the table.
    void set(int recno, const QString &field, const core::Value &v);
    // Removes the loaded rows at these numbers from the table, then loads again.
    void remove(const std::vector<int> &recnos);

    // A blank row of the schema: "" for texts, 0 for numbers and flags, null dates.
    std::vector<core::Value> blank_row();

private:
    db::Connection &local_;
    QString table_;
    QString alias_;
    std::unique_ptr<core::Schema> schema_;
    std::unique_ptr<core::Cursor> cursor_;
    std::vector<qint64> rowids_;  // by the cursor's physical row number
};

// The type a local table's column declares (VARCHAR(n), CHAR(n), NUMERIC(p,s),
// INTEGER, BOOLEAN, DATE, TIMESTAMP, TEXT).
core::field_type declared_type(const QString &declared);

} // namespace imports
