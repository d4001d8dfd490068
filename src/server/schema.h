#pragma once

#include "adapters/table_def.h"
#include "db/connection.h"

#include <QString>
#include <functional>
#include <vector>

namespace server {

// SQL for the two backends; one statement each. Where both are the same, give
// only `both`.
struct dialect_sql {
    const char *sqlite = nullptr;
    const char *postgres = nullptr;
    const char *both = nullptr;
    QString for_backend(db::backend b) const;
};

// What the schema holds beyond the tables of the definitions. Every kind is
// applied on every run of --init-db and must be idempotent:
//   index   CREATE [UNIQUE] INDEX IF NOT EXISTS ...
//   view    created after a DROP VIEW IF EXISTS of `name`
//   trigger created after a DROP TRIGGER IF EXISTS of `name` (PostgreSQL: with its function)
//   seed    a statement that inserts only what is missing (INSERT ... WHERE NOT EXISTS)
//   step    any other idempotent statement
struct server_object {
    enum class kind { index, view, trigger, seed, step };
    kind what;
    const char *name;      // the view's or trigger's name; for others a label in error messages
    dialect_sql sql;
    const char *on_table = nullptr;  // a trigger's table (PostgreSQL drops triggers per table)
};

// A group of the data model: its table definitions (server tables that an
// adapter reads and writes), the server-only tables (no adapter; same
// definition format), and the other objects in the order they are created.
struct schema_group {
    const char *name;
    std::function<const std::vector<const adapters::table_def *> &()> server_only_tables;
    std::function<const std::vector<server_object> &()> objects;
};

// Registered groups, in the order they are applied. Tables of the adapter
// catalogue (adapters::all_tables()) are created first, then each group's
// server-only tables, then each group's objects.
const std::vector<schema_group> &schema_groups();

// A table of the adapter catalogue or a server-only table, by name (case ignored).
const adapters::table_def *find_any_table(const QString &table);

// The schema version this program writes; stored in the table schema_version.
int schema_version();

// CREATE TABLE for one definition on one backend: L as 0/1 integers, an identity
// key as the backend's identity column, a length check for every V(n) and C(n)
// on SQLite (which enforces none), NUMERIC(p,s) with a digit check there too.
QString create_table_sql(const adapters::table_def &t, db::backend b);

// Creates or upgrades everything in one transaction: missing tables, missing
// columns (added at the end), then the objects. Running it again changes nothing.
void init_db(db::Connection &c);

// Only the given tables and no objects: for tests of single adapters.
void create_tables(db::Connection &c, const std::vector<const adapters::table_def *> &tables);

} // namespace server
