#pragma once

#include "services/catables.h"

#include <QString>

namespace shell {

// A free SMS queued by hand, for the outside gateway to send.
class sms_kuldes_rules {
public:
    explicit sms_kuldes_rules(services::catables &ca) : ca_(ca) {}

    static constexpr int number_length = 14;
    static constexpr int message_length = 254;
    static constexpr int lowest_level = 4;

    enum class outcome { nothing, queued, failed };
    // Nothing when the number or the message is empty; otherwise one waiting SMS
    // row, both texts trimmed and cleaned. A failure has shown the facade's box.
    outcome ment(const QString &number, const QString &message);

private:
    services::catables &ca_;
};

// The waiting SMS rows in the cursor cSMS and the line that counts them and the
// delivered ones; a snapshot of the moment it is loaded.
class sms_ertesitesek_rules {
public:
    explicit sms_ertesitesek_rules(services::catables &ca) : ca_(ca) {}

    static constexpr const char *cursor_name = "cSMS";

    // Loads cSMS and composes the information line; false when the list failed
    // (its box shown), the line then holding only the delivered count.
    bool load();
    const QString &info() const { return info_; }
    core::Cursor *list() const;
    void close();

private:
    services::catables &ca_;
    QString info_;
};

} // namespace shell
