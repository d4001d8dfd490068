#pragma once

#include "core/cursor.h"
#include "core/value.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace depot {

class arrival_rules;
class scan_rules;

// The number an arrival SMS goes to: the digits of the mobile number (of the
// phone number when the mobile is empty), without a leading "06" and then "36",
// as "+36" and nine digits of a 20, 30 or 70 network. None, with the arrival
// log's lines of the refusal, otherwise.
std::optional<QString> sms_number(const QString &mobile, const QString &phone, QStringList *refusal);

// "&", "<", ">" and the double quote as HTML writes them in text.
QString html_escaped(const QString &text);

// The arrival e-mail and SMS of the arrival panel's saved shipment, each queued
// at most once per shipment as a row of the notice queue.
class arrival_notices {
public:
    explicit arrival_notices(scan_rules &station);

    void sendmail(arrival_rules &a);
    void sendsms(arrival_rules &a);

    // The subject and the body of the shipment's row of the view pickups, as
    // queued (before the apostrophe and control-character rule); the cursor's
    // current row.
    static QString email_subject(const core::Cursor &row);
    static QString email_body(const core::Cursor &row);
    static QString sms_text(const QString &waybill, const core::Value &pay_at_delivery);

private:
    enum class queued { yes, before, failed };
    queued queue(int pickup_id, int notification_type, const std::vector<core::Value> &row_values);
    bool read_shipment(int pickup_id);
    void log(const QString &text);

    scan_rules &station_;
};

} // namespace depot
