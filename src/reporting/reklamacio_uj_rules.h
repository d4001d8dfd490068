#pragma once

#include "reporting/reklamacio_rules.h"

#include <QDateTime>
#include <functional>

namespace reporting {

// The page "Új reklamáció": a claim taken from a customer, checked, and stored
// as one claim row with one detail row.
class reklamacio_uj_rules {
public:
    // The controls a failed check sends the focus to.
    enum class control { none, customer_button, contact_name, contact_phone, contact_email, description, reference, attached, type };

    // The customer box, filled from the chosen customer (each value trimmed).
    struct customer_box {
        QString name, address, street, phone, fax, email, mobile;
    };

    // What the page's inputs hold; the form copies its controls here before a
    // save and shows them again after it.
    struct input {
        QString contact_name, contact_phone, contact_email;
        QString description;  // the claim's text, line breaks and all
        QString reference;
        QString attached;
        Value type_id, code_id, handler_id;  // null: nothing chosen
    };

    explicit reklamacio_uj_rules(reklamacio_rules &window);

    // The customer chooser: the chosen customer_id, or -1 when cancelled. The
    // form opens ugyfel_v here, with the window hidden around it.
    std::function<int()> choose_customer;

    // Every input of both boxes emptied, no customer chosen; the reference
    // label keeps its text.
    void clear();

    // Runs the chooser and fills the customer box, replacing the contact name;
    // the customer's last_activity_date becomes the present moment. False when
    // cancelled or the customer cannot be read.
    bool pick_customer();
    bool customerstored() const { return customerstored_; }
    int customerid() const { return customerid_; }
    const customer_box &customer() const { return customer_; }

    input &values() { return input_; }
    const input &values() const { return input_; }

    // The type's description, trimmed, followed by "szám:".
    void choose_type(const Value &claim_type_id);
    const QString &reference_label() const { return reference_label_; }
    // A handler chosen: the present moment, to the minute, is its stamp.
    void choose_handler(const Value &user_id);
    QString handler_stamp_text() const;

    struct outcome {
        bool saved = false;
        control focus = control::none;
    };
    // "Mentés": the checks in order (the first that fails tells and names the
    // control for the focus), then that every typed text fits its column and
    // holds no NUL, the existence of the reference, then the claim
    // and its detail row in one unit of work; the list is read again keeping its
    // current claim, and the page is emptied.
    outcome save();

    // The claim's text as stored: SafeString line by line, the line breaks kept.
    static QString stored_text(const QString &text);

private:
    outcome refused(const QString &message, control focus) const;
    bool reference_exists(int type, const QString &reference, bool *is_number, qint64 *number) const;

    reklamacio_rules &window_;
    services::catables &ca_;
    bool customerstored_ = false;
    int customerid_ = 0;
    customer_box customer_;
    input input_;
    QString reference_label_ = QStringLiteral("Fuvarlevélszám:");
    QDateTime handler_moment_;
};

} // namespace reporting
