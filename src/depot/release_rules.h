#pragma once

#include "db/connection.h"
#include "depot/panel_rules.h"

namespace depot {

// The release panel "Csomagkiadás (depónak)": parcels released to another
// depot for the panel's day, the release list of the day for that depot, the
// depot deviation list and the day's release scans.
class release_rules : public panel_rules {
public:
    using panel_rules::panel_rules;

    // Opens the workstation's local database, where the release list's table
    // is made (src/app hands it in); throws db::error when it cannot.
    std::function<std::unique_ptr<db::Connection>()> local_database;

    // What ogDepo offers: the depot groups of these couriers that are whole
    // numbers (blanks aside), each once, in numeric order.
    static std::vector<int> depots_of(const core::Cursor &couriers);

    // ogDepo: the target depot, 0 while none is chosen; lblDepo shows the
    // chosen one, "2" before the first choice.
    int ogDepo = 0;
    QString lblDepo = QStringLiteral("2");
    void choose_depot(int depot);

    // Enter in txtDeponakKiadas with DepoDate.
    panel_scan scan(const QString &typed, const QDate &day);
    // The release on the server: the target depot, the day, the start mark and
    // the server's time of the scan on the parcel and on its shipment. False
    // after the server's text in the log and in a box.
    bool depot_out(int pickup_id, int number, const QString &depot, const QDate &day);

    // "Nyomtatás": the release list of the day for the chosen depot, live
    // returns left out, through the local table deponak_kiadas and the layout
    // "deponak_kiadas" to the preview (and from there the printer). False when
    // nothing was printed (no row: the information box).
    bool print(const QDate &day);
    // The rows the release list prints, from the local table; none when there is no such table.
    std::unique_ptr<core::Cursor> release_list_rows(db::Connection &local) const;

    // "Eltérés riport": the day's parcels bound for the depot in lblDepo whose
    // release scan is missing or whose shipment depot differs.
    ui::list_outcome deviation_report(const QDate &day, bool to_spreadsheet);
    std::unique_ptr<core::Cursor> deviation_rows(const QDate &day);
    // "i": the release scans of the day by the server's clock, for the chosen
    // depot only when the user asks so, in the browse window.
    ui::list_outcome todays_scans(const QDate &day);
    std::unique_ptr<core::Cursor> scans_of(const QDate &day, bool chosen_depot_only);

private:
    QString depot_text() const { return QString::number(ogDepo); }
    void write_release_table(db::Connection &local, const core::Cursor &rows);
};

} // namespace depot
