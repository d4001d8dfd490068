/*
 * Defines the in-memory work list used for invoicing and builds its rows. One schema text is the
 * source of the columns; the field positions and the list of option flags are derived from it once
 * and then reused. A shipment record is turned into a complete row by starting from blanks,
 * replacing nulls, and computing tax, payer and consolidation key. Surcharge rows start from the
 * same blanks but carry little more than a date and their kind.
 */
#include "invoicing/munkalista.h"

#include <QCryptographicHash>
#include <QStringList>

namespace invoicing::munkalista {

using core::Decimal;
using core::Value;

namespace {

// consignee_name is as wide as the shipment's own column (and the invoice
// line's), so that no consignee name is refused or cut on its way to the invoice.
const char *const schema_text =
    "fuvarlevelszam C(20), fuvardij N(12,2), afa N(12,2), brutto N(12,2), pickup_id N(8,0), consignee_id N(8,0), "
    "consignee_name C(100), cim C(200), receiver_date T, shipment_type C(20), packs N(8,0), weight N(10,1), "
    "service_type C(30), delivery_options C(100), sorszam N(3,0), n N(1,0), customer_id N(8,0), expense_id N(8,0), "
    "shipment_value N(11,2), shipment_pay_at_delivery_amount N(11,2), addicionalis_dij N(12,2), konszolidalt L, "
    "fuvardij_konsz N(12,2), packs_konsz N(8,0), weight_konsz N(10,1), shipment_value_konsz N(11,2), "
    "shipment_PADA_konsz N(11,2), addicionalis_dij_konsz N(12,2), felvetel_irsz N(4,0), cimzett_irsz N(4,0), "
    "shipment_type_id N(2,0), service_type_id N(2,0), indexkulcs C(80), "
    "delivery_pay_at_delivery L, delivery_insurance_plus L, delivery_replacement_shipment L, delivery_guaranteed L, "
    "delivery_document_handling L, delivery_insurance L, delivery_confidential L, delivery_notification L, "
    "delivery_return L, delivery_fragile L, delivery_one_by_one L, delivery_pickup_failed L, "
    "delivery_fuel_surcharge L, delivery_sms_notification L, delivery_improper_packaging L, delivery_pay_refused L, "
    "delivery_distance_surcharge L, delivery_email_notification L, delivery_final_return L, delivery_live_return L, "
    "delivery_pickup_request L, delivery_pallet_replacement L, delivery_mall L, delivery_truck1 L, delivery_truck2 L, "
    "kedvezmenysor L, uzemanyagsor L, fixed_cost L";

// Returns the value itself, not a reference; callers that bind it to a const reference keep the
// temporary alive until the end of their scope.
Value col(const core::Cursor &c, const char *name)
{
    return c.get(QString::fromLatin1(name));
}

Value zero_if_null(const Value &v)
{
    return v.is_null() ? Value(0) : v;
}

QString text_or_empty(const Value &v)
{
    return v.is_null() ? QString() : v.to_text();
}

// Every field empty as the local table engine's blank row has it: 0, blank text, false, no time.
std::vector<Value> blank_row()
{
    // Built from the schema, so a new column gets its blank without a change here. Numbers take
    // the scale of their column, and types not listed, such as the date-time column, get a null
    // value.
    std::vector<Value> row;
    const core::Schema &s = schema();
    row.reserve(static_cast<size_t>(s.size()));
    for (const core::column &c : s.columns()) {
        switch (c.type.kind) {
        case core::field_kind::N:
        case core::field_kind::I:
            row.emplace_back(Decimal(0, c.type.scale));
            break;
        case core::field_kind::L:
            row.emplace_back(false);
            break;
        case core::field_kind::C:
        case core::field_kind::V:
        case core::field_kind::M:
            row.emplace_back(QString());
            break;
        default:
            row.emplace_back();
        }
    }
    return row;
}

} // namespace

// Parsed on first use and kept for the whole run, so the references handed out stay valid.
const core::Schema &schema()
{
    static const core::Schema s = core::Schema::parse(QString::fromLatin1(schema_text));
    return s;
}

// Takes the columns from delivery_pay_at_delivery to delivery_truck2 as one unbroken stretch. A
// new option flag must be placed between these two in the schema, and no other column may be put
// there, because waybill_row copies each of these names from the shipment record.
const std::vector<QString> &option_flags()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        const core::Schema &s = schema();
        for (int i = s.index_of(QStringLiteral("delivery_pay_at_delivery")); i <= s.index_of(QStringLiteral("delivery_truck2")); ++i)
            out.push_back(s.at(i).name);
        return out;
    }();
    return names;
}

