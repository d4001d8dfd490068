/*
 * Joins the table groups of the adapters into one list and looks tables up in it by name. The list
 * holds pointers to the global definitions and owns none of them. A table whose group is missing
 * from the loop in all_tables cannot be found by find_table.
 */
#include "adapters/party_tables.h"
#include "adapters/shipment_tables.h"
#include "adapters/order_tables.h"
#include "adapters/list_tables.h"
#include "adapters/package_tables.h"
#include "adapters/invoice_tables.h"
#include "adapters/tariff_tables.h"
#include "adapters/reference_tables.h"
#include "adapters/subcontractor_tables.h"
#include "adapters/payment_tables.h"
#include "adapters/claim_tables.h"
#include "adapters/instant_tables.h"
#include "adapters/town_tables.h"
#include "adapters/table_def.h"

namespace adapters {

const std::vector<const table_def *> &all_tables()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<const table_def *> tables = [] {
        std::vector<const table_def *> all;
        for (auto *group : {&party_tables(), &shipment_tables(), &order_tables(), &list_tables(), &package_tables(), &invoice_tables(), &tariff_tables(), &reference_tables(), &subcontractor_tables(), &payment_tables(), &claim_tables(), &instant_tables(), &town_tables()})
            all.insert(all.end(), group->begin(), group->end());
        return all;
    }();
    return tables;
}

// Scans the list in order and ignores case, so "Claim" finds claim; an unknown name gives nullptr,
// which the caller must check for.
const table_def *find_table(const QString &name)
{
    for (const table_def *t : all_tables())
        if (name.compare(QString::fromUtf8(t->name), Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

} // namespace adapters
