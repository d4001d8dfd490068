#pragma once

#include "db/connection.h"

#include <QString>
#include <functional>

namespace db {

// A server procedure: our own C++ function that runs inside the caller's
// transaction on the given connection.
using procedure_fn = std::function<proc_result(Connection &, std::vector<proc_param> &)>;

// Registers under the name without "dbo."; a second registration replaces the first.
void register_procedure(const QString &name, procedure_fn fn);
const procedure_fn *find_procedure(const QString &name);

} // namespace db
