/*
 * Opens the waybill print's cursors through the facade and turns a load that left no cursor into a
 * db::error. Each open method calls the facade first and require_open right after it, so the print
 * can stop in its catch block instead of reading a cursor that is not there.
 */
#include "waybills/facade_print_tables.h"

namespace waybills {

void require_open(core::DataSession &s, const char *alias)
{
    if (!s.used(QString::fromUtf8(alias)))
        throw db::error(db::error::kind::not_found, QStringLiteral("A(z) %1 nem tölthető le.").arg(QString::fromUtf8(alias)));
}

void facade_print_tables::open_pickup(db::filter where)
{
    ca_.open_pickup(std::move(where));
    require_open(ca_.session(), "cpickup");
}

void facade_print_tables::open_customer(db::filter where)
{
    ca_.open_customer(std::move(where));
    require_open(ca_.session(), "ccustomer");
}

void facade_print_tables::open_shipper(db::filter where)
{
    ca_.open_shipper(std::move(where));
    require_open(ca_.session(), "cshipper");
}

void facade_print_tables::open_consignee(db::filter where)
{
    ca_.open_consignee(std::move(where));
    require_open(ca_.session(), "cconsignee");
}

void facade_print_tables::open_third_party(db::filter where)
{
    ca_.open_third_party(std::move(where));
    require_open(ca_.session(), "cthird_party");
}

} // namespace waybills
