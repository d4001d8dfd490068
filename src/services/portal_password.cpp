/*
 * Digests the trimmed password's UTF-8 bytes, so blanks inside it still count.
 */
#include "services/portal_password.h"

#include <QCryptographicHash>

namespace services {

QString portal_password_form(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.trimmed().toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace services
