#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"
#include "services/catables.h"

#include <QDate>
#include <QString>
#include <functional>
#include <map>

namespace tariffs {

// The courier performance fee of a subcontractor: what its couriers earned with
// the stops they delivered (pass 1), the final returns they carried (passes 2
// and 3) and the telephone pickups given to them (pass 4). The amounts come from
// the server; this class decides what is paid and adds them up. The cost sheet
// runs it as a calculation (a message per pass, the failures listed) and as an
// export (one line per stop and pickup, no messages).
class teljesitmenydij {
public:
    explicit teljesitmenydij(services::catables &ca);
    ~teljesitmenydij();

    // The status bar text (progress, then empty).
    std::function<void(const QString &text)> status;
    // A modal list of what failed in a pass: the rows with the columns the pass names.
    std::function<void(const QString &title, core::Cursor &rows)> show_failures;

    // The day's total (two decimals) of the four passes for the subcontractor's
    // couriers, each pass ending with its message box; a pass that fails adds 0.
    core::Decimal calculate(const core::Value &subcontractor_id, QDate day);

    // The lines of the export for the stops written back from `from` to `until`
    // and the pickup events of `pickups_from` to `pickups_until`, appended to
    // `lines` (of line_schema()) in pass order; the total of what was priced.
    core::Decimal export_lines(const core::Value &subcontractor_id, QDate from, QDate until, QDate pickups_from,
                               QDate pickups_until, core::Cursor &lines);

    // The fields of the export's lines (tmpE), in their order.
    static const core::Schema &line_schema();

private:
    struct pass;
    enum class mode { calculation, export_lines };
    core::Decimal run(mode m, const core::Value &subcontractor_id, QDate from, QDate until, QDate pickups_from,
                      QDate pickups_until, core::Cursor *lines);
    bool select_stops(QDate from, QDate until, bool final_returns);
    core::Decimal delivery_pass(mode m, const pass &p, const core::Value &subcontractor_id, core::Cursor *lines);
    core::Decimal pickup_pass(mode m, const core::Value &subcontractor_id, QDate from, QDate until, core::Cursor *lines);
    // The subcontractor's couriers, active or not, by id with their names.
    std::map<qint64, QString> open_couriers(const core::Value &subcontractor_id);
    void progress(int done, int total);
    void tell_status(const QString &text);

    services::catables &ca_;
};

} // namespace tariffs
