#pragma once

#include "core/decimal.h"
#include "core/value.h"
#include "invoicing/szamla_keszites.h"
#include "platform/messages.h"

#include <QString>
#include <vector>

namespace services {
class catables;
}

namespace waybills {

// The amounts of a one-line invoice from its net fee and VAT fraction, by the
// program's one rounding rule (halves up).
struct egysoros_osszegek {
    core::Decimal netto;      // the fee
    core::Decimal afa;        // fee times the fraction, two decimals
    core::Decimal brutto;     // the line's gross: fee plus VAT
    core::Decimal gross_sum;  // the header's gross in whole forints
    core::Decimal total;      // what is paid in cash: to the nearest 5 forints
};
egysoros_osszegek egysoros_osszegek_of(const core::Decimal &fee, const core::Decimal &fraction);

// The issuer's part of a new header and a box shown once the unit of work has ended.
using invoicing::szamla_kiallito;
using invoicing::szamla_uzenet;

struct szamla_generalas_eredmeny {
    enum class allapot {
        uj,       // numbered, stored and linked now
        meglevo,  // the shipment's invoice of an earlier press, linked again
        hiba,     // nothing stored: the unit was rolled back
    };
    allapot state = allapot::hiba;
    core::Value szamlaszam;  // the linked invoice's number; null on failure
    std::vector<szamla_uzenet> uzenetek;
    bool ok() const { return state != allapot::hiba; }
};

// Creating or finding the one-line cash invoice of a consignee-paid shipment,
// as one unit of work: the shipment row is locked first, so two workstations
// pressing at once end in one invoice; a shipment without its own header is
// numbered from its business line's counter (zub), gets its header and line,
// and the number goes onto the shipment. Any failure rolls it all back, the
// counter included. On success cinvoice_header and cinvoice_detail hold the
// invoice; the caller closes them. A shipment already linked to another
// invoice (of the invoice run, or typed in) is refused, not invoiced twice.
// Shows nothing itself (the facade's own boxes aside): its messages come back.
szamla_generalas_eredmeny szamla_generalas(services::catables &ca, int pickup_id, bool zub, const szamla_kiallito &kiallito);

// "Számla nyomtatás" after the form's save: the company identity of the
// shipment's business line, the invoice above, its messages, then after the
// commit the print (straight to the printer) and event 24. Every way out
// closes the invoice cursors (and cCustomer when this opened it) and loads the
// user's own business line again.
szamla_generalas_eredmeny szamla_kiallitas(services::catables &ca, int pickup_id, int customer_id, bool zub);

} // namespace waybills
