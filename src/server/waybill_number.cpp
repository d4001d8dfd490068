/*
 * Brings waybill identifiers to one form and cuts off the parcel suffix; split_waybill normalises
 * first, so both functions agree on a bare number.
 */
#include "server/waybill_number.h"

namespace server {

QString normalised_waybill(const QString &number)
{
    return number.trimmed().toUpper();
}

waybill_number split_waybill(const QString &identifier)
{
    const QString whole = normalised_waybill(identifier);
    waybill_number w;
    const qsizetype cut = whole.indexOf(u'_');
    w.suffixed = cut >= 0;
    w.number = cut < 0 ? whole : whole.left(cut).trimmed();
    if (cut >= 0) {
        const QStringView rest = QStringView(whole).mid(cut + 1);
        // At most nine digits: a parcel number always fits an int.
        qsizetype digits = 0;
        while (digits < rest.size() && digits < 9 && rest[digits].unicode() >= u'0' && rest[digits].unicode() <= u'9')
            ++digits;
        // " ab12_003x" gives number "AB12" and parcel 3, as reading stops at the first character
        // that is no digit.
        w.parcel = digits ? rest.left(digits).toInt() : 0;
    }
    return w;
}

} // namespace server
