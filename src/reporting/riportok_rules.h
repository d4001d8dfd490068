#pragma once

#include "core/cursor.h"
#include "core/value.h"
#include "db/connection.h"
#include "platform/dbf.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace services {
class catables;
}
namespace ui {
class command_registry;
}

namespace reporting {

// The two bounds a box sends to the server: its first day at 00:00:00 and its
// last at 23:59:59, inclusive; a first day after the last selects nothing.
struct report_period {
    QDate first, last;
    QString from() const;
    QString until() const;
    static report_period of(QDate first, QDate last) { return {first, last}; }
    static report_period day(QDate d) { return {d, d}; }
};

// The report centre's values and presses, without a window. Every press closes
// the shared cursors it opened and its work cursors, whatever its outcome.
class riportok_rules {
public:
    explicit riportok_rules(services::catables &ca, QWidget *parent = nullptr);
    ~riportok_rules();
    riportok_rules(const riportok_rules &) = delete;
    riportok_rules &operator=(const riportok_rules &) = delete;

    // The workstation's local database of the feed tables.
    std::function<std::unique_ptr<db::Connection>()> local_database;
    // Where other programs are looked up; the program's registry when none.
    ui::command_registry *registry = nullptr;
    // The target of the delivery-confirmation file; empty when cancelled.
    std::function<QString()> choose_dbf_file;
    // The output dialog's answer: 1 screen, 2 printer, 3 Excel.
    std::function<int()> choose_output;
    // The status bar's text.
    std::function<void(const QString &)> status;
    // The layouts' folder; the program's report path when empty.
    QString reports_folder;

    // Window state: the boxes' couriers and customers (0: all, or none, as each box says).
    int courierid = 0;
    int customerid = 0;
    int customerid_szamlazatlan = 0;
    int utanvetkezelesugyfel = 0;
    int customerid_ki = 0;

    // The start dates of the pickers, from the workstation's today.
    struct start_dates {
        QDate today, noon, uninvoiced_first;
    };
    static start_dates opening_dates(QDate today);

    // Opening: cCourier (the depot group's active couriers for a depot user, all
    // active ones for others, by name) and its copy tmpKiszallitoFutarok.
    void load_couriers();
    core::Cursor *couriers() const;
    core::Cursor *settlement_couriers() const { return settlement_couriers_.get(); }
    // Closing: the courier cursors go.
    void close_window();

    // The customer choice: the chooser's key (-1 cancelled) into the property;
    // the name to show, empty when cancelled.
    QString choose_customer(int &property, const core::Value &chosen_key);

    // Morning and noon boxes.
    void morning_print(QDate day, bool ev);
    void noon_print(QDate day);
    // The last run's rows of a feed table; nothing without the table.
    void export_feed(const QString &table);
    void noon_details(QDate day);
    // Delivery list of the chosen courier (courierid): print or Excel.
    void delivery_list(QDate day, bool to_sheet);

    // Delivered shipments of a period for customerid.
    void delivered_excel(const report_period &p);
    void delivered_dbf(const report_period &p);
    // The delivery-confirmation file's fields.
    static const std::vector<platform::dbf_field> &confirmation_fields();
    // The period's delivered shipments in cdelivered, loaded anew. `narrow`: the
    // columns the caller reads for every row (see table_adapter); empty: all.
    const core::Cursor *delivered_list(const report_period &p, const std::vector<QString> &narrow = {});
    // What the delivered-shipments sheet and the confirmation file read of every
    // delivered shipment: their selection's columns and their own.
    static const std::vector<QString> &delivered_columns();
    // The selected rows of cdelivered with the sheet's 26 or the file's 21 columns; none when nothing was selected.
    std::unique_ptr<core::Cursor> delivered_sheet_rows(const core::Cursor &delivered) const;
    std::unique_ptr<core::Cursor> confirmation_rows(const core::Cursor &delivered) const;

    // Uninvoiced, settlement and consignee-pays boxes.
    void uninvoiced_print(const report_period &p);
    void uninvoiced_export(const report_period &p);
    void settlement_print(const report_period &p, int courier);
    void settlement_export(const report_period &p, int courier);
    void consignee_pays_export(QDate day);
    // The place of delivery of a row of the view pickups: name, address, contact.
    struct place {
        QString nev, cim, kontakt;
    };
    static place delivery_place(const core::Cursor &c, int recno);

    // Receivables and cash-on-delivery boxes.
    void receivables_export();
    // Builds the internal list's feed table for the period; false when nothing was found.
    bool build_internal_list(const report_period &p);
    // What the internal list and the cash-on-delivery handling export read of
    // every delivered shipment: their selections' columns and their own.
    static const std::vector<QString> &internal_list_columns();
    static const std::vector<QString> &cod_handling_columns();
    // The selected rows of cdelivered with the internal list's 7 columns (by
    // sender) or the handling export's 9; none selected, no rows.
    std::unique_ptr<core::Cursor> internal_list_rows(const core::Cursor &delivered) const;
    std::unique_ptr<core::Cursor> cod_handling_rows(const core::Cursor &delivered) const;
    void internal_list_export(QDate day);
    void internal_list_print(QDate day);
    void cod_handling_export(const report_period &p);
    void payouts(const report_period &p);

    static constexpr const char *uninvoiced_feed = "riport_szamlazasi_tetelek";
    static constexpr const char *cod_feed = "utanvetkezeles_belso_lista";

    // Shared with the further boxes of the window.
    bool run_program(const QString &name, std::vector<core::Value> args);
    // The layout over the rows, preview first; false when it could not be made or printed.
    bool print_layout(const QString &layout, const core::Cursor &rows);
    std::unique_ptr<db::Connection> local() const;

private:
    std::optional<QString> courier_name(int courier) const;
    bool settlement_records(const report_period &p, int courier);
    void show_status(const QString &text) const;

    services::catables &ca_;
    QWidget *parent_;
    std::unique_ptr<core::Cursor> settlement_couriers_;
};

} // namespace reporting
