#pragma once

#include "depot/panel_rules.h"

namespace depot {

// The stock-check panel "Raktári ellenőrzés": the parcels found in the depot
// for a delivery day, checked under the chosen courier, and the three lists
// that compare the check with the other scans of that day.
class stock_check_rules : public panel_rules {
public:
    using panel_rules::panel_rules;

    // Enter in txtRaktariEllenorzes with the courier chosen in cbCourier2
    // (null: none) and RaktDate. The server gets the whole identifier, its
    // package suffix included.
    panel_scan scan(const QString &typed, const core::Value &courier_id, const QDate &day);

    enum class list {
        checked_not_given,   // "Eltérés riport 1.": checked, given neither to a depot nor to a courier
        weighed_not_checked, // "Eltérés riport 2.": weighed, not checked
        not_weighed,         // "Hiány riport 3.": not even weighed
    };
    // The list of the day (the chosen courier is no filter), shown as the list output says.
    ui::list_outcome report(list which, const QDate &day, bool to_spreadsheet);
    std::unique_ptr<core::Cursor> rows(list which, const QDate &day);
};

} // namespace depot
