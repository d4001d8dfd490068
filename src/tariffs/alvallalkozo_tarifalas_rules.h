#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"
#include "services/catables.h"

#include <QString>
#include <array>
#include <functional>

namespace tariffs {

// One price field of the additional services: its caption and its column of
// tariff_subcontractor_delivery_options.
struct option_price_field {
    const char *caption;
    const char *column;
};
// The twenty fields of the first page, in their order on it.
const std::array<option_price_field, 20> &option_price_fields();

// The rules of "Alvállalkozó tarifálás": the price list of a subcontractor. Its
// additional-service prices are held here while they are typed and saved on
// "Mentés"; the prices of shipment types and services are edited in their
// cursors and reach the server when a row is left or the cursor closes.
class alvallalkozo_tarifalas_rules {
public:
    explicit alvallalkozo_tarifalas_rules(services::catables &ca);
    ~alvallalkozo_tarifalas_rules();

    // Central managers and above; the others get the refusal box.
    static bool access_allowed();

    // Loads the subcontractors (in name order), services and shipment types,
    // and chooses the first subcontractor.
    void open();
    // Closes every cursor of the screen (pending grid edits are written first).
    void close();

    core::Cursor *subcontractors() const;
    core::Value chosen() const { return chosen_; }
    // A new choice: the subcontractor's missing price rows are made on the
    // server, its rows loaded, and page 1 shows its saved prices.
    void choose(const core::Value &subcontractor_id);

    // Page 1: a price, null when not given.
    const core::Value &price(int field) const { return prices_[static_cast<size_t>(field)]; }
    // What the field shows: the price with a decimal comma, "Nincs megadva" when not given.
    QString price_text(int field) const;
    // False (nothing changes) for a negative price, one above the field's limit,
    // or more than two decimals.
    bool set_price(int field, const core::Value &v);
    static core::Decimal limit(int field);
    // "Mentés": page 1 into the subcontractor's row, committed.
    bool save();

    core::Cursor *shipment_type_prices() const;
    core::Cursor *service_prices() const;

    // The form's grids let go of the price cursors before they close.
    std::function<void()> before_reload;
    std::function<void()> after_reload;

private:
    core::Cursor *options_row() const;
    void close_prices();

    services::catables &ca_;
    core::Value chosen_;
    std::array<core::Value, 20> prices_;
};

} // namespace tariffs
