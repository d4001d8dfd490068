#pragma once

#include <QString>

namespace core {

// The key by which shipments to one stop merge, for the view pickups and the
// delivery list alike: the MD5 digest (32 lower-case hex digits) of the sender
// customer's id (0 when none), the stop's address text, the pickup date as
// yyyy.mm.dd hh:mm (yyyy.mm.dd for a bare day, 2010.01.01 when none), the
// service's and the shipment type's descriptions, trimmed, with nothing between
// them. The address text is the postal code, ", " and the city, ", " and the
// street, a missing part left out with its separator, cut to 160 characters and
// trimmed.
QString address_consolidation_key(const QString &customer_id, const QString &address_text, const QString &pickup_date,
                                  const QString &service, const QString &shipment_type);

} // namespace core
