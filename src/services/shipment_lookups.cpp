/*
 * Answers lookups about shipments: the short text listing a shipment's services, the postal code
 * of a pickup, and the courier and depot group that belong to a postal code. One table of flag
 * columns drives the service texts, whether they come from a cursor's current row or from a plain
 * row of values. The courier and group lookups run single-value queries, and two methods combine
 * them and write both results into the current row of the session's cPickup cursor.
 */
#include "platform/messages.h"
#include "services/catables.h"

#include <array>

namespace services {
namespace {

using platform::current_messages;
using icon = platform::messages::icon;

// Ties a flag column to the abbreviation that stands for it. Column names are read as Latin-1, but
// the abbreviations as UTF-8, since some carry accents.
struct service_flag {
    const char *column;
    const char *abbreviation;
};

// The order here is the order of the abbreviations in the service text and of the names from
// service_columns(). The array size has to match the entries: a size too large would leave null
// pointers at the end.
constexpr std::array<service_flag, 25> service_flags = {{
    {"delivery_document_handling", "DOK"},
    {"delivery_guaranteed", "GAR"},
    {"delivery_insurance", "B"},
    {"delivery_insurance_plus", "B+"},
    {"delivery_confidential", "BIZ"},
    {"delivery_return", "VÁ"},
    {"delivery_fragile", "TÖR"},
    {"delivery_one_by_one", "TÉT"},
    {"delivery_pickup_failed", "MAF"},
    {"delivery_pay_at_delivery", "UV"},
    {"delivery_fuel_surcharge", "ÜA"},
    {"delivery_improper_packaging", "CSOM"},
    {"delivery_replacement_shipment", "CSERE"},
    {"delivery_pay_refused", "FV"},
    {"delivery_distance_surcharge", "TF"},
    {"delivery_notification", "ÉRT"},
    {"delivery_sms_notification", "SMS"},
    {"delivery_email_notification", "EMAIL"},
    {"delivery_final_return", "VV"},
    {"delivery_live_return", "ÉV"},
    {"delivery_pickup_request", "ÁF"},
    {"delivery_pallet_replacement", "CSR"},
    {"delivery_truck1", "TGK1"},
    {"delivery_truck2", "TGK2"},
    {"delivery_mall", "NÁ"},
}};

// Guards the postal code lookups: null or text is turned away before a query is sent.
bool is_number(const Value &v)
{
    return v.type() == Value::kind::integer || v.type() == Value::kind::decimal;
}

// Pads the line number on the left to ten characters, so 718 gets seven blanks in front.
QString line_field(const std::source_location &where)
{
    return QString::number(where.line()).rightJustified(10, u' ');
}

} // namespace

// Describes the cursor's current row. Each abbreviation brings its own leading blank, so a row
// with the GAR and SMS flags set gives " GAR SMS". A column the cursor lacks, or one that is null,
// counts as not set.
QString catables::service_text(const core::Cursor &c)
{
    QString text;
    if (c.eof() || c.bof())
        return text;
    for (const auto &f : service_flags) {
        const int i = c.schema().index_of(QString::fromLatin1(f.column));
        if (i < 0)
            continue;
        const Value &v = c.get(i);
        if (!v.is_null() && v.to_bool())
            text += u' ' + QString::fromUtf8(f.abbreviation);
    }
    return text;
}

// Resolves the column names to positions once, so that applying the object to many rows needs no
// lookup by name.
catables::service_text_of::service_text_of(const core::Schema &s)
{
    for (const auto &f : service_flags)
        if (const int i = s.index_of(QString::fromLatin1(f.column)); i >= 0)
            flags_.emplace_back(i, f.abbreviation);
}

// The row must have the column order of the schema given to the constructor, because the stored
// positions index it directly.
QString catables::service_text_of::operator()(const std::vector<Value> &row) const
{
    QString text;
    for (const auto &[column, abbreviation] : flags_) {
        const Value &v = row[static_cast<size_t>(column)];
        if (!v.is_null() && v.to_bool())
            text += u' ' + QString::fromUtf8(abbreviation);
    }
    return text;
}

const std::vector<QString> &catables::service_columns()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const auto &f : service_flags)
            out.push_back(QString::fromLatin1(f.column));
        return out;
    }();
    return names;
}

// A cursor that is not open gives the same empty text as a row without services.
QString catables::Szolgaltatasok() const
{
    const core::Cursor *c = session_.find(QStringLiteral("cdelivery"));
    return c ? service_text(*c) : QString();
}

QString catables::Szolgaltatasok_cPickups() const
{
    const core::Cursor *c = session_.find(QStringLiteral("cpickups"));
    return c ? service_text(*c) : QString();
}

