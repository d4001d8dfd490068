#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace instant {

// The rules of the map form terkep: the map page of an address and the
// coordinates taken from the links copied to the clipboard.
class terkep_rules {
public:
    // The map page of an address on the map site `base` (scheme and host):
    // /maps?q=ADDRESS&hl=hu&ie=UTF8&t=m&z=16. The address is trimmed, its
    // accents stripped and it is sent as one percent-encoded query value with
    // blanks as "+", so that an "&" or "#" in it cannot change the request.
    static QUrl map_page(const QString &base, const QString &address);

    // A look at the clipboard's text: a text not seen last time is remembered,
    // and when it holds "&sll=" the characters after it up to the next "&" are
    // the new coordinates (empty when there are none). Otherwise none.
    std::optional<QString> clipboard_seen(const QString &text);

    // The characters the coordinates box takes: two decimal numbers and a
    // comma, as a map link carries them, with room to spare (no column: the
    // caller splits the text into the stop's two coordinates).
    static constexpr int max_coordinates = 64;
    QString vissza;       // the result: "" unless the coordinates are handed over
    QString oldcliptext;  // the clipboard text seen at the last look
};

} // namespace instant
