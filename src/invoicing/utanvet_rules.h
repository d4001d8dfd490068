#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace services {
class catables;
}

namespace invoicing {

// "Utánvét kezelés": the delivered cash-on-delivery shipments of every
// business line whose acceptance by the sender is not recorded yet, their
// receipts, the sent-back and accepted marks and the repair of the collected state.
class utanvet_rules {
public:
    // reports_folder: where the two layouts lie; empty, the reports folder of
    // the working folder (never the report folder of the settings).
    explicit utanvet_rules(services::catables &ca, QString reports_folder = {});
    ~utanvet_rules();
    utanvet_rules(const utanvet_rules &) = delete;
    utanvet_rules &operator=(const utanvet_rules &) = delete;

    // A depot user (level 1 and below) gets "Ehhez nincs jogosultsága!".
    static bool may_open();

    // Loads cPay_at_delivery in the order alap; false after "A letöltés nem sikerült!".
    bool load();

    // The grid's columns in their order.
    struct column {
        const char *field;
        const char *heading;
        bool editable = false;
    };
    static const std::vector<column> &grid_columns();
    // What the list loads for every row: the grid's columns and those the rules
    // read for each row (the return mode of the filter and the marks). The
    // layouts' other columns of a row (shipper, bank) are read by its key.
    static const std::vector<QString> &list_columns();
    core::Cursor *list() const;
    // "<n> rekord."
    QString status() const;

    struct colours {
        QColor background;
        QColor text;
    };
    // By the days from the pickup date to today.
    static colours age_colours(const core::Value &pickup_date, const QDate &today);
    colours row_colours(int recno) const;

    // The filter inputs; filter_passes() tells which rows show.
    bool mode_filter = false;
    int mode = 2;
    QString tracking_filter;
    QString sender_filter;
    bool filter_passes(int recno) const;
    // No row is filtered until the next change of the inputs (after printing and the repair).
    void lift_filter();
    // Typed filter text as the boxes keep it: upper case.
    static QString filter_text(const QString &typed) { return typed.toUpper(); }

    // Called after the list's rows, marks or order changed (the grid redraws).
    std::function<void()> changed;
    // The progress of a long walk: done of total.
    std::function<void(int done, int total)> progress;
    std::function<void(const QString &)> status_changed;

    // The receipts of the ticked rows in two copies, then the sent-back marks of
    // day D on Yes. False when nothing was marked.
    bool print_receipts(const QDate &day);
    // The summary of the amounts sent back on day D, within the filter.
    void print_summary(const QDate &day);

    // Closing: the lookup of a typed waybill number; true when "Mentés" may run.
    bool lookup(const QString &typed);
    bool can_save() const { return found_ >= 0; }
    // The previous working day of today at 12:00:00.
    QDateTime proposed_acceptance() const;
    // Records the acceptance moment on the looked-up shipment.
    bool save_acceptance(const QDateTime &when);

    // Every delivered COD shipment collected as it was delivered, then the list again.
    bool repair();
    void close();

    static const QString list_name;

private:
    bool marked_update(int recno, const QDateTime &t0);
    void notify();
    void set_status(const QString &text);
    bool run_layout(const QString &name, const std::function<bool(const core::row_view &)> &filter);

    services::catables &ca_;
    QString reports_;
    QString status_;
    int found_ = -1;
    QString found_number_;
};

} // namespace invoicing
