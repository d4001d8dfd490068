#pragma once

#include "adapters/table_adapter.h"

#include <QString>

namespace tariffs {

// The refusal of a screen below its lowest access level (warning, no title).
bool level_allowed(int lowest, const QString &refusal);

// A row written on leaving it or on closing its cursor that the server refuses
// is told with the facade's save message; the row keeps its edits.
void report_failed_writes(adapters::table_adapter *adapter);

} // namespace tariffs
