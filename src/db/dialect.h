#pragma once

#include "db/connection_string.h"

#include <QString>
#include <vector>

namespace db {

// Turns the program's SQL into the backend's: a leading "SELECT TOP n" becomes a
// trailing "LIMIT n", "[name]" becomes "name" in double quotes (the reserved
// table `user`), the "dbo." prefix of server objects goes, and on PostgreSQL the
// "?" markers become $1, $2 ... Text inside quotes and comments is left alone.
QString rewrite_sql(const QString &sql, backend b);

// A table or column name as statements write it: as it stands, or in double
// quotes (lower case, as the servers keep unquoted names) when it is a reserved word.
QString sql_name(const QString &name);

// The statements of a command separated by ";" (outside quotes and comments),
// blank ones left out.
std::vector<QString> split_statements(const QString &sql);

// How many "?" markers a statement holds outside quotes and comments.
int count_markers(const QString &sql);

// The column that the marker of the given position (from 0) is stored into or
// compared with: "name = ?", "name LIKE ?", or the matching column of an
// "INSERT INTO t (a, b) VALUES (?, ?)". Empty where the text does not say.
QString marker_column(const QString &sql, int index);

} // namespace db
