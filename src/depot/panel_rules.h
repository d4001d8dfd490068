#pragma once

#include "core/cursor.h"
#include "db/filter.h"
#include "ui/dialogs/list_output.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace services {
class catables;
}

namespace depot {

// What an Enter in the scan box of the hand-over, release or stock-check panel
// leaves in the panel.
struct panel_scan {
    QString box;            // the scan box's text afterwards
    QString package_label;  // the package label: the number after "_", empty for a bare number
    bool stored = false;    // the server recorded the scan
};

// One column of a depot list: its name in the list, the column of the view
// `packages` it comes from, and whether a NULL shows as three blanks.
struct list_column {
    const char *name;
    const char *from;
    bool null_as_blanks = false;
};

// The day of a working date at 00:00:00, as the server compares it.
core::Value day_start(const QDate &day);

// What the hand-over, release and stock-check panels share: the facade, the
// panel's log and the station's written-back test (both set by the station),
// the identifier rule and the lists of parcels out of the view `packages`.
class panel_rules {
public:
    explicit panel_rules(services::catables &ca);
    virtual ~panel_rules();
    panel_rules(const panel_rules &) = delete;
    panel_rules &operator=(const panel_rules &) = delete;

    // The panel's log.
    std::function<void(const QString &)> log;
    // True when the shipment of the waybill number has been written back.
    std::function<bool(const QString &waybill)> written_back;
    // The windows of the lists open over it.
    QWidget *parent = nullptr;

    // The rows of `packages` that the filter selects, with these columns in
    // this order, as tmpKiadas (by waybill number and package); the view's
    // cursor is closed again. None when the view could not be read (the
    // facade has told).
    std::unique_ptr<core::Cursor> select_packages(db::filter where, const std::vector<list_column> &columns);

protected:
    // A scanned identifier after the panels' common rule: the waybill number
    // (trimmed, upper case) and the package number after "_", or
    // `bare_package` for a number without "_".
    struct identifier {
        QString typed;     // the box's text without outer blanks
        QString waybill;
        int package = 0;
        bool numbered = false;
        bool refused = false;  // too long to be taken: told, logged, left whole in the box
    };
    // Reads the identifier, shows its package in the label and logs a
    // numbered one ("Többcsomagos küldemény: ").
    identifier take(const QString &typed, int bare_package, panel_scan &out);
    void naplo(const QString &text) const;
    bool visszairt(const QString &waybill) const;
    // A shipment whose delivery has been written back is not touched: true
    // after the box and the log line, with the scan box emptied.
    bool refused_as_written_back(const QString &waybill, panel_scan &out) const;
    // The unexpected parcel's log line and box.
    void unexpected() const;
    // A selected list shown as the list output says; tmpKiadas goes with it.
    ui::list_outcome output(std::unique_ptr<core::Cursor> rows, bool to_spreadsheet, const QString &title) const;

    services::catables &ca_;
};

} // namespace depot
