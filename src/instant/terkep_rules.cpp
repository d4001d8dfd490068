/*
 * Builds the browser address of an address's map page, and picks coordinates out of a copied map
 * link while remembering the last clipboard text.
 */
#include "instant/terkep_rules.h"

#include "services/ogeocode.h"
#include "services/utils.h"

namespace instant {

QUrl terkep_rules::map_page(const QString &base, const QString &address)
{
    const QByteArray q = services::geocoding_class::query_value(services::cutils::ToASCII(address.trimmed()));
    QByteArray root = base.trimmed().toUtf8();
    // The path added below brings its own slash, so a base ending in slashes would double it.
    while (root.endsWith('/'))
        root.chop(1);
    return QUrl::fromEncoded(root + "/maps?q=" + q + "&hl=hu&ie=UTF8&t=m&z=16", QUrl::StrictMode);
}

std::optional<QString> terkep_rules::clipboard_seen(const QString &text)
{
    if (text == oldcliptext)
        return std::nullopt;
    oldcliptext = text;
    static const QString marker = QStringLiteral("&sll=");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + marker.size();
    const qsizetype end = text.indexOf(u'&', from);
    // "x&sll=47.5,19.0&z=5" gives "47.5,19.0"; without a closing "&" the rest of the text is
    // taken.
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

} // namespace instant
