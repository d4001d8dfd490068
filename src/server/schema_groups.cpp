/*
 * Fixes the order in which init_db walks the groups of the data model. An object that reads
 * another group's view must belong to a later group; tables are free of this, as they all exist
 * before the first object.
 */
#include "server/objects/calendar.h"
#include "server/objects/data_model_one.h"
#include "server/objects/data_model_two.h"
#include "server/objects/dpd_exchange.h"
#include "server/objects/sales_views.h"
#include "server/objects/sessions.h"
#include "server/objects/shell_tables.h"
#include "server/objects/shipment_records.h"
#include "server/objects/tariff_version.h"
#include "server/schema.h"

namespace server {

const std::vector<schema_group> &schema_groups()
{
    // Built on the first call and kept until the program ends.
    static const std::vector<schema_group> groups = {data_model_one_group(), data_model_two_group(), calendar_group(),
                                                     shipment_records_group(), shell_tables_group(),
                                                     sessions_group(), tariff_version_group(), dpd_exchange_group(), sales_views_group()};
    return groups;
}

} // namespace server
