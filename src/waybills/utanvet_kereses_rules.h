#pragma once

#include <QString>

namespace services {
class catables;
}

namespace waybills {

// The cash-on-delivery trail of one waybill number: when the amount was
// collected, sent back to the sender and its receipt accepted, as three lines.
// Reads the shipment's pickup row and changes nothing; leaves no cursor open.
class utanvet_kereses_rules {
public:
    explicit utanvet_kereses_rules(services::catables &ca) : ca_(ca) {}

    // "Keresés" with the number as typed: the result box's text; a number
    // longer than the column, or holding a NUL, gets the reason instead.
    QString kereses(const QString &tracking_number);
    const QString &result() const { return result_; }

private:
    services::catables &ca_;
    QString result_;
};

} // namespace waybills
