#pragma once

#include "depot/arrival_notices.h"
#include "depot/arrival_rules.h"
#include "depot/routing_label.h"

namespace depot {

// What the arrival panel sends out: the routing label and the consignee's
// arrival e-mail and SMS.
class arrival_outputs : public arrival_hooks {
public:
    explicit arrival_outputs(scan_rules &station) : label(station), notices(station) {}

    routing_label_printer label;
    arrival_notices notices;

    void routing_label(arrival_rules &a) override { label.print(a); }
    void sendmail(arrival_rules &a) override { notices.sendmail(a); }
    void sendsms(arrival_rules &a) override { notices.sendsms(a); }
};

} // namespace depot
