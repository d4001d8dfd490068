/*
 * Joins two session cursors by hand into a new in-memory cursor. The invoice lines must already be
 * open as cinvoice_detail; the shipments are opened here as cpickups, filtered to one invoice, and
 * closed before each return that follows. Shipments are first hashed by tracking number, then the
 * lines are walked in key order and look theirs up. Where packs, weight and net price stand on the
 * line they win over the shipment's own. A null result also comes back when cinvoice_detail is not
 * open.
 */
#include "invoicing/szamla_melleklet.h"

#include "core/decimal.h"
#include "services/catables.h"

#include <QHash>
#include <algorithm>

namespace invoicing {

using core::Decimal;
using core::Value;
namespace type = core::type;

namespace {

// The set() calls below find these columns by their text, so a rename here needs the same rename
// there. The accented names are the reason why set() reads its names as UTF-8.
const core::Schema &melleklet_schema()
{
    static const core::Schema s(std::vector<core::column>{
        {QStringLiteral("sorszam"), type::I},
        {QStringLiteral("felado_azon"), type::I},
        {QStringLiteral("fuvar_szam"), type::V(20)},
        {QStringLiteral("szlaszam"), type::I},
        {QStringLiteral("datum"), type::V(10)},
        {QStringLiteral("atvet_datum"), type::V(10)},
        {QStringLiteral("atvet_ido"), type::V(5)},
        {QStringLiteral("atvet_nev"), type::V(50)},
        {QStringLiteral("atvet_ft"), type::N(10, 2)},
        {QStringLiteral("cimzett_ceg"), type::V(50)},
        {QStringLiteral("cimzett_nev"), type::V(100)},
        {QStringLiteral("cimzett_irszam"), type::I},
        {QStringLiteral("cimzett_varos"), type::V(50)},
        {QStringLiteral("cimzett_utca"), type::V(100)},
        {QStringLiteral("cimzett_tel"), type::V(101)},
        {QStringLiteral("darab"), type::I},
        {QStringLiteral("suly"), type::N(10, 3)},
        {QStringLiteral("visszaru"), type::C(1)},
        {QStringLiteral("utanvet_ft"), type::N(10, 2)},
        {QStringLiteral("sztorno"), type::C(5)},
        {QStringLiteral("atvet_egyeb"), type::C(13)},
        {QStringLiteral("felado_ceg"), type::V(100)},
        {QStringLiteral("kod"), type::C(3)},
        {QStringLiteral("bizonylatszam"), type::V(50)},
        {QStringLiteral("fuvardij"), type::N(10, 2)},
        {QStringLiteral("kuldemeny_erteke"), type::N(10, 2)},
        {QStringLiteral("szolgaltatasok"), type::V(50)},
        {QStringLiteral("szallitasi_mod"), type::V(50)},
        {QStringLiteral("nettó"), type::N(10, 2)},
        {QStringLiteral("ÁFA"), type::N(10, 2)},
        {QStringLiteral("bruttó"), type::N(10, 2)},
    });
    return s;
}

// Trimming lets a padded tracking number match an unpadded one. Null and blank both end as empty
// text, which the join reads as "no shipment".
QString text_of(const Value &v)
{
    return v.is_null() ? QString() : v.to_text().trimmed();
}

// Null gives an empty text, not a null; 5 March 2024 gives "2024.03.05", which just fills the
// column's 10 characters.
Value day_of(const Value &v)
{
    return v.is_null() ? Value(QString()) : Value(v.as_datetime().toString(QStringLiteral("yyyy.MM.dd")));
}

Value time_of(const Value &v)
{
    return v.is_null() ? Value(QString()) : Value(v.as_datetime().toString(QStringLiteral("HH:mm")));
}

bool flag(const Value &v)
{
    return !v.is_null() && v.to_bool();
}

} // namespace

std::unique_ptr<core::Cursor> szamla_melleklet(services::catables &ca, const Value &number)
{
    core::Cursor *lines = ca.session().find(QStringLiteral("cinvoice_detail"));
    if (!lines)
        return nullptr;
    // Closing first makes sure that the cursor found below was opened with this invoice's filter.
    ca.close_pickups3();
    ca.open_pickups3(db::filter("where invoice_header_id = ?", {number}));
    core::Cursor *shipments = ca.session().find(QStringLiteral("cpickups"));
    if (!shipments || shipments->count() == 0) {
        ca.close_pickups3();
        return nullptr;
    }
    // Maps a tracking number to its row number in cpickups, so the entries hold only while that
    // cursor stays open. If two shipments share a number, the one inserted later replaces the
    // earlier.
    QHash<QString, int> by_number;
    for (int recno : shipments->visible_rows())
        by_number.insert(text_of(shipments->value(recno, shipments->column_index(QStringLiteral("tracking_number")))), recno);

    const int key = lines->column_index(QStringLiteral("invoice_detail_id"));
    // Row numbers are sorted, not the cursor, and values are read by row number, so the caller's
    // cinvoice_detail keeps its order and its current row.
    std::vector<int> order = lines->visible_rows();
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return lines->value(a, key).to_int(0) < lines->value(b, key).to_int(0);
    });

    auto out = std::make_unique<core::Cursor>(QStringLiteral("melleklet"), melleklet_schema());
    for (int line : order) {
        auto l = [&](const char *column) { return lines->value(line, lines->column_index(QString::fromLatin1(column))); };
        out->append_blank();
        auto set = [&](const char *column, const Value &v) { out->set(QString::fromUtf8(column), v); };
        set("sorszam", l("invoice_detail_id"));
        set("nettó", l("net_price"));
        set("ÁFA", l("vat_value"));
        set("bruttó", l("gross_price"));
        const auto found = by_number.constFind(text_of(l("tracking_number")));
        // The empty test is needed besides the lookup: a shipment without a number would sit in
        // the hash under the empty text and would attract the surcharge lines.
        if (text_of(l("tracking_number")).isEmpty() || found == by_number.constEnd())
            continue;
        // s() reads the current row, unlike l(), so the cursor has to be moved before the first
        // s() call.
        shipments->go_to(*found);
        auto s = [&](const char *column) { return shipments->get(QString::fromLatin1(column)); };
        // Drives four columns together: visszaru, sztorno, atvet_egyeb and kod.
        const bool final_return = flag(s("delivery_final_return"));
        set("felado_azon", s("customer_id"));
        set("fuvar_szam", s("tracking_number"));
        set("szlaszam", s("invoice_header_id"));
        set("datum", day_of(s("pickup_date")));
        set("atvet_datum", day_of(s("receiver_date")));
        set("atvet_ido", time_of(s("receiver_date")));
        set("atvet_nev", s("receiver"));
        set("atvet_ft", s("shipment_pay_at_delivery_amount"));
        set("cimzett_ceg", s("consignee_contact"));
        set("cimzett_nev", s("consignee_name"));
        set("cimzett_irszam", s("consignee_postal_code"));
        set("cimzett_varos", s("consignee_city"));
        set("cimzett_utca", s("consignee_street"));
        set("cimzett_tel", Value(text_of(s("consignee_phone")) + u' ' + text_of(s("consignee_mobile_phone"))));
        set("darab", l("packs").is_null() ? s("shipment_packs") : l("packs"));
        // The shipment's measured weight is used when both parts are null. Otherwise rest counts
        // tenths: weight 12 and rest 5 give 12 + 5/10 = 12.5.
        if (l("weight").is_null() && l("rest").is_null())
            set("suly", s("shipment_weight_measured"));
        else
            set("suly", Value(Decimal::from_int(l("weight").to_int(0)) +
                              Decimal::from_int(l("rest").to_int(0)).divided(Decimal::from_int(10), 3)));
        set("visszaru", Value(final_return ? QStringLiteral("1") : QStringLiteral(" ")));
        set("utanvet_ft", s("shipment_pay_at_delivery_amount"));
        set("sztorno", Value(final_return ? QStringLiteral("True") : QStringLiteral("False")));
        set("atvet_egyeb", Value(final_return ? QStringLiteral("VÉGLEG VISSZA") : QString()));
        set("felado_ceg", s("customer_name"));
        set("kod", Value(final_return ? QStringLiteral("V09") : QString()));
        set("bizonylatszam", s("registration_number"));
        set("fuvardij", l("net_price").is_null() ? s("transportation_cost") : l("net_price"));
        set("kuldemeny_erteke", s("shipment_value"));
        set("szolgaltatasok", Value(services::catables::service_text(*shipments).left(50)));
        set("szallitasi_mod", s("service_description"));
    }
    // Not earlier, since s() and service_text read the shipment's row inside the loop.
    ca.close_pickups3();
    return out;
}

} // namespace invoicing
