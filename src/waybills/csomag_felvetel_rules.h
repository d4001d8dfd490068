#pragma once

#include "core/value.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace services {
class catables;
}

namespace waybills {

// The rules of the new-package entry: the sender, the consignment's working
// values and the save that creates the shipment row (or takes over one that
// only depot scans made), presets it and hands it to the waybill data form.
class csomag_felvetel_rules {
public:
    explicit csomag_felvetel_rules(services::catables &ca);

    // The customer chooser and the customer editor on a new customer: a key, or -1.
    std::function<int()> choose_customer;
    std::function<int()> create_customer;
    // The waybill data form on the current row of cPickup, with the flags new
    // package, returns barred and cash payer.
    std::function<void(bool uj_csomag, bool visszaru_tiltas, bool kp)> open_waybill_form;

    // The sender block as the entry shows it.
    struct sender_fields {
        QString name, address1, address2, phone, fax, email, mobile;
    };
    const sender_fields &sender() const { return sender_; }

    bool customer_chosen() const { return chosen_; }
    int customer_id() const { return customer_id_; }
    const core::Value &postal_code() const { return postal_code_; }
    bool returns_barred() const { return returns_barred_; }
    bool cash_payer() const { return cash_payer_; }
    // The pickup_id insert_pickup gave for the last new row, -1 when it failed.
    int row_id() const { return row_id_; }

    // The characters the number box takes: a scanned package identifier, as
    // the procedures that take a waybill number accept it (the number itself
    // must fit the shipment's column, which the save checks).
    static constexpr int max_identifier = 32;

    // What the user typed; the save reads them and shows its normalised number back.
    QString contact;
    int packs = 1;
    QString tracking_number;

    // The magnifier and the "new" button: true when a sender was taken.
    bool choose_sender();
    bool create_sender();
    // "Új".
    void clear();

    // Blanks at both ends go, inner blanks become "_", and only what stands
    // before the first "_" stays: a scanned package identifier gives its number.
    static QString normalised(const QString &typed);

    // The dates of a new shipment at this moment: the previous working day and
    // today from 00:00 to 03:00:59 on any day but Monday, else only the delivery
    // date, the next working day (a null pickup date stays as the server made it).
    struct night_dates {
        core::Value pickup_date;  // null: leave the row's
        core::Value delivery_date;
    };
    night_dates dates_at(const QDateTime &now) const;

    enum class field { none, magnifier, contact, packs, tracking_number };
    struct outcome {
        bool done = false;           // the consignment went to the waybill form and the entry is cleared
        field focus = field::none;   // where the focus goes
    };
    // "Mentés".
    outcome save();

    // The stored procedure waybill_exists_but_empty: nonzero when the row exists
    // only through depot scans; 0 when it holds data, and after a failure (shown).
    int waybill_empty(const QString &number);

private:
    bool take_sender(int customer_id);
    outcome refuse(const QString &text, field focus);
    void preset_row(bool new_row);
    void hand_over_row();

    services::catables &ca_;
    sender_fields sender_;
    bool chosen_ = false;
    int customer_id_ = 0;
    core::Value postal_code_;
    bool returns_barred_ = false;
    bool cash_payer_ = false;
    int row_id_ = -1;
};

} // namespace waybills
