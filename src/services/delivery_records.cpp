/*
 * Loads shipments through the pickups view and turns them into the stop lines of the cDelivery
 * cursor, merging shipments that share an address hash. Each loaded row is reduced to a shipment
 * by stop_of, the shipments are sorted so that equal hashes are neighbours, and a single pass
 * gathers them into lines. values_of then lays each line out in the column order of cDelivery. The
 * shipments point into the loaded rows and the lines point into the shipments, so neither
 * container may change until the output rows are built.
 */
#include "adapters/list_tables.h"
#include "platform/messages.h"
#include "services/afa.h"
#include "services/catables.h"

#include <QStringList>
#include <algorithm>

namespace services {
namespace {

using core::Decimal;
using platform::current_messages;
namespace type = core::type;

// The columns of cDelivery, in their order. The waybill number keeps the full
// width of the shipment's number.
const std::vector<core::column> &delivery_columns()
{
    // Every name that values_of puts, including those in first_shipment_columns, must be listed
    // here, because the position found for it is used unchecked.
    static const std::vector<core::column> cols = {
        {"tracking_number", type::V(20)},
        {"konsz_count", type::I},
        {"konsz_hash", type::V(32)},
        {"va", type::L},
        {"felado", type::V(50)},
        {"customer_id", type::I},
        {"cim", type::V(200)},
        {"pickup_date", type::D},
        {"service_description", type::V(30)},
        {"shipment_type_description", type::V(15)},
        {"ures", type::L},
        {"nev", type::V(100)},
        {"kontakt", type::V(50)},
        {"telefonszam", type::V(50)},
        {"shipment_packs", type::I},
        {"shipment_weight", type::N(12, 2)},
        {"shipment_pay_at_delivery_amount", type::N(12, 2)},
        {"felvetel", type::I},
        {"expense_incuring_consignee", type::L},
        {"invoice_header_id", type::I},
        {"transportation_cost", type::N(12, 2)},
        {"receiver", type::V(100)},
        {"registration_number", type::M},
        {"megj", type::V(250)},
        {"pickup_id", type::I},
        {"fl", type::M},
        {"irsz", type::I},
        {"note", type::V(250)},
        {"shipment_weight_measured", type::N(12, 2)},
        {"delivery_document_handling", type::L},
        {"delivery_guaranteed", type::L},
        {"delivery_insurance", type::L},
        {"delivery_insurance_plus", type::L},
        {"delivery_confidential", type::L},
        {"delivery_return", type::L},
        {"delivery_fragile", type::L},
        {"delivery_one_by_one", type::L},
        {"delivery_pickup_failed", type::L},
        {"delivery_pay_at_delivery", type::L},
        {"delivery_fuel_surcharge", type::L},
        {"delivery_improper_packaging", type::L},
        {"delivery_replacement_shipment", type::L},
        {"delivery_pay_refused", type::L},
        {"delivery_distance_surcharge", type::L},
        {"delivery_notification", type::L},
        {"delivery_sms_notification", type::L},
        {"delivery_email_notification", type::L},
        {"delivery_final_return", type::L},
        {"delivery_live_return", type::L},
        {"delivery_pickup_request", type::L},
        {"szolgaltatasok", type::V(50)},
        {"utanvet2", type::N(12, 2)},
        {"fuvardij2", type::N(12, 2)},
        {"receiver_date", type::T},
        {"shipment_type_id", type::I},
        {"service_id", type::I},
        {"prepared_for_delivery_courier_id", type::I},
        {"final_return_courier_id", type::I},
        {"zub", type::L},
        {"delivery_pallet_replacement", type::L},
        {"delivery_truck1", type::L},
        {"delivery_truck2", type::L},
        {"delivery_mall", type::L},
    };
    return cols;
}

// The columns that carry the first shipment's value unchanged, by the same name.
const char *const first_shipment_columns[] = {
    "tracking_number", "customer_id", "service_description", "shipment_type_description", "invoice_header_id", "receiver",
    "pickup_id", "note", "delivery_document_handling", "delivery_guaranteed", "delivery_insurance", "delivery_insurance_plus",
    "delivery_confidential", "delivery_return", "delivery_fragile", "delivery_one_by_one", "delivery_pickup_failed",
    "delivery_fuel_surcharge", "delivery_improper_packaging", "delivery_replacement_shipment", "delivery_pay_refused",
    "delivery_distance_surcharge", "delivery_notification", "delivery_sms_notification", "delivery_email_notification",
    "delivery_final_return", "delivery_live_return", "delivery_pickup_request", "receiver_date", "shipment_type_id", "service_id",
    "prepared_for_delivery_courier_id", "final_return_courier_id", "zub", "delivery_pallet_replacement", "delivery_truck1",
    "delivery_truck2", "delivery_mall",
};

// One shipment as the merge sees it.
struct shipment {
    // Borrowed from the loaded rows; values_of still reads the unmerged columns through it.
    const std::vector<Value> *values;
    // The trimmed address hash that decides merging; empty means the shipment stays on its own.
    QString key;
    QString number;
    QString name, contact, phone, sender, address, remark, registration;
    int postal_code = 0;
    int packs = 0;
    Decimal weight, measured, cash, fee;
};

// Reads one loaded row by column name. It holds references only, so the schema and the row must
// outlive it. A column the schema lacks reads as null, exactly like a column with no value.
class source_row {
public:
    source_row(const core::Schema &s, const std::vector<Value> &v) : s_(s), v_(v) {}
    const Value &operator[](const char *column) const
    {
        // Static, so that the reference returned for an absent column stays valid after the call.
        static const Value none;
        const int i = s_.index_of(QString::fromLatin1(column));
        return i < 0 ? none : v_[static_cast<size_t>(i)];
    }
    QString text(const char *column) const { return (*this)[column].to_text(); }
    QString trimmed(const char *column) const { return text(column).trimmed(); }
    bool flag(const char *column) const
    {
        const Value &v = (*this)[column];
        return !v.is_null() && v.to_bool();
    }
    // Null becomes a zero amount, which lets line::add sum without testing each value.
    Decimal amount(const char *column) const
    {
        const Value &v = (*this)[column];
        return v.is_null() ? Decimal() : v.to_decimal();
    }

private:
    const core::Schema &s_;
    const std::vector<Value> &v_;
};

// The postal code, ", " and the city, ", " and the street; a missing part goes
// with its separator.
QString address_text(const source_row &r, const char *postal_code, const char *city, const char *street)
{
    // With postal code 1234, a null city and street "Fő u. 1" the result is "1234, Fő u. 1".
    QString t;
    if (!r[postal_code].is_null())
        t += QString::number(r[postal_code].to_int());
    if (!r[city].is_null())
        t += QStringLiteral(", ") + r.trimmed(city);
    if (!r[street].is_null())
        t += QStringLiteral(", ") + r.trimmed(street);
    return t.left(160);
}

// Keeps an unknown count apart from a known zero: null gives "?", 0 gives "0".
QString count_or_unknown(const Value &v)
{
    return v.is_null() ? QStringLiteral("?") : QString::number(v.to_int());
}

// Reduces one row to what the merge needs, with texts already cut and amounts already cleared of
// null. The vat argument is a factor the fee is multiplied by, not a percentage. The result keeps
// the address of values, so the caller must keep that row in place.
shipment stop_of(const core::Schema &schema, const std::vector<Value> &values, const Decimal &vat)
{
    const source_row r(schema, values);
    shipment s;
    s.values = &values;
    // Cut to the 32 characters of konsz_hash, so the key compared in the merge is the one the line
    // stores.
    s.key = r.trimmed("address_consolidation_hash").left(32);
    s.number = r.trimmed("tracking_number");
    // Fills the address side of the stop from the columns of one party; "consignee" reads
    // consignee_name, consignee_postal_code and so on. All the prefixes used below therefore need
    // the same set of column endings.
    auto party = [&](const char *prefix) {
        const auto col = [&](const char *what) { return QByteArray(prefix) + '_' + what; };
        s.name = r.text(col("name").constData());
        s.contact = r.text(col("contact").constData());
        s.phone = r.text(col("phone").constData()) + QStringLiteral(", ") + r.text(col("mobile_phone").constData());
        s.address = address_text(r, col("postal_code").constData(), col("city").constData(), col("street").constData());
        s.postal_code = static_cast<int>(r[col("postal_code").constData()].to_int(0));
    };
    // Without a reverse shipment date the stop is the consignee and the sender is the shipper, or
    // the customer when there is no shipper. With a date the two sides change places.
    if (r["delivery_replacement_reverse_shipment_date"].is_null()) {
        party("consignee");
        s.sender = r["shipper_id"].is_null() ? r.text("customer_name") : r.text("shipper_name");
    } else {
        // the return leg of an exchange goes back to where it was picked up
        party(r["shipper_id"].is_null() ? "customer" : "shipper");
        s.sender = r.text("consignee_name");
    }
    s.name = s.name.left(50);
    s.contact = s.contact.left(50);
    s.phone = s.phone.left(50);
    s.sender = s.sender.left(50);
    // For this type the remark starts with the counts: 2 packs, a null pallet_packs and the note
    // "x" give "2 raklap x ? csomag, x".
    if (r["shipment_type_id"].to_int(0) == 3)
        s.remark = count_or_unknown(r["shipment_packs"]) + QStringLiteral(" raklap x ") + count_or_unknown(r["pallet_packs"]) +
                   QStringLiteral(" csomag, ") + r.trimmed("note");
    else
        s.remark = r.trimmed("note");
    // Cut after the counts are put in front, so an overlong note loses its end and the counts
    // survive.
    s.remark = s.remark.left(250);
    s.registration = r.trimmed("registration_number");
    s.packs = static_cast<int>(r["shipment_packs"].to_int(0));
    s.weight = r.amount("shipment_weight");
    s.measured = r.amount("shipment_weight_measured");
    // Without the flag the cash stays zero, so an amount left in the column never reaches the
    // line's total.
    if (r.flag("delivery_pay_at_delivery"))
        s.cash = r.amount("shipment_pay_at_delivery_amount");
    // The fee counts only when the consignee pays and an invoice header is set; a null header id
    // reads as 0. Rounding is done per shipment, before the sum: two products of 100.4 give a line
    // fee of 200, where rounding their sum would give 201.
    if (r.flag("expense_incuring_consignee") && r["invoice_header_id"].to_int(0) != 0)
        s.fee = (r.amount("transportation_cost") * vat).rounded(0);
    return s;
}

// A stop line being built from its shipments in the order of their waybill numbers.
struct line {
    // The shipment with the lowest waybill number of the stop. Setting it does not count it: add
    // must be called for this shipment too.
    const shipment *first;
    int count = 0;
    int packs = 0;
    Decimal weight, measured, cash, fee;
    QStringList registrations;
    QStringList barcodes;

