#pragma once

#include <QDate>
#include <QString>

namespace services {
class catables;
}

namespace invoicing {

// The buyer's invoice-waybill consignee: the consignee of its book coded "PKR"
// and its customer_id, created when missing and refreshed from the buyer's
// invoicewaybill_ columns, in one unit of work that holds the buyer's row, so
// two workstations choosing one buyer make one record and none is left
// without its code. Its key, or -1 after "Nem sikerült a címzett rekordot létrehozni!".
int szamlazasi_cimzett(services::catables &ca, int customer_id);

// The code of that consignee.
QString szamlazasi_cimzett_kod(int customer_id);

struct szamla_fuvarlevel {
    QString number;        // the invoice number: the waybill number
    int customer_id = 0;   // the buyer
    bool zub = false;      // the buyer's business line
    int postal_code = 0;   // the buyer's postal code: the delivery courier and depot group
    int consignee_id = -1; // the invoice-waybill consignee, -1 when there is none
    QDate datum;           // "Dátum:" of "Fuvarlevél létrehozása"
};

// The internal-post shipment that carries the paper invoice: made and
// completed in one unit of work (a refused step leaves no shipment), then
// handed over to the delivery courier for the day. True when it was made;
// the refusals show their messages. A failed hand-over shows the facade's box
// and still gives true.
bool fuvarlevelletrehozasa(services::catables &ca, const szamla_fuvarlevel &w);

} // namespace invoicing
