#pragma once

#include "server/schema.h"

#include <QString>

namespace server {

// The views customers, pickups, packages and couriers. Their select lists are
// built from the list definitions of the adapters, so a view returns exactly the
// columns its cursor declares.
const std::vector<server_object> &shipment_views();

// The key by which shipments to one stop merge, as the view pickups computes it:
// the MD5 digest (32 lower-case hex digits) of the sender customer's id (0 when
// none), the stop's address text, the pickup date as yyyy.mm.dd hh:mm (2010.01.01
// when none), the service's and the shipment type's descriptions, trimmed, with
// nothing between them. The stop is the consignee, or on the return leg of an
// exchange the shipper (else the customer); its address text is the postal code,
// ", " and the city, ", " and the street, a missing part left out with its
// separator, cut to 160 characters and trimmed.
QString address_consolidation_key(const QString &customer_id, const QString &address_text, const QString &pickup_date,
                                  const QString &service, const QString &shipment_type);

} // namespace server
