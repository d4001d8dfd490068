/*
 * Passes the load to the facade and reports a cursor missing afterwards as the db::error its
 * caller catches.
 */
#include "customers/facade_label_tables.h"

namespace customers {

void facade_label_tables::open_customer(db::filter where)
{
    ca_.open_customer(std::move(where));
    if (!ca_.session().used(QStringLiteral("ccustomer")))
        throw db::error(db::error::kind::not_found, QStringLiteral("Az ügyfelek nem tölthetők le."));
}

} // namespace customers
