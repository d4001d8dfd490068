#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

namespace services {
class catables;
}

namespace depot {

// The write-back of delivery results: a courier's dispatch list of a day or
// any waybill, and the save of who took the delivery over, or of a live (ÉV)
// or final (VV) return with its exception code, return goods, the exchange
// parcel and the collected cash. The values of the form live here; the form
// only shows them.
class visszairas_rules {
public:
    explicit visszairas_rules(services::catables &ca);
    ~visszairas_rules();

    // The menu row is level 2; a depot user (level 1) gets no form and no message.
    static bool access_allowed();

    // Couriers and exception codes; false when a load failed (the facade has
    // ended the program).
    bool open();
    // Closes every cursor of the facade and the two code lists.
    void close();

    core::Cursor *couriers() const;
    core::Cursor *dispatches() const;
    const core::Cursor &live_codes() const { return *ev_codes_; }
    const core::Cursor &final_codes() const { return *vv_codes_; }

    // The fields of the form.
    struct fields {
        QString waybill, receiver;
        core::Value receipt;                 // date and time, null when empty
        bool replacement_enabled = false;
        QString replacement_receiver;
        core::Value replacement_date;
        QString return_number;
        int return_packs = 0;
        bool ev = false, vv = false;
        QString ev_code, vv_code;            // the chosen code, empty when none
        QString note;
        bool save_enabled = true;
    };
    fields f;
    QDate picker_day;
    int courierid = 0;
    QString status;
    // The workstation's clock (the globals' clock unless set).
    std::function<QDateTime()> now;

    // Loads the courier's list of the picker's day and shows its first row.
    void choose_courier(int courier_id);
    // The fields from the list's current row.
    void show_row();
    void mai_datum() { f.receipt = core::Value(QDateTime(picker_day, QTime(12, 0))); }
    // The exchange parcel's "Mai dátum": false when the exchange fields are off.
    bool mai_datum_cserecsomag();

    // The shipment's number in a typed or scanned text: blanks become "_" and
    // what follows the first "_" (a parcel's suffix) is dropped.
    static QString shipment_number(const QString &typed);
    // Why a waybill number cannot be on any shipment (longer than the
    // column, or a NUL in it); empty when it can.
    static QString too_long_number(const QString &number);
    // Enter in the waybill box; true when the shipment was found.
    bool lookup();

    // Where the focus goes after a save.
    enum class focus { none, waybill, receiver, replacement_receiver, return_number, return_packs, note, ev_code, vv_code, save };
    struct save_result {
        bool stored = false;
        focus go = focus::none;
    };
    save_result save();

    // The delivery notice of a saved delivery, when the customer asks for it;
    // true when a row was queued.
    bool queue_delivery_notice(int pickup_id, const core::Value &customer_id);
    // The notice's HTML body of the shipment's row of the view pickups; every
    // value escaped for HTML.
    static QString notice_body(const core::row_view &r, const QString &customer_service_email);

    QString email_cim, email_targy;

private:
    void fill_from(const core::row_view &r);
    void clear_fields();
    void untick();

    services::catables &ca_;
    std::unique_ptr<core::Cursor> ev_codes_, vv_codes_;
};

} // namespace depot
