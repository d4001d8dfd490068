#pragma once

#include "imports/import_layouts.h"
#include "imports/text_reading.h"
#include "imports/work_table.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace services {
class catables;
}

namespace imports {

// The rules of "Importálás": a client's or partner's file is read into the
// local work table of its layout ("Beolvas"), and the rows are then made into
// consignee addresses and shipments on the server ("Importál"); rows that were
// not imported stay for "A maradék rekordok importálása". Every row of an
// import is one unit of work: its address, shipment, completion, courier,
// depot group and fee are stored together or not at all.
class importalas_rules {
public:
    importalas_rules(services::catables &ca, db::Connection &local);
    ~importalas_rules();
    importalas_rules(const importalas_rules &) = delete;
    importalas_rules &operator=(const importalas_rules &) = delete;

    // The menu row offers the form from this level; the form has no check of its own.
    static constexpr int lowest_level = 2;

    // The form's controls.
    layout chosen = layout::none;  // cbSema
    QString file;                  // txtFajl
    bool crlf = false;             // chkCRLF "Sor vége másik mód."
    bool tarifalassal = false;     // chkTarifalassal

    void choose_layout(layout l) { chosen = l; }
    // "Fuvarlevelek.XLS" names the customer in every row.
    bool customer_choice_enabled() const { return chosen != layout::fuvarlevelek_xls; }
    int customerid() const { return customerid_; }
    const QString &customer_name() const { return customer_name_; }
    // The chooser button: clears the customer, then takes the one chosen; a
    // cancelled chooser leaves none chosen and the name as it was.
    void choose_customer();
    // Takes a customer by its key; false (and none chosen) when there is no such customer.
    bool take_customer(int customer_id);

    // "Beolvas": true when the file was read and "Importál" is enabled.
    bool read();
    bool import_enabled() const { return import_enabled_; }
    bool retry_enabled() const { return retry_enabled_; }
    // "Importál" (once, then disabled) and "A maradék rekordok importálása".
    void import_first();
    void import_remaining();

    // The work table the grid shows; nullptr before a read or an import.
    core::Cursor *grid_rows() const;
    // The address layouts fit the grid's columns to their contents.
    bool fit_columns() const { return fit_columns_; }
    // What the last import stored (addresses or shipments).
    int imported() const { return imported_; }

    // The row services of the imports. The new key goes into row_id, -1 after a failure.
    int insert_address(int record_type, const core::Value &customer_id, const core::Value &name, const core::Value &contact,
                       const core::Value &city, const core::Value &postal_code, const core::Value &street,
                       const core::Value &phone, const core::Value &fax, const core::Value &mobile_phone,
                       const core::Value &email, bool online, const core::Value &last_activity,
                       const QString &tracking_number = {});
    int insert_pickup(const core::Value &tracking_number, const core::Value &customer_id, const core::Value &contact,
                      const core::Value &payment_type, const core::Value &weight, const core::Value &note,
                      const core::Value &pickup_courier_id, const core::Value &pickup_date, const core::Value &pickup_from,
                      const core::Value &pickup_until, const core::Value &packs);
    int row_id = -1;
    int consignee_id = 0;
    int own_consignee_id = 0;  // the customer's own consignee record (Holtan's pickup requests)

    // The imports, by layout; the argument tells the first run from a retry and changes nothing.
    void import_varnik(bool first);
    void import_rumpa(bool first);
    void import_holtan(bool first);
    void import_cimzett(bool first);
    void import_fuvarlevel(bool first);

    // What the form plugs in.
    std::function<int()> customer_chooser;             // the customer chooser; -1 when cancelled
    std::function<QString()> choose_export_file;       // the save dialog of the fee-failure list; "" when cancelled
    std::function<void(const QString &path)> open_file;
    std::function<void(const QString &text)> status;   // the status bar
    std::function<void()> rows_changed;                // the grid is to show grid_rows() again

    // Closes the work tables and the cursors the form opened.
    void close();

private:
    struct address_args;
    struct pickup_args;
    struct row_plan;
    struct row_outcome {
        bool saved = false;
        bool priced = false;   // a fee of 0 or more was stored
    };

    work_table &table_of(layout l);
    const layout_info *current() const { return layout_of(chosen); }
    void show_status(const QString &text) const;
    // The share of rows done, "67%", told when it changes.
    void show_progress(size_t done, size_t all);
    void changed() const;
    void report_refused(const std::vector<refused_row> &refused) const;
    void sheet_failed(const QString &error) const;

    bool read_text(const layout_info &l, qint64 audit_id);
    bool read_sheet(const layout_info &l);
    bool read_dbf_file();
    bool finish_read(work_table &t, const std::vector<std::vector<core::Value>> &rows, const std::vector<refused_row> &refused);
    std::optional<qint64> add_audit_row();
    struct partner_settings {
        core::Value tarvo_customer;
        QString zenobi_prefix;
    };
    std::optional<partner_settings> load_partner_settings();

    void run_import(bool first);
    row_outcome run_row(const row_plan &p);
    bool write_back(const QString &failure) const;
    void finish_semicolon(work_table &t, const QString &marker);
    // The end of every import: the listed rows offered as the fee-failure list,
    // the done rows removed, the retry button, the count.
    void end_of_import(work_table &t, const std::function<bool(int recno)> &listed, const std::function<bool(int recno)> &done,
                       bool fit, const QString &warning, const QString &count_caption);
    void offer_fee_failures(core::Cursor &list, const QString &warning);
    bool make_own_consignee();
    void import_semicolon_row(work_table &t, int recno, const row_plan &p, const QString &marker, int &count);
    // Lines are stored in transactions of up to chunk_lines lines, each line in
    // a savepoint of its own, so that a refused line is taken back alone while
    // the commits are few. The first chunks are short (1, 2, 4 ... lines): the
    // first lines reach the other workstations, and free the database, at once.
    // What marks a line as saved waits for its chunk's commit.
    static constexpr int chunk_lines = 256;
    void when_committed(std::function<void()> mark);
    // Commits the open chunk and then marks its saved lines; a failed commit is
    // told and marks none (the lines stay for the next run). rollback_chunk drops it.
    void end_chunk();
    void rollback_chunk();

    services::catables &ca_;
    db::Connection &local_;
    std::map<QString, std::unique_ptr<work_table>> tables_;  // by table name
    work_table *shown_ = nullptr;
    int customerid_ = 0;
    QString customer_name_;
    bool import_enabled_ = false;
    bool retry_enabled_ = false;
    bool fit_columns_ = false;
    int imported_ = 0;
    int shown_percent_ = -1;
    partner_settings settings_;
    bool chunk_open_ = false;
    int chunk_run_ = 0;  // lines run in the open chunk
    int chunks_done_ = 0;  // in this run
    std::vector<std::function<void()>> chunk_marks_;
};

} // namespace imports