    void add(const shipment &s)
    {
        ++count;
        packs += s.packs;
        weight += s.weight;
        measured += s.measured;
        cash += s.cash;
        fee += s.fee;
        registrations << s.registration;
        // Each number stands between asterisks, and values_of joins them with spaces: 12 and 34
        // become "*12* *34*".
        barcodes << u'*' + s.number + u'*';
    }
};

// Cuts text to the width of a V or C column before conforming it. The joined registrations and
// barcodes go to M columns, so they are not cut here however many shipments a line has.
Value fit(const Value &v, const core::column &c)
{
    if (v.type() == Value::kind::text && (c.type.kind == core::field_kind::V || c.type.kind == core::field_kind::C))
        return core::conform(Value(core::left_characters(v.as_text(), c.type.length)), c.type, c.name);
    return core::conform(v, c.type, c.name);
}

// Builds one output row. Unmerged columns come from the first shipment's loaded row, the rest from
// the line's sums and the prepared texts.
std::vector<Value> values_of(const line &l, const core::Schema &source, const core::Schema &target)
{
    const source_row first(source, *l.first->values);
    std::vector<Value> out(static_cast<size_t>(target.size()));
    auto put = [&](const char *column, const Value &v) {
        const int i = target.index_of(QString::fromLatin1(column));
        out[static_cast<size_t>(i)] = fit(v, target.at(i));
    };
    for (const char *column : first_shipment_columns)
        put(column, first[column]);
    const shipment &s = *l.first;
    const bool merged = l.count > 1;
    put("konsz_count", Value(l.count));
    put("konsz_hash", Value(s.key));
    put("va", Value(false));
    put("felado", Value(s.sender));
    put("cim", Value(s.address));
    put("pickup_date", first["pickup_date"]);
    put("ures", Value(false));
    put("nev", Value(s.name));
    put("kontakt", Value(s.contact));
    put("telefonszam", Value(s.phone));
    // A single shipment keeps its loaded value, so a null stays null; only a merged line shows the
    // sum, in which null counted as zero.
    put("shipment_packs", merged ? Value(l.packs) : first["shipment_packs"]);
    put("shipment_weight", merged ? Value(l.weight) : first["shipment_weight"]);
    put("shipment_pay_at_delivery_amount", Value(l.cash));
    put("felvetel", Value(0));
    // For a merged line the flag follows the sum: it is true when at least some fee is to be
    // collected, whichever shipment brought it. The cash flag below works the same way.
    put("expense_incuring_consignee", merged ? Value(l.fee > Decimal()) : first["expense_incuring_consignee"]);
    put("delivery_pay_at_delivery", merged ? Value(l.cash > Decimal()) : first["delivery_pay_at_delivery"]);
    put("transportation_cost", Value(l.fee));
    put("registration_number", Value(l.registrations.join(QStringLiteral(", "))));
    put("megj", Value(s.remark));
    put("fl", Value(l.barcodes.join(u' ')));
    put("irsz", Value(s.postal_code));
    put("shipment_weight_measured", Value(l.measured));
    put("utanvet2", Value(l.cash));
    put("fuvardij2", Value(l.fee));
    // The real text is written at the end of get_delivery_records, since service_text needs a row
    // of the loaded cursor.
    put("szolgaltatasok", Value(QString()));
    return out;
}

} // namespace

// Rebuilds cDelivery from the shipments that match the filter. When the load fails or finds
// nothing, the method returns with no cDelivery created, so a caller must check for the cursor
// before using it.
void catables::get_delivery_records(db::filter where)
{
    // cDelivery and the delivery list's cdelivery are one name.
    if (delivery_opened())
        close_delivery();
    session_.close(QStringLiteral("cDelivery"));

    // A private load of the view: the caller's cpickups stays as it was.
    const catalogue_row &row = *find_row(QStringLiteral("pickups"));
    // The pickups row supplies the wait text and the failure behaviour. It is dereferenced without
    // a test, so the catalogue must keep a row of that name.
    current_messages().passing(QString::fromUtf8(row.wait_text));
    core::Schema source;
    std::vector<std::vector<Value>> rows;
    try {
        // The adapter lives only inside the try block, so the schema and all values are copied out
        // before it goes.
        adapters::table_adapter load(conn_, session_, adapters::pickups3, std::move(where), {},
                                     QStringLiteral("cdelivery_records_source"));
        core::Cursor &c = load.cursor();
        source = c.schema();
        rows.reserve(static_cast<size_t>(c.physical_count()));
        // Goes by record number, so the copy does not depend on the cursor's position or order.
        for (int recno = 0; recno < c.physical_count(); ++recno) {
            std::vector<Value> v(static_cast<size_t>(source.size()));
            for (int i = 0; i < source.size(); ++i)
                v[static_cast<size_t>(i)] = c.value(recno, i);
            rows.push_back(std::move(v));
        }
    } catch (const std::exception &e) {
        // The program's own error types carry their text as a QString; any other exception is read
        // from what() as UTF-8.
        const QString message = [&] {
            if (auto *d = dynamic_cast<const db::error *>(&e))
                return d->message();
            if (auto *v = dynamic_cast<const core::value_error *>(&e))
                return v->message();
            return QString::fromUtf8(e.what());
        }();
        if (unhandled_error)
            unhandled_error(message);
        current_messages().passing(QString());
        QString text = QStringLiteral("A letöltés nem sikerült!");
        if (row.failure == failure_box::error_text)
            text += u'\n' + message;
        current_messages().box(platform::messages::icon::stop, QStringLiteral("HIBA"), text);
        if (row.ends_program && end_program)
            end_program();
        // Needed even after end_program, which may be unset or not called; going on would treat
        // the failed load as a result.
        return;
    }
    current_messages().passing(QString());
    if (rows.empty())
        return;

    const Decimal vat = oafa().afa(3);
    std::vector<shipment> shipments;
    shipments.reserve(rows.size());
    for (const auto &v : rows)
        shipments.push_back(stop_of(source, v, vat));
    // Brings equal keys together, which the single pass below relies on, and puts the lowest
    // waybill number first in each group. Numbers compare as text, so "10" comes before "9".
    std::sort(shipments.begin(), shipments.end(), [](const shipment &a, const shipment &b) {
        if (const int k = QString::compare(a.key, b.key); k != 0)
            return k < 0;
        return QString::compare(a.number, b.number) < 0;
    });

    // Shipments without a key each make a line of their own: nothing says they share a stop.
    std::vector<line> lines;
    for (const shipment &s : shipments) {
        // Comparing with the last line is enough because of the sort. Keys "", "", "a", "a", "b"
        // give four lines with 1, 1, 2 and 1 shipments.
        if (lines.empty() || s.key.isEmpty() || s.key != lines.back().first->key)
            lines.push_back(line{&s});
        lines.back().add(s);
    }

    const core::Schema target(delivery_columns());
    std::vector<std::vector<Value>> out;
    out.reserve(lines.size());
    for (const line &l : lines)
        out.push_back(values_of(l, source, target));

    core::Cursor &c = session_.create(QStringLiteral("cDelivery"), target);
    c.load(std::move(out));
    // Live returns come first, then postal code, then name: a live return at 9000 has a key
    // starting "A9000" and sorts before "B1000". The code is not padded, so the text order matches
    // the numeric order only among codes of equal length.
    c.add_tag({QStringLiteral("irsz"), [](const core::row_view &r) {
                   const bool live = !r["delivery_live_return"].is_null() && r["delivery_live_return"].to_bool();
                   return Value((live ? QStringLiteral("A") : QStringLiteral("B")) + QString::number(r["irsz"].to_int(0)) +
                                r["nev"].to_text());
               }});
    c.set_order(QStringLiteral("irsz"));
    const int services = target.index_of(QStringLiteral("szolgaltatasok"));
    // The column written is not part of the irsz key, so filling it does not move rows during the
    // walk.
    for (c.go_top(); !c.eof(); c.skip())
        c.set_loaded_value(c.recno(), services, fit(Value(service_text(c)), target.at(services)));
    // The walk ended past the last row; the caller gets the cursor selected and on its first line.
    c.go_top();
    session_.select(QStringLiteral("cDelivery"));
}

} // namespace services