// Looks up the positions once, so that loops over rows need no search by name. The values fill the
// struct by position: their order here must follow the order of its members, or fields would
// silently swap.
const fields &field()
{
    static const fields f = [] {
        const core::Schema &s = schema();
        auto i = [&](const char *name) { return s.index_of(QString::fromLatin1(name)); };
        return fields{i("fuvarlevelszam"),
                      i("fuvardij"),
                      i("afa"),
                      i("brutto"),
                      i("pickup_id"),
                      i("consignee_name"),
                      i("receiver_date"),
                      i("packs"),
                      i("weight"),
                      i("sorszam"),
                      i("n"),
                      i("expense_id"),
                      i("shipment_value"),
                      i("shipment_pay_at_delivery_amount"),
                      i("addicionalis_dij"),
                      i("konszolidalt"),
                      i("fuvardij_konsz"),
                      i("packs_konsz"),
                      i("weight_konsz"),
                      i("shipment_value_konsz"),
                      i("shipment_PADA_konsz"),
                      i("addicionalis_dij_konsz"),
                      i("felvetel_irsz"),
                      i("cimzett_irsz"),
                      i("shipment_type_id"),
                      i("service_type_id"),
                      i("indexkulcs"),
                      i("delivery_pay_at_delivery"),
                      i("delivery_replacement_shipment"),
                      i("delivery_pickup_request"),
                      i("kedvezmenysor"),
                      i("uzemanyagsor"),
                      i("fixed_cost")};
    }();
    return f;
}

// Creates the empty list with its three orders: by sequence number, by consolidation key and by
// date with consignee. It starts in sequence order.
std::unique_ptr<core::Cursor> create()
{
    auto c = std::make_unique<core::Cursor>(QStringLiteral("tmpFuvarlevelszamok"), schema());
    c->add_tag({QStringLiteral("sorszam"), core::key::column(QStringLiteral("sorszam")), true});
    c->add_tag({QStringLiteral("konsz"), core::key::column(QStringLiteral("indexkulcs"))});
    const int date = field().receiver_date;
    const int name = field().consignee_name;
    c->add_tag({QStringLiteral("cimzett"), [date, name](const core::row_view &r) {
                    const Value &d = r[date];
                    // A missing date becomes eight blanks, as long as yyyyMMdd, so the name begins
                    // at the same position in every key and undated rows sort before dated ones.
                    const QString day = d.is_null() ? QString(8, u' ') : d.as_datetime().date().toString(QStringLiteral("yyyyMMdd"));
                    return Value(day + r[name].to_text().trimmed());
                }});
    c->set_order(QStringLiteral("sorszam"));
    return c;
}

// Chooses who pays: the partner on the shipment, then the one set for the customer, then the
// customer. The tests differ: any non-zero shipment partner is taken, but the customer's setting
// must be positive. With null, -1 and 57 the result is 57; a null customer gives 0.
std::int64_t payer(const Value &expense_incuring_partner_id, const Value &customer_expense_incuring_id, const Value &customer_id)
{
    if (!expense_incuring_partner_id.is_null() && expense_incuring_partner_id.to_int() != 0)
        return expense_incuring_partner_id.to_int();
    if (!customer_expense_incuring_id.is_null() && customer_expense_incuring_id.to_int() > 0)
        return customer_expense_incuring_id.to_int();
    return customer_id.to_int(0);
}

// Joins the parts that are not null, so 8200, null and "Fő u. 1" give "8200, Fő u. 1" without an
// empty place. A part that is blank but not null still gets its separator.
QString address_text(const Value &postal_code, const Value &city, const Value &street)
{
    QStringList parts;
    for (const Value *v : {&postal_code, &city, &street})
        if (!v->is_null())
            parts << v->to_text().trimmed();
    return parts.join(QStringLiteral(", "));
}

// Builds the text that decides which shipments may be merged. Date 2024-03-05, service 3, type 1
// and payer 457 give "20240305", "03", "01" and "0000457", followed by 32 hex digits. The zero
// padding keeps the parts in fixed places, so different numbers do not run together into the same
// key.
QString consolidation_key(const QDateTime &receiver_date, std::int64_t service_id, std::int64_t shipment_type_id,
                          std::int64_t payer, const QString &consignee_name, const QString &address)
{
    // The digest shortens a name of up to 100 and an address of up to 200 characters to 32, so the
    // key fits the 80 of indexkulcs. Trimming and lower case let spellings that differ just in
    // case or outer blanks match.
    const QByteArray digest = QCryptographicHash::hash(
        (consignee_name.trimmed().toLower() + address.trimmed().toLower()).toUtf8(), QCryptographicHash::Md5);
    return receiver_date.date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(service_id, 2, 10, QChar(u'0')) +
           QStringLiteral("%1").arg(shipment_type_id, 2, 10, QChar(u'0')) + QStringLiteral("%1").arg(payer, 7, 10, QChar(u'0')) +
           QString::fromLatin1(digest.toHex());
}

