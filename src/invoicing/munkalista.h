#pragma once

#include "core/cursor.h"
#include "core/decimal.h"
#include "core/value.h"

#include <QString>
#include <memory>
#include <vector>

namespace invoicing {

// The work list of the invoice run, tmpFuvarlevelszamok: one row per waybill to
// be billed, plus at most one discount row and one fuel-surcharge row. Its 61
// fields keep the order that issuing and the attachment export read.
namespace munkalista {

const core::Schema &schema();

// The running number has three digits: the rows a list can ever hold,
// removed and surcharge rows included.
inline constexpr int max_rows = 999;

// An empty work list with its three tags (sorszam descending, konsz, cimzett)
// in sorszam order: the newest waybill first, the surcharge rows last.
std::unique_ptr<core::Cursor> create();

// The 25 option flags of a shipment, in the work list's order.
const std::vector<QString> &option_flags();

// The payer of a shipment: the cost-bearing partner when it is set, else the
// customer's paying parent when it is above 0, else the customer (NULL as 0).
std::int64_t payer(const core::Value &expense_incuring_partner_id, const core::Value &customer_expense_incuring_id,
                   const core::Value &customer_id);

// The consignee address text: postal code, city and street, each trimmed and
// joined by ", "; a NULL part is left out together with its separator.
QString address_text(const core::Value &postal_code, const core::Value &city, const core::Value &street);

// The consolidation key: receiver day yyyymmdd, service id (2 digits), shipment
// type id (2 digits), payer (7 digits), then the MD5 digest (lower-case hex) of
// the trimmed lower-case consignee name joined to the trimmed lower-case address.
QString consolidation_key(const QDateTime &receiver_date, std::int64_t service_id, std::int64_t shipment_type_id,
                          std::int64_t payer, const QString &consignee_name, const QString &address);

// The row of a waybill from the current row of a shipment list cursor (the
// columns of the view pickups): fee and VAT at `vat_fraction`, running number
// `sorszam`, `delivery_options` as the service text. A value that does not fit
// its field throws core::value_error when the row is appended.
std::vector<core::Value> waybill_row(const core::Cursor &shipment, const core::Decimal &vat_fraction, int sorszam,
                                     const QString &delivery_options);

// A surcharge row (discount or fuel): zero amounts, blank key, running number
// and count 0, its kind flag set; `receiver_date` may be null.
std::vector<core::Value> surcharge_row(bool discount, const core::Value &receiver_date);

// Field positions the run reads often.
struct fields {
    int fuvarlevelszam, fuvardij, afa, brutto, pickup_id, consignee_name, receiver_date, packs, weight, sorszam, n,
        expense_id, shipment_value, shipment_pay_at_delivery_amount, addicionalis_dij, konszolidalt, fuvardij_konsz,
        packs_konsz, weight_konsz, shipment_value_konsz, shipment_PADA_konsz, addicionalis_dij_konsz, felvetel_irsz,
        cimzett_irsz, shipment_type_id, service_type_id, indexkulcs, delivery_pay_at_delivery,
        delivery_replacement_shipment, delivery_pickup_request, kedvezmenysor, uzemanyagsor, fixed_cost;
};
const fields &field();

// A flag cell as every decision of the run reads it: NULL counts as false.
inline bool flag(const core::Cursor &c, int recno, int column)
{
    const core::Value &v = c.value(recno, column);
    return !v.is_null() && v.to_bool();
}

inline bool is_surcharge(const core::Cursor &c, int recno)
{
    return flag(c, recno, field().kedvezmenysor) || flag(c, recno, field().uzemanyagsor);
}

} // namespace munkalista
} // namespace invoicing
