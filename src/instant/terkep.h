#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace instant {

// The map form "Térkép", modal: shows the map page of an address in the
// system browser (no web engine is linked), watches the clipboard every half
// second for a copied map link and takes the coordinates after its "&sll=".
// Returns them as "latitude,longitude" after "Koordináták átadása", else "".
// Without an address it shows the installation's default address
// (map_site/default_address); the map site is map_site/base.
QString terkep(QWidget *parent = nullptr, const std::optional<QString> &address = std::nullopt);

// How a page reaches the browser; tests replace it.
std::function<void(const QUrl &)> &terkep_open_url();

} // namespace instant
