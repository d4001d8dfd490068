#pragma once

#include "core/value.h"

#include <QString>

namespace services {
class catables;
}

namespace invoicing {

// The title of a reversing document.
inline const char *const storno_cim = "SZÁMLÁVAL EGY TEKINTET ALÁ ESŐ OKIRAT";

struct szamla_storno_eredmeny {
    enum class allapot {
        stornozva,       // the invoice is cancelled and its reversing document stored
        ismeretlen,      // no invoice has the number
        mar_stornozva,   // cancelled before (by another workstation too)
        hiba,            // a step failed: everything rolled back, `hiba` says why
    } vege = allapot::hiba;
    core::Value uj_szamlaszam;   // the reversing document's number (stornozva)
    core::Value korabbi_storno;  // mar_stornozva: its new_invoice_header_id, null when it has none
    QString hiba;                // the server's text
};

// Reverses an issued invoice as one unit of work: the mark (storno, pickup_id
// NULL) by a statement that changes only a header not cancelled yet, the
// release of its shipments and lines, a number from the counter of the
// invoice's own business line, the reversing header with every amount negated
// (report_file as given, printed_copies 1, the title, prev_invoice_header_id;
// the rest copied), its lines copied in key order with the four amounts
// negated, new_invoice_header_id, and for a header that names a real shipment
// the events 35 "Er.Számla: " and "St.Számla: ". Any failure rolls it all back,
// the counter included. Shows no box; the caller prints after it.
szamla_storno_eredmeny szamla_storno(services::catables &ca, const core::Value &number, const QString &report_file);

} // namespace invoicing
