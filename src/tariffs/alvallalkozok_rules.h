#pragma once

#include "core/cursor.h"
#include "core/value.h"
#include "services/catables.h"
#include "tariffs/teljesitmenydij.h"

#include <QDate>
#include <QString>
#include <functional>

namespace tariffs {

// The rules of "Alvállalkozók", the subcontractors' daily cost sheet: the
// subcontractors with their current area and network fees (cSubcontractor, in
// name order), the cost rows of the chosen one (cSubcontractor_cost), their sum,
// new subcontractors and new cost rows, and the courier performance fee with
// its export on the current cost row. Edits of the fee fields and the grid go
// into the cursors and reach the server when the row is left or the cursor closes.
class alvallalkozok_rules {
public:
    explicit alvallalkozok_rules(services::catables &ca);
    ~alvallalkozok_rules();

    // Depot users may not open the sheet; they get the refusal box.
    static bool access_allowed();

    // Loads the subcontractors and selects the first in name order; the export
    // interval runs from the first of this month to today.
    void open();
    // Closes both cursors (pending edits are written first).
    void close();

    core::Cursor *subcontractors() const;
    core::Cursor *costs() const;
    bool costs_loaded() const { return costs() != nullptr; }
    // The selected subcontractor's id, null when none.
    core::Value selected() const;
    // Selects the subcontractor and loads its cost rows.
    void select(const core::Value &subcontractor_id);

    // "A zároltakat mutassa" and "Mindent mutasson"; each change reloads the rows.
    bool show_sealed() const { return show_sealed_; }
    bool show_all() const { return show_all_; }
    void set_show_sealed(bool on);
    void set_show_all(bool on);
    // The grid takes no edits in the sealed view and the view of everything.
    bool read_only() const { return show_sealed_; }

    // The selected subcontractor's current fees (null when not given).
    core::Value area_cost() const;
    core::Value network_cost() const;
    void set_area_cost(const core::Value &v);
    void set_network_cost(const core::Value &v);

    // The status bar's sum: "Összesen: <amount> Ft", empty without cost rows.
    QString sum_text() const;
    // The sum button: the status text again, and a box when it is not empty.
    void szumma();

    // A new subcontractor of the trimmed name; true when added (it is then selected).
    bool add_subcontractor(const QString &typed);
    // A new cost row of today with the subcontractor's current fees; it becomes current.
    bool new_cost_row();

    // The courier performance fee of the current cost row, stored in it.
    void calculate();
    // The export of how the fee is made up; in day mode the fee is stored too.
    void export_costs();

    QDate fromdate, untildate;

    // What the form does around the rules: the status bar, the modal lists of
    // failures, the file name of the export (empty: cancelled), opening the file,
    // and the grid's detach before the cost rows go and its rebuild after.
    std::function<void(const QString &text)> status;
    std::function<void(const QString &title, core::Cursor &rows)> show_failures;
    std::function<QString()> choose_export_file;
    std::function<void(const QString &path)> open_file;
    std::function<void()> before_reload;
    std::function<void()> after_reload;

private:
    void load_costs();
    void watch_writes(const QString &name);
    void tell_status(const QString &text);
    bool locate_subcontractor(const QString &name);
    void store_fee(const core::Decimal &total);

    services::catables &ca_;
    teljesitmenydij fee_;
    bool show_sealed_ = false;
    bool show_all_ = false;
};

} // namespace tariffs