QString catables::Szolgaltatasok_cDelivered() const
{
    const core::Cursor *c = session_.find(QStringLiteral("cdelivered"));
    return c ? service_text(*c) : QString();
}

// Takes the shipper's postal code when the pickup names a shipper, otherwise the customer's. The
// result can be null when the pickup exists but its partner has no code; 0 is returned only after
// a failure, which is shown in a box with the line number from where.
Value catables::get_pickup_postal_code(const Value &ppickup_id, std::source_location where)
{
    try {
        const db::result_set r =
            conn_.query(QStringLiteral("SELECT CASE WHEN p.shipper_id IS NOT NULL THEN sh.postal_code ELSE c.postal_code END "
                                       "FROM pickup p LEFT JOIN customer c ON c.customer_id = p.customer_id "
                                       "LEFT JOIN shipper sh ON sh.shipper_id = p.shipper_id WHERE p.pickup_id = ?"),
                        {ppickup_id});
        // Thrown so that an unknown pickup takes the same path as a failed query: the box, then 0.
        if (r.rows.empty())
            throw db::error(db::error::kind::not_found, QStringLiteral("Nincs %1 azonosítójú küldemény.").arg(ppickup_id.to_text()));
        return r.rows.front().front();
    } catch (const db::error &e) {
        current_messages().box(icon::warning, QStringLiteral("HIBA"),
                               QStringLiteral("Hiba történt!\nLine: ") + line_field(where) + u'\n' + e.message());
        return Value(0);
    }
}

// The left join keeps a postal code that has no courier, which then gives null, the case the two
// setting methods below test for.
Value catables::Futar(const Value &ppostalcode)
{
    if (!is_number(ppostalcode))
        return {};
    return execute_scalar_sql_command(QStringLiteral("SELECT c.courier_id FROM postal_code p "
                                                     "LEFT JOIN courier c ON c.courier_id = p.courier_id WHERE p.postal_code = ?"),
                                      {ppostalcode});
}

Value catables::FutarNev(const Value &ppostalcode)
{
    if (!is_number(ppostalcode))
        return {};
    return execute_scalar_sql_command(QStringLiteral("SELECT c.name FROM postal_code p "
                                                     "LEFT JOIN courier c ON c.courier_id = p.courier_id WHERE p.postal_code = ?"),
                                      {ppostalcode});
}

Value catables::Korzet(const Value &ppostalcode)
{
    if (!is_number(ppostalcode))
        return {};
    // The column pads to its width on one backend and not on the other: the
    // group is the same text without the padding on both.
    Value group = execute_scalar_sql_command(QStringLiteral("SELECT depot_group FROM postal_code WHERE postal_code = ?"), {ppostalcode});
    // Null and other non-text results pass through unchanged; "A1" followed by blanks becomes
    // "A1".
    if (group.type() == Value::kind::text) {
        QString t = group.as_text();
        while (t.endsWith(u' '))
            t.chop(1);
        group = Value(t);
    }
    return group;
}

// Has three outcomes: null when the postal code is not a number, false when there is no courier
// for it or no current cPickup row, and true once both fields are set.
Value catables::FutarKorzetBeallitas(const Value &ppostalcode)
{
    if (!is_number(ppostalcode))
        return {};
    const Value courier = Futar(ppostalcode);
    const Value depot = Korzet(ppostalcode);
    if (courier.is_null())
        return Value(false);
    core::Cursor *c = session_.find(QStringLiteral("cPickup"));
    if (!c || c->eof())
        return Value(false);
    c->set(QStringLiteral("depot_group"), depot);
    c->set(QStringLiteral("pickup_courier_id"), courier);
    return Value(true);
}

// Works like FutarKorzetBeallitas but sets the delivery courier. When csaknulleseten is true, a
// courier already on the row is kept.
Value catables::FutarKorzetBeallitasKiszallitashoz(const Value &ppostalcode, const Value &csaknulleseten)
{
    if (!is_number(ppostalcode))
        return {};
    const Value courier = Futar(ppostalcode);
    const Value depot = Korzet(ppostalcode);
    if (courier.is_null())
        return Value(false);
    core::Cursor *c = session_.find(QStringLiteral("cPickup"));
    if (!c || c->eof())
        return Value(false);
    const bool only_when_empty = !csaknulleseten.is_null() && csaknulleseten.to_bool();
    // Courier and group change together or not at all, so the group stays in step with the
    // courier. With courier 7 on the row and the flag true, nothing is written and the result is
    // still true; with the flag false or null, both are overwritten.
    if (!only_when_empty || c->get(QStringLiteral("delivery_courier_id")).is_null()) {
        c->set(QStringLiteral("delivery_courier_id"), courier);
        c->set(QStringLiteral("depot_group"), depot);
    }
    return Value(true);
}

} // namespace services
