#pragma once

#include "core/field_type.h"
#include "core/schema.h"
#include "db/filter.h"

#include <QString>
#include <optional>
#include <vector>

namespace adapters {

using core::field_type;
namespace type = core::type;

enum class match_rule { key_only, key_and_changed };

// How an adapter is built; the variants differ only in what their callers pass.
enum class variant {
    builder = 1,        // lists as constants, set up once
    inline_ = 2,        // lists set inline
    lists_first = 3,    // the address books
    claims = 4,         // lists first, row source on first use
    fixed_select = 5,   // a whole statement sent as it stands
    read_only = 6,      // views and list procedures
};

struct column_def {
    const char *name;
    field_type type;
    bool written = true;
};

// One server table, view or list as the program reads and writes it: the single
// place from which the select list, the cursor schema, the DDL and the
// write-back statements are derived.
struct table_def {
    const char *name;                 // short name: cursor "c" + name, adapter "ca" + name
    const char *source = nullptr;     // server table that receives the writes (default: name)
    const char *select_from = nullptr;// table or view in the select (default: source); "[user]" for users
    std::vector<const char *> key;    // key columns
    bool identity = false;            // the server assigns the single key column
    match_rule match = match_rule::key_only;
    variant build = variant::inline_;
    std::vector<column_def> columns;
    db::clause_text default_filter;        // used when the opener gives none ("where active = 1")
    const char *fixed_select = nullptr;    // variant 5: the whole statement
    bool server_table = true;              // false for views and lists: no DDL, nothing written
    const char *procedure = nullptr;       // a list adapter: the server procedure whose result fills the cursor
    // A list that may be loaded narrow: the view whose rows hold every column,
    // and the key by which the current row's other columns are read from it.
    const char *rows_by_key_from = nullptr;
    const char *row_key = nullptr;

    QString table() const { return QString::fromUtf8(source ? source : name); }
    QString select_source() const;
    QString alias() const { return u'c' + QString::fromUtf8(name); }
    // "col1, col2, ..." in the definition's order.
    QString select_list() const;
    // The select text: the column list, " from ", the source (Part of every composed statement).
    QString select_text() const;
    core::Schema schema() const;
    int column_index(const char *column) const;
    bool is_key(const char *column) const;
    std::vector<int> key_columns() const;
    std::vector<int> written_columns() const;
};

// Every table definition of the program, in one list (adapters/catalogue.cpp
// joins the groups of the definition files); the schema and the facade's
// catalogue are built from it.
const std::vector<const table_def *> &all_tables();
// By short name, without regard to case; nullptr when unknown.
const table_def *find_table(const QString &name);

// The characters a text column takes, V(n) and C(n) alike, by the definitions
// (short name or source table); nullopt for M, for other types and for names
// that no definition holds.
std::optional<int> text_width(const QString &table, const QString &column);

} // namespace adapters
