#pragma once

#include "db/filter.h"
#include "reporting/riportok_rules.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

namespace reporting {

// The report centre's further boxes, without a window: notification, completed
// pickups, returned goods, live returns, open cases, handled documents with the
// DPD staging, and the sales page. Every press closes the shared cursors it
// opened and its own work cursors, whatever its outcome.
class riport_dobozok {
public:
    riport_dobozok(services::catables &ca, riportok_rules &centre, QWidget *parent = nullptr);

    // Window state of these boxes.
    int customeridvisszaru = -1;    // returned goods: -1 before a choice, 0 after a cancelled one
    int customerid_elovissza = 0;   // live returns: 0 all customers
    int kezeltokmanyokugyfel = 0;   // handled documents: 0 selects no shipment
    bool vangrafikon = false;       // the sales chart has been drawn

    // Notification report: the day's rows, sorted; none when nothing was taken.
    std::unique_ptr<core::Cursor> notification_rows(QDate day);
    void notification_print(QDate day);

    // Completed pickups of a day: the sheet, with the count in the status bar meanwhile.
    void completed_pickups_export(QDate day);

    // Returned goods of customeridvisszaru in the period; none when nothing was selected.
    std::unique_ptr<core::Cursor> returned_goods_rows(const report_period &p);
    void returned_goods_export(const report_period &p);
    void returned_goods_print(const report_period &p);

    // The live-return feed table, refilled; no days: every live return not received yet.
    static constexpr const char *live_return_feed = "riport_elovissza";
    void riport_elovissza(std::optional<QDate> first, std::optional<QDate> last, int customer);
    void live_returns_print(bool date_filter, const report_period &p);
    void live_returns_export(bool date_filter, const report_period &p);

    // Open cases of the period in the work cursor cDelivery of the session, ordered
    // by irsz; the caller closes it. None (and no cursor) when there is none.
    core::Cursor *open_cases_rows(const report_period &p);
    // What the open-cases sheet reads of every listed shipment.
    static const std::vector<QString> &open_cases_columns();
    void open_cases_export(const report_period &p);

    // Handled documents: the feed table for the period and customer.
    static constexpr const char *handled_feed = "kezelt_okmanyok";
    void riport_kezelt_okmanyok(const QString &from, const QString &until, int customer);
    void handled_export(const report_period &p);
    void handled_print(const report_period &p);
    // The filter press keeps the period; the chooser's condition then offers
    // exactly the customers with a handled document received in it. Nothing is
    // marked on the server, so workstations never see each other's filter.
    void handled_filter(const report_period &p);
    // Before any filter press the box's own dates serve.
    db::filter handled_chooser_condition(const report_period &box_dates) const;
    // DPD staging of the delivery-list box's courier (the centre's courierid) and day.
    void dpd_staging(QDate day);

    // Sales page.
    enum class online_list { today_promo, all_promo, unpriced_promo, unpriced_base, today_base };
    void online_customers(online_list which);
    void turnover(const report_period &p);
    void last_shipments();
    void idle_customers();
    // The chart's 31 rows of 2013 as the cursor history; false when the read failed or it was drawn already.
    bool load_chart();
    core::Cursor *history() const { return history_.get(); }
    void close_window() { history_.reset(); }

private:
    bool live_returns_open(bool date_filter, const report_period &p, std::unique_ptr<core::Cursor> &rows);
    bool handled_open(const report_period &p, std::unique_ptr<core::Cursor> &rows, bool &exists);
    void server_list(const QString &sql, const std::vector<core::Value> &params);

    services::catables &ca_;
    riportok_rules &centre_;
    QWidget *parent_;
    std::optional<report_period> handled_period_;
    std::unique_ptr<core::Cursor> history_;
};

} // namespace reporting
