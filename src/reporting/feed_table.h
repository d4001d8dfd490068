#pragma once

#include "core/cursor.h"
#include "db/connection.h"

#include <QString>
#include <memory>

namespace reporting {

// The report feeds of the workstation's local database: each run empties its
// table first and, when it has rows, makes the table again with exactly the
// columns of its result, so that between two runs the table holds the last run.
namespace feed_table {

// Empties the table when it exists; a table that cannot be emptied is skipped.
void empty(db::Connection &local, const QString &name);
// The table made again with the cursor's columns (names, types and widths in
// order) and its visible rows in their order, in one unit of work. An empty
// cursor only empties the table (never creates it). Throws db::error.
void refill(db::Connection &local, const QString &name, const core::Cursor &rows);
// The table's rows as a cursor of the same alias; none when the table does not exist.
std::unique_ptr<core::Cursor> open(db::Connection &local, const QString &name);

} // namespace feed_table

} // namespace reporting
