#pragma once

#include "core/decimal.h"
#include "core/value.h"
#include "platform/messages.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

namespace services {
class catables;
}

namespace invoicing {

// The issuer's part of a new header, from the company identity loaded at the
// moment (the business line that issues) and the workstation's invoice telephone.
struct szamla_kiallito {
    QString header_text;        // sregcim1, sregcim2, sregado1, sregado2, sregtel2 joined by CR
    QString bank;               // sregbank1 and sregbank2 joined by CR
    QString report_file;        // reportpath + sszamlariport
    QString registration_name;  // sregnev1
    static szamla_kiallito from_globals();
};

// A box to show once the unit of work has ended: never while it holds rows.
struct szamla_uzenet {
    platform::messages::icon icon;
    QString title;
    QString text;
};

// What a header stores of the gross total: the gross sum in whole forints, and
// the amount payable, which a cash buyer pays to the nearest 5 forints (halves
// away from zero, as every rounding of the program).
core::Decimal gross_sum_of(const core::Decimal &brutto);
core::Decimal payable_of(const core::Decimal &brutto, bool cash);

// The virtual lookup key of a header of the invoice run: the moment of issue as
// the number yyyymmddhhmmss.
std::int64_t virtual_pickup_id(const QDateTime &moment);

// One invoice line as it is written.
struct szamla_sor {
    core::Value name, gid, amount, unit, net_price_per_unit, net_price, vat_category, vat_value, gross_price;
    // The shipment's part; null on surcharge, extra cost and item lines (an item
    // line has an empty tracking number).
    core::Value tracking_number, pickup_id, consignee_name, receiver_date, shipment_type, packs, weight, rest, service_type,
        delivery_options;
};

// A shipment the invoice bills: its number goes onto it with event 34.
struct szamla_belyeg {
    core::Value pickup_id;
    QString tracking_number;
    // Its invoice number when it was listed (null or 0: none); the stamp
    // requires that it has not been billed on another invoice since.
    core::Value listed_invoice;
    bool konszolidalt = false;  // billed on a consolidated invoice
};

// Everything an issue writes, gathered beforehand from the run's state.
struct uj_szamla {
    bool zub = false;       // the buyer's business line: the counter
    bool azonnali = false;  // an instant-line buyer: division 2
    core::Value customer_id;
    int payment_type_id = 2;
    QString customer_name, customer_address, customer_vat, customer_financial_name, customer_financial_address;
    QDateTime moment;  // the moment of issue: creation date, lookup key, event time
    QDate actual_date, payment_deadline;
    core::Decimal net_sum, vat_category_1_value, vat_category_2_value, vat_category_3_value, vat_sum, brutto;
    QString vat_category_1, vat_category_2, vat_category_3;  // the captions of rates 1 to 3
    bool special_invoice = false;
    core::Value invoice_title;  // a text for an item invoice, null for the work list
    QString invoice_note;       // empty: NULL
    int printed_copies = 1;     // so the first print gives the copy as well
    szamla_kiallito kiallito;
    std::vector<szamla_sor> lines;
    std::vector<szamla_belyeg> stamps;
};

struct szamla_keszites_eredmeny {
    bool ok = false;
    core::Value szamlaszam;  // the new number; null on failure
    std::vector<szamla_uzenet> uzenetek;
};

// Issues an invoice as one unit of work: the number from the buyer's line's
// counter, the header (found again by its number), every line, every shipment's
// stamp with its event 34, and the buyer's last invoice date. Any failure rolls
// it all back, the counter included, so no number is lost; the messages say
// which step failed. On success cinvoice_header and cinvoice_detail hold the new
// invoice for its print; the caller closes them. Of the program-wide state it
// reads only the user's code (for the events), so workstations may issue side by side.
szamla_keszites_eredmeny szamla_keszites(services::catables &ca, const uj_szamla &szamla);

} // namespace invoicing