// Turns the current shipment record into one work-list row. The caller supplies the tax fraction,
// the sequence number and the option text; fields not set here, such as the consolidation results,
// keep their blanks.
std::vector<Value> waybill_row(const core::Cursor &s, const Decimal &vat_fraction, int sorszam, const QString &delivery_options)
{
    const fields &f = field();
    std::vector<Value> row = blank_row();
    auto put = [&](const char *name, const Value &v) { row[static_cast<size_t>(schema().index_of(QString::fromLatin1(name)))] = v; };

    // A shipment without a cost enters with a fee of 0.00, so its tax and gross are zero too.
    const Decimal fee = col(s, "transportation_cost").is_null() ? Decimal(0, 2) : col(s, "transportation_cost").to_decimal();
    const Decimal vat = (fee * vat_fraction).rounded(2);
    const Value &received = col(s, "receiver_date");
    // Brings the three possible forms to a date-time: null becomes 1900-01-01, a plain date gets
    // midnight, and a date-time is kept. The key takes the same value, so undated shipments start
    // with 19000101.
    const QDateTime receiver_date = received.is_null()                          ? core::wall_clock(QDate(1900, 1, 1), QTime(0, 0))
                                    : received.type() == Value::kind::date ? core::wall_clock(received.as_date(), QTime(0, 0))
                                                                           : received.as_datetime();
    const QString name = text_or_empty(col(s, "consignee_name"));
    const QString cim = address_text(col(s, "consignee_postal_code"), col(s, "consignee_city"), col(s, "consignee_street"));
    const std::int64_t paying = payer(col(s, "expense_incuring_partner_id"), col(s, "customer_expense_incuring_id"), col(s, "customer_id"));
    const Value &shipper = col(s, "shipper_id");
    // The parcel is picked up at the shipper's if there is one; a null or zero shipper means the
    // customer's own postal code.
    const Value pickup_postal = shipper.is_null() || shipper.to_int() == 0 ? col(s, "customer_postal_code") : col(s, "shipper_postal_code");
    const Value service_id = zero_if_null(col(s, "service_id"));
    const Value type_id = zero_if_null(col(s, "shipment_type_id"));

    put("fuvarlevelszam", col(s, "tracking_number"));
    row[static_cast<size_t>(f.fuvardij)] = Value(fee);
    row[static_cast<size_t>(f.afa)] = Value(vat);
    row[static_cast<size_t>(f.brutto)] = Value(fee + vat);
    put("pickup_id", col(s, "pickup_id"));
    put("consignee_id", zero_if_null(col(s, "consignee_id")));
    put("consignee_name", Value(name));
    put("cim", Value(cim));
    put("receiver_date", Value(receiver_date));
    put("shipment_type", Value(text_or_empty(col(s, "shipment_type_description"))));
    put("packs", zero_if_null(col(s, "shipment_packs")));
    const Value &measured = col(s, "shipment_weight_measured");
    // The measured weight wins when it is present and not zero: measured 0 with a declared 2.5
    // gives 2.5. If both are missing, the weight is 0.
    put("weight", !measured.is_null() && !measured.to_decimal().is_zero() ? measured : zero_if_null(col(s, "shipment_weight")));
    put("service_type", Value(text_or_empty(col(s, "service_description"))));
    put("delivery_options", Value(delivery_options));
    put("sorszam", Value(sorszam));
    put("n", Value(1));
    put("customer_id", zero_if_null(col(s, "customer_id")));
    put("expense_id", Value(paying));
    put("shipment_value", zero_if_null(col(s, "shipment_value")));
    put("shipment_pay_at_delivery_amount", zero_if_null(col(s, "shipment_pay_at_delivery_amount")));
    put("felvetel_irsz", zero_if_null(pickup_postal));
    // Falls back to 8200 in this field alone; the address text, and with it the key, simply leaves
    // a missing postal code out.
    put("cimzett_irsz", col(s, "consignee_postal_code").is_null() ? Value(8200) : col(s, "consignee_postal_code"));
    put("shipment_type_id", type_id);
    put("service_type_id", service_id);
    // Uses the values already cleaned of nulls, so the key agrees with what the row shows.
    put("indexkulcs", Value(consolidation_key(receiver_date, service_id.to_int(), type_id.to_int(), paying, name, cim)));
    // Source and target columns have the same names, so the shipment record must supply each of
    // the option flags.
    for (const QString &flag : option_flags())
        row[static_cast<size_t>(schema().index_of(flag))] = s.get(flag);
    // Null counts as false, so such a row can still be consolidated.
    put("fixed_cost", Value(!col(s, "fixed_cost").is_null() && col(s, "fixed_cost").to_bool()));
    return row;
}

// Marks the row as either discount or fuel surcharge, never both. Amounts, sequence number and key
// stay blank, and the date is taken over as given, null included.
std::vector<Value> surcharge_row(bool discount, const Value &receiver_date)
{
    std::vector<Value> row = blank_row();
    row[static_cast<size_t>(field().receiver_date)] = receiver_date;
    row[static_cast<size_t>(discount ? field().kedvezmenysor : field().uzemanyagsor)] = Value(true);
    return row;
}

} // namespace invoicing::munkalista
