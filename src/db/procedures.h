#pragma once

#include "db/connection.h"

#include <QString>
#include <functional>

namespace db {

// A server procedure: our own C++ function that runs inside the caller's
// transaction on the given connection.
using procedure_fn = std::function<proc_result(Connection &, std::vector<proc_param> &)>;

// Whether a procedure changes the database. One that only reads runs without
// the write lock: a deferred transaction on SQLite (it answers while another
// workstation writes), no transaction of its own on PostgreSQL (no BEGIN and
// COMMIT round trips). It must not write, nor call a procedure that does.
enum class procedure_access { writes, reads };

// Whether call_procedure wraps the procedure in a transaction. A procedure that
// must not hold the database's write lock while it works (a backup, which other
// workstations write beside) runs its own short transactions instead.
enum class procedure_transaction { caller, own };

struct registered_procedure {
    procedure_fn fn;
    procedure_access access = procedure_access::writes;
    procedure_transaction transaction = procedure_transaction::caller;
};

// A list procedure's rows from its one SELECT: straight into the caller's
// sink when it gave one (Connection::take_list_sink), else as a result set.
proc_result list_rows(Connection &c, const QString &sql, const std::vector<Value> &params);

// Registers under the name without "dbo."; a second registration replaces the first.
void register_procedure(const QString &name, procedure_fn fn, procedure_access access = procedure_access::writes);
void register_procedure(const QString &name, procedure_fn fn, procedure_transaction t);
const registered_procedure *find_registered(const QString &name);
const procedure_fn *find_procedure(const QString &name);
procedure_transaction transaction_of(const QString &name);

// A scalar function that SQL text calls by name ("SELECT dbo.name(?, ...)").
// PostgreSQL keeps such functions in the schema; an SQLite file can keep none,
// so every SQLite connection installs the registered ones before its next
// statement. The function runs on the connection whose statement calls it.
using sql_function_fn = std::function<Value(Connection &, const std::vector<Value> &)>;
struct sql_function {
    QString name;   // without "dbo.", lower case
    int arguments;
    sql_function_fn fn;
};
// Registers under the name without "dbo."; a second registration replaces the first.
void register_sql_function(const QString &name, int arguments, sql_function_fn fn);
const std::vector<sql_function> &sql_functions();
// Grows with every registration, so that a connection sees when to install again.
int sql_functions_generation();

} // namespace db
