#pragma once

#include "depot/panel_rules.h"

#include <optional>

namespace ui {
class command_registry;
}

namespace depot {

// The hand-over panel "Futárnak átadás": parcels given to the chosen courier
// for the delivery date, the courier's delivery list and its DPD staging, and
// the courier deviation list of the day.
class hand_over_rules : public panel_rules {
public:
    using panel_rules::panel_rules;

    // Where the delivery-list program is run; the program's registry when none.
    ui::command_registry *registry = nullptr;

    // Enter in txtFutarnakAtadas, with the courier chosen in cbCourier (null:
    // none) and DeliDate. The parcel goes to that courier with the courier's
    // own depot group, the shipment's hand-over columns as well.
    panel_scan scan(const QString &typed, const core::Value &courier_id, const QDate &day);

    // "Nyomtatás" and the DPD button: the delivery-list program for the chosen
    // courier and day, through the command registry, with couriername set
    // while it runs.
    void print(const core::Value &courier_id, const QDate &day);
    void dpd(const core::Value &courier_id, const QDate &day);

    // "Eltérés riport": the day's parcels of depot 1 whose hand-over depot or
    // courier differs from the shipment's (the chosen courier is no filter).
    ui::list_outcome deviation_report(const QDate &day, bool to_spreadsheet);
    std::unique_ptr<core::Cursor> deviation_rows(const QDate &day);

    // The text of the delivery-list program's command.
    static QString delivery_list_command(const QDate &day, const core::Value &courier_id, bool dpd);

private:
    struct courier {
        core::Value id;
        QString name;
        QString depot_group;
    };
    // The chosen courier's row of cCourier; none (after the box) when no courier is chosen.
    std::optional<courier> chosen(const core::Value &courier_id) const;
    void run_delivery_list(const courier &c, const QDate &day, bool dpd);
};

// The eight columns of the courier deviation list and of the stock-check lists.
const std::vector<list_column> &deviation_columns();

} // namespace depot
