#pragma once

#include "core/field_type.h"
#include "db/connection.h"

#include <QString>
#include <vector>

namespace shell {

// A column of a local table. A created column does not allow null and starts
// blank ("" for texts, 0 for numbers and flags) unless `default_sql` says
// otherwise; a date column allows null (a blank date). A column that an upgrade
// adds allows null and defaults to null.
struct local_column {
    const char *name;
    core::field_type type;
    const char *default_sql = nullptr;
    bool autonumber = false;
};

struct local_table {
    const char *name;
    std::vector<local_column> columns;
    // A table that may have left files of its name in adatok/ (the original's
    // free tables): they are deleted before the table is created.
    bool clear_stray_files = false;
};

// The import staging tables, in the order the upgrade creates them.
const std::vector<local_table> &staging_tables();
// The column groups that later versions added to importalas_fuvarlevel, in
// order; a group counts as present when its first column exists.
const std::vector<std::vector<local_column>> &fuvarlevel_groups();

QString create_local_table_sql(const local_table &t);
QString added_column_sql(const QString &table, const local_column &c);

bool local_table_exists(db::Connection &local, const QString &table);
// Lower-case column names in table order; empty when the table is missing.
std::vector<QString> local_table_columns(db::Connection &local, const QString &table);

// The error log `bug`: created in its installed form (five columns) when
// missing, and given `verzio` when it has exactly five.
void ensure_local_log(db::Connection &local);
// Counts one occurrence: the row of this number and text gets the time and one
// more, or a new row starts at 1 with the user and the version.
void log_local_error(db::Connection &local, const QString &muvelet, const QString &megjegyzes);

} // namespace shell
