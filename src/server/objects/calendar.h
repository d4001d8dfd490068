#pragma once

#include "server/schema.h"

#include <QDate>
#include <vector>

namespace server {

// The server tables of the working-day calendar (decreed working Saturdays and bridge days).
schema_group calendar_group();

// Days that a decree moved: a Saturday made a working day, or a weekday made a
// rest day (a bridge day). One row per day; the public holidays are not stored,
// the program computes them for every year.
extern const adapters::table_def decreed_day;

struct decreed_day_row {
    QDate date;
    bool working;
    const char *description;
};

// 2012's decreed days, as the table is seeded with them.
const std::vector<decreed_day_row> &decreed_days_2012();

} // namespace server
