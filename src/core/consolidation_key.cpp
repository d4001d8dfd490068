/*
 * Builds a fixed-length merge key by hashing the joined parts of a shipment's stop.
 */
#include "core/consolidation_key.h"

#include <QCryptographicHash>

namespace core {

QString address_consolidation_key(const QString &customer_id, const QString &address_text, const QString &pickup_date,
                                  const QString &service, const QString &shipment_type)
{
    // Trimming after the cut also removes a blank left at character 160.
    const QString text = customer_id + address_text.left(160).trimmed() + pickup_date + service.trimmed() + shipment_type.trimmed();
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace core
