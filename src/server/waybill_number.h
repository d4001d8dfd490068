#pragma once

#include <QString>

namespace server {

// One rule for a typed or scanned waybill identifier, shared by every server
// procedure that takes a number, by the lookups and by the depot screens: the
// text is trimmed and folded to upper case (a scanner and a keyboard may give
// "x" and "X" for one barcode), and a parcel suffix ("_" and the parcel's
// number) is split off at the first "_".
struct waybill_number {
    QString number;   // the waybill number, without any suffix
    int parcel = 0;   // the parcel's number; 0 for a bare number or a suffix that does not begin with digits
    bool suffixed = false;   // the identifier held a "_"
    bool empty() const { return number.isEmpty(); }
};

waybill_number split_waybill(const QString &identifier);

// The number as the shipment table keeps it: trimmed and in upper case, suffix
// and all (what split_waybill leaves of a bare number).
QString normalised_waybill(const QString &number);

} // namespace server
