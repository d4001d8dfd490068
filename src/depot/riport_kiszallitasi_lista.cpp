/*
 * Builds a courier's delivery list for one day and hands it to one of three uses: the printed list
 * with its receipts, a spreadsheet, or parcel rows staged in dpd_parcel. The entry point checks
 * the day and courier, then prepare copies the downloaded run into a private cursor, tmpDelivery,
 * with name, address, remark and consolidation key worked out for each stop. For printing, merge
 * folds shipments with the same key into one row, and the dispatch rows are replaced in a
 * transaction before the layouts are shown. Export and staging read the unmerged stops instead.
 * The cursors share one sort key, list_order_key, and the report title in the program's globals is
 * changed only while the first layout runs.
 */
#include "depot/riport_kiszallitasi_lista.h"

#include "core/consolidation_key.h"
#include "core/cursor_fill.h"
#include "db/dialect.h"
#include "db/error.h"
#include "platform/messages.h"
#include "platform/report/engine.h"
#include "services/afa.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"
#include "ui/dialogs/list_output.h"
#include "ui/report/report_output.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <string_view>

namespace depot {
namespace {

using core::Decimal;
using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;
namespace type = core::type;

const QString title_hiba = QStringLiteral("HIBA");

// The 25 service flags in the order of the merged cursor.
const char *const service_flags[] = {
    "delivery_document_handling", "delivery_guaranteed", "delivery_insurance", "delivery_insurance_plus",
    "delivery_confidential", "delivery_return", "delivery_fragile", "delivery_one_by_one", "delivery_pickup_failed",
    "delivery_pay_at_delivery", "delivery_fuel_surcharge", "delivery_improper_packaging", "delivery_replacement_shipment",
    "delivery_pay_refused", "delivery_distance_surcharge", "delivery_notification", "delivery_sms_notification",
    "delivery_email_notification", "delivery_final_return", "delivery_live_return", "delivery_pickup_request",
    "delivery_pallet_replacement", "delivery_truck1", "delivery_truck2", "delivery_mall",
};

// The columns the program adds to the downloaded run.
const std::vector<core::column> &computed_columns()
{
    // The order here is a contract with computed_values, which returns its values by position, and
    // prepare pairs the two by index. A column added, moved or removed here needs the same change
    // there.
    static const std::vector<core::column> cols = {
        {"nev", type::V(50)},         {"cim", type::V(160)},        {"kontakt", type::V(50)},
        {"telefonszam", type::V(110)}, {"irsz", type::I},            {"felado", type::V(50)},
        {"megj", type::V(254)},       {"va", type::L},              {"ures", type::L},
        {"konsz_hash", type::V(32)},  {"konsz_count", type::I},     {"cim_irsz", type::V(4)},
        {"cim_helyseg", type::V(50)}, {"cim_utca", type::V(100)},   {"cim_kontakt", type::V(50)},
        {"felvet", type::V(20)},
    };
    return cols;
}

// The merged cursor. The waybill number keeps the shipment's full width: a cut
// number would no longer name its shipment.
const core::Schema &merged_schema()
{
    // Built once, on first use. The service flags go on the end from the same array that merge
    // copies from, so a new flag has to be added only to service_flags to reach this cursor.
    static const core::Schema schema = [] {
        std::vector<core::column> cols = {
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
            {"receiver_date", type::T},
        };
        for (const char *f : service_flags)
            cols.push_back({QString::fromLatin1(f), type::L});
        return core::Schema(std::move(cols));
    }();
    return schema;
}

// A value brought into a column: texts cut to the column's width.
Value fitted(const Value &v, const core::column &c)
{
    // Only text bound for a V or C column is cut first, so a remark of 254 characters loses its
    // last four in the merged megj column of 250. Other values go to core::conform as they are.
    if (v.type() == Value::kind::text && (c.type.kind == core::field_kind::V || c.type.kind == core::field_kind::C))
        return core::conform(Value(core::left_characters(v.as_text(), c.type.length)), c.type, c.name);
    // A date column keeps only the day. The consolidation key has by then been made from the full
    // pickup time in prepare, so dropping the time here does not change which shipments belong
    // together.
    if (v.type() == Value::kind::datetime && c.type.kind == core::field_kind::D)
        return Value(v.as_datetime().date());
    return core::conform(v, c.type, c.name);
}

// One row of a cursor read by column name.
// A cursor's columns by name, found without making a text per look-up.
class column_names {
public:
    // Keeps a reference to the schema, so the cursor that owns the schema must outlive this
    // object.
    explicit column_names(const core::Schema &s) : schema_(s)
    {
        // Names are stored in lower case, and emplace keeps the first column when two differ only
        // in case.
        for (int i = 0; i < s.size(); ++i)
            index_.emplace(s.at(i).name.toLower().toStdString(), i);
    }
    int operator()(const char *name) const
    {
        // The transparent comparison std::less<> lets a string_view be looked up without building
        // a string. A name with capitals misses the map and falls back to the schema's own search,
        // so callers should pass lower case to stay on the quick path.
        const auto it = index_.find(std::string_view(name));
        return it != index_.end() ? it->second : schema_.index_of(QString::fromLatin1(name));
    }

private:
    const core::Schema &schema_;
    std::map<std::string, int, std::less<>> index_;
};

// Reads the fields of one record by its number, without moving the cursor. It holds references to
// the cursor and to the name index, so it is meant to live for one turn of a loop.
class row_reader {
public:
    row_reader(const core::Cursor &c, const column_names &names, int recno) : c_(c), names_(names), recno_(recno) {}
    Value operator[](const char *column) const
    {
        // An unknown column name gives an empty value, not an error, so a misspelt name shows up
        // as blank text, false or zero in the readers below.
        const int i = names_(column);
        return i < 0 ? Value() : c_.value(recno_, i);
    }
    QString text(const char *column) const { return (*this)[column].to_text(); }
    QString trimmed(const char *column) const { return text(column).trimmed(); }
    bool flag(const char *column) const
    {
        // operator[] returns by value; binding the result to a const reference keeps the temporary
        // alive to the end of the function.
        const Value &v = (*this)[column];
        return !v.is_null() && v.to_bool();
    }
    Decimal amount(const char *column) const
    {
        // A missing amount counts as zero, so sums and comparisons in merge and stage need no null
        // test of their own.
        const Value &v = (*this)[column];
        return v.is_null() ? Decimal() : v.to_decimal();
    }
    int number(const char *column) const { return static_cast<int>((*this)[column].to_int(0)); }

private:
    const core::Cursor &c_;
    const column_names &names_;
    int recno_;
};

// Keeps a missing count visible in the pallet remark as "?", where a zero would read as a real
// number.
QString count_or_unknown(const Value &v)
{
    return v.is_null() ? QStringLiteral("?") : QString::number(v.to_int());
}

// The pickup date as the program writes it: yyyy.mm.dd, with hh:mm when the
// value carries a time; 2010.01.01 when there is none.
QString key_date(const Value &v)
{
    // The minutes go into the text used for the consolidation key, so a datetime of 08:15 and one
    // of 08:20 on the same day give different texts. The fixed date gives shipments without a
    // pickup date a common text.
    switch (v.type()) {
    case Value::kind::datetime: return v.as_datetime().toString(QStringLiteral("yyyy.MM.dd HH:mm"));
    case Value::kind::date: return v.as_date().toString(QStringLiteral("yyyy.MM.dd"));
    default: return QStringLiteral("2010.01.01");
    }
}

// The computed columns of one downloaded stop, in the order of computed_columns().
std::vector<Value> computed_values(const row_reader &r)
{
    // Two facts decide whose address the courier visits: whether this is a pickup, and whether the
    // reverse shipment date of an exchange is filled in.
    const bool pickup_stop = r.number("felvetel") == 1;
    const bool return_leg = !r["delivery_replacement_reverse_shipment_date"].is_null();
    // The shipper stands for the sending side when the shipment has one, otherwise the customer
    // does. The word is used as a column prefix, so "shipper" leads to shipper_name, shipper_city
    // and so on.
    const char *own = r["shipper_id"].is_null() ? "customer" : "shipper";
    // A delivery goes to the consignee, a pickup is made at the sender; the return
    // leg of an exchange turns both round.
    const char *party = (pickup_stop != return_leg) ? own : "consignee";
    // Only a delivery on the return leg names the consignee as sender. A pickup on the return leg
    // visits the consignee but still shows the customer or shipper here.
    const QString sender = (!pickup_stop && return_leg) ? r.text("consignee_name") : r.text((QByteArray(own) + "_name").constData());
    // Returns a QByteArray by value, so constData() of the result is valid only within the
    // expression that calls it. Do not store that pointer.
    auto col = [&](const char *what) { return QByteArray(party) + '_' + what; };
    const Value &postal_code = r[col("postal_code").constData()];
    const Value &city = r[col("city").constData()];
    const Value &street = r[col("street").constData()];

    // Parts are joined with a comma and a null part is left out together with its comma: 1117,
    // Budapest and Fő utca 1. give "1117, Budapest, Fő utca 1.", and without a city "1117, Fő utca
    // 1.".
    QString address;
    auto piece = [&](const QString &t) { address += (address.isEmpty() ? QString() : QStringLiteral(", ")) + t; };
    if (!postal_code.is_null())
        address = QString::number(postal_code.to_int());
    if (!city.is_null())
        piece(city.to_text().trimmed());
    if (!street.is_null())
        piece(street.to_text().trimmed());
    address = address.trimmed();

    // For shipment type 3 the counts go before the note: 2 packs and 10 pallet packs give "2
    // raklap x 10 csomag, " and then the note. Other types carry the trimmed note alone.
    QString remark = r["shipment_type_id"].to_int(0) == 3
                         ? count_or_unknown(r["shipment_packs"]) + QStringLiteral(" raklap x ") + count_or_unknown(r["pallet_packs"]) +
                               QStringLiteral(" csomag, ") + r.trimmed("note")
                         : r.trimmed("note");
    // The ban on taking back goods is put in front, so it survives when a long remark is cut to
    // the width of its column.
    if (r.flag("visszaru_felveteli_tiltas"))
        remark = QStringLiteral("VISSZÁRU FELVÉTEL TILTOTT! ") + remark;

    const QString contact = r.text(col("contact").constData());
    const QString phone = r.text(col("phone").constData()) + QStringLiteral(", ") + r.text(col("mobile_phone").constData());
    const QString customer = QString::number(r["customer_id"].to_int(0));
    // The address is cut to 160 characters, the width of the cim column, so the key agrees with
    // the address as stored. Customer, address, pickup date, service and shipment type all go in,
    // so merge joins only shipments that agree in these.
    const QString key = core::address_consolidation_key(customer, core::left_characters(address, 160), key_date(r["pickup_date"]),
                                                        r.text("service_description"), r.text("shipment_type_description"));
    // Positional, in step with computed_columns. The va value comes from delivery_return and later
    // makes merge add a separator row; ures and konsz_count are only starting values here, and
    // merge sets its own.
    return {
        Value(r.text(col("name").constData())),
        Value(address),
        Value(contact),
        Value(phone),
        Value(static_cast<int>(postal_code.to_int(0))),
        Value(sender),
        Value(remark),
        Value(r.flag("delivery_return")),
        Value(false),
        Value(key),
        Value(0),
        Value(postal_code.is_null() ? QString() : QString::number(postal_code.to_int())),
        Value(city.is_null() ? QString() : city.to_text()),
        Value(street.is_null() ? QString() : street.to_text()),
        Value(contact),
        Value(pickup_stop ? QStringLiteral("Felvétel") : QStringLiteral("Leadás")),
    };
}

// A stop's columns of tmpDelivery that the narrow run left out, read from the
// view by the stop's key (one statement, kept prepared by the connection) and
// fitted to their columns as the run's load fits them.
struct stop_columns {
    // Positions in tmpDelivery, in the same order as the select list in sql, so that result column
    // i belongs to columns[i]. The key is the position of pickup_id and stays -1 when the run has
    // no such column.
    std::vector<int> columns;
    QString sql;
    int key = -1;
};

void fill_stop(services::catables &ca, const stop_columns &s, core::Cursor &c, int recno)
{
    // Without a pickup_id there is nothing to look up, so the left-out columns stay empty and no
    // statement is sent.
    const Value key = c.value(recno, s.key);
    if (key.is_null())
        return;
    db::result_set r;
    try {
        r = ca.connection().query(s.sql, {key});
    } catch (const db::error &e) {
        // The stop's loaded columns stand; the others stay empty.
        current_messages().warning(title_hiba, QStringLiteral("A küldemény adatai nem olvashatók.\n") + e.message());
        return;
    }
    // No row for this key is not reported; the stop simply keeps what the run had loaded.
    if (r.rows.empty())
        return;
    std::vector<Value> &got = r.rows.front();
    // Bounded by both lists, so a result with fewer columns than expected fills what it can and
    // does not read past its end.
    for (size_t i = 0; i < s.columns.size() && i < got.size(); ++i) {
        const core::column &col = c.schema().at(s.columns[i]);
        c.set_loaded_value(recno, s.columns[i], core::fit_to_column(std::move(got[i]), col.type, col.name));
    }
}

// The columns of the spreadsheet. Some, such as felvet and cim_irsz, exist only among the computed
// columns, so the export works on tmpDelivery and not on the merged cursor.
const QStringList export_columns = {
    "tracking_number", "felvet", "pickup_date", "nev", "kontakt", "cim_irsz", "cim_helyseg", "cim_utca", "felado", "megj",
    "shipment_packs", "shipment_weight", "delivery_document_handling", "shipment_pay_at_delivery_amount", "va",
};

// One statement for the test and the insert: the unique index on pickup_id
// decides between workstations, and a shipment staged before is left alone.
const QString staging_insert = QStringLiteral(
    "INSERT INTO dpd_parcel (parcel_type, parcel_weight, cod_value, cod_reference, parcel_reference, address_name1, "
    "address_name2, address1, country_code, postal_code, city, phone_number, email, remark, number_of_parcels, delta_service, "
    "who_prints, ki_a_felado_a_cimken, aznapi_felvetel, pickup_date, collect_name, collect_street, collect_city, "
    "collect_postal_code, collect_country, collect_phone, collect_contact, collect_remark, shipment_date, courier_id, "
    "courier_name, pickup_id, inserted_by) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (pickup_id) DO NOTHING");

// A staged text: trimmed, apostrophes made backquotes, control characters
// dropped, cut to its column; missing stays missing.
Value staged_text(const Value &v, int width)
{
    // Tested before the text is made, so that a missing value reaches the database as null and not
    // as an empty string.
    if (v.is_null())
        return Value();
    // Cleaning comes before cutting, so dropped characters do not use up room in the column.
    const QString t = services::cutils::SafeString(Value(v.to_text().trimmed())).to_text();
    return Value(core::left_characters(t, width));
}

// Spaces alone count as blank, so a consignee name of three spaces keeps a stop out of the staging
// just as a null does.
bool blank(const Value &v)
{
    return v.is_null() || v.to_text().trimmed().isEmpty();
}

// Changes state shared by the whole program, so whoever calls it has to put the old title back, as
// print does.
void set_report_title(const QString &t)
{
    services::globals().RiportCim = t;
}

} // namespace

// Keeps a reference to the catables object, which must outlive this one. An empty reports folder
// is replaced by "reports" under the program's home folder.
riport_kiszallitasi_lista::riport_kiszallitasi_lista(services::catables &ca, QWidget *parent, QString reports_folder)
    : ca_(ca), parent_(parent), reports_(std::move(reports_folder))
{
    if (reports_.isEmpty())
        reports_ = QDir(services::globals().home).filePath(QStringLiteral("reports"));
}

std::optional<riport_kiszallitasi_lista::arguments> riport_kiszallitasi_lista::checked_arguments(const Value &pdate,
                                                                                                  const Value &pcourier)
{
    // Takes the day as a date, a datetime or text, and the courier as a whole number in any of
    // three kinds. A failed check warns with the value as given and returns nothing, so run stops
    // before touching any data.
    arguments a;
    if (pdate.type() == Value::kind::date) {
        a.day = pdate.as_date();
    } else if (pdate.type() == Value::kind::datetime) {
        a.day = pdate.as_datetime().date();
    } else if (pdate.type() == Value::kind::text) {
        // The pattern checks only the shape. "2024-02-30" passes it, but QDate::fromString then
        // gives an invalid date, which the isValid test below refuses, as it does a day that was
        // never set.
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        const QString t = pdate.as_text().trimmed();
        if (form.match(t).hasMatch())
            a.day = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    }
    if (!a.day.isValid()) {
        current_messages().warning(title_hiba, QStringLiteral("A kiszállítási lista napja nem érvényes dátum: „%1”.\n"
                                                              "A napot éééé-hh-nn alakban kell megadni.")
                                                   .arg(pdate.to_text()));
        return std::nullopt;
    }
    bool whole = false;
    switch (pcourier.type()) {
    case Value::kind::integer: whole = true; break;
    // A decimal passes when rounding to a whole number changes nothing: 12.00 is accepted, 12.5 is
    // not.
    case Value::kind::decimal: whole = pcourier.as_decimal().rounded(0) == pcourier.as_decimal(); break;
    case Value::kind::text: {
        // Nine digits at most, so the largest text accepted, 999999999, still fits an int. Signs
        // and decimal points are refused.
        static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
        whole = digits.match(pcourier.as_text().trimmed()).hasMatch();
        break;
    }
    default: break;
    }
    if (whole) {
        const std::int64_t id = pcourier.to_int();
        // Integers and decimals have had no range check so far. Zero, negative numbers and those
        // above the int limit are refused here; the narrowed value set on the next line is then
        // thrown away with the rest.
        whole = id > 0 && id <= std::numeric_limits<int>::max();
        a.courier = static_cast<int>(id);
    }
    if (!whole) {
        current_messages().warning(title_hiba, QStringLiteral("A kiszállítási lista futára nem futárazonosító: „%1”.").arg(pcourier.to_text()));
        return std::nullopt;
    }
    return a;
}

Value riport_kiszallitasi_lista::list_order_key(const core::row_view &r)
{
    // Live returns get "A" and the others, including a null flag, get "B", so live returns come
    // first; then postal code and name decide. For example "A1117Kiss" sorts before "B1011Nagy" in
    // spite of the higher postal code. It is one text key, so the postal code is compared as
    // digits in text.
    const Value &live = r[QStringLiteral("delivery_live_return")];
    const bool first = !live.is_null() && live.to_bool();
    return Value((first ? QStringLiteral("A") : QStringLiteral("B")) + QString::number(r[QStringLiteral("irsz")].to_int(0)) +
                 r[QStringLiteral("nev")].to_text());
}

const std::vector<QString> &riport_kiszallitasi_lista::run_columns()
{
    // The names for a narrow download. A column that computed_values reads has to be listed here,
    // because prepare computes from the run itself, before the filler that fetches left-out
    // columns by key is in place.
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const char *c : {"pickup_id", "tracking_number", "felvetel", "customer_id", "shipper_id", "consignee_email", "pickup_date",
                              "service_id", "service_description", "shipment_type_id", "shipment_type_description", "shipment_packs",
                              "pallet_packs", "shipment_weight", "note", "registration_number", "shipment_pay_at_delivery_amount",
                              "expense_incuring_consignee", "invoice_header_id", "transportation_cost", "receiver", "receiver_date",
                              "delivery_replacement_reverse_shipment_date", "visszaru_felveteli_tiltas"})
            out.push_back(QString::fromLatin1(c));
        // Makes the names from prefix and field, such as "consignee_mobile_phone", the same way
        // computed_values puts them together.
        for (const char *party : {"customer", "shipper", "consignee"})
            for (const char *what : {"name", "contact", "phone", "mobile_phone", "postal_code", "city", "street"})
                out.push_back(QString::fromLatin1(party) + u'_' + QString::fromLatin1(what));
        for (const char *f : service_flags)
            out.push_back(QString::fromLatin1(f));
        return out;
    }();
    return names;
}

// Downloads the run, copies it into tmpDelivery with the computed columns added, and closes the
// download again. Returns null when the run has no stop. The narrow list decides which columns are
// loaded now and which are fetched stop by stop later.
std::unique_ptr<core::Cursor> riport_kiszallitasi_lista::prepare(const arguments &a, const std::vector<QString> &narrow)
{
    // An open cdelivery keeps its rows whatever is asked: a list left open by
    // another caller would stand in for this day's run.
    ca_.close_delivery();
    ca_.open_delivery(Value(a.day.toString(QStringLiteral("yyyy-MM-dd"))), Value(a.courier), narrow);
    core::Cursor *run = ca_.session().find(QStringLiteral("cdelivery"));
    if (!run || run->count() == 0) {
        ca_.close_delivery();
        return nullptr;
    }
    // The copy loop below follows this order, so it also decides the record order in tmpDelivery.
    run->set_order(QStringLiteral("trno"));

    const core::Schema &source = run->schema();
    std::vector<core::column> cols;
    std::vector<int> kept;
    // tmpDelivery has every column of the run; those the run left out come by key there too.
    auto others = std::make_shared<stop_columns>();
    QStringList other_names;
    // A run column with the same name as a computed one is dropped, whatever its case, so the new
    // schema holds each such name once, with the computed value.
    QSet<QString> added;
    for (const auto &c : computed_columns())
        added.insert(c.name.toLower());
    for (int i = 0; i < source.size(); ++i)
        if (!added.contains(source.at(i).name.toLower())) {
            // The position is taken before the column is added to cols, so it is the column's
            // place in tmpDelivery and not in the run. The name goes into the select list at the
            // same step, which keeps the two lists aligned.
            if (!run->column_loaded(i)) {
                others->columns.push_back(static_cast<int>(cols.size()));
                other_names << db::sql_name(source.at(i).name);
            }
            if (source.at(i).name.compare(u"pickup_id", Qt::CaseInsensitive) == 0)
                others->key = static_cast<int>(cols.size());
            cols.push_back(source.at(i));
            kept.push_back(i);
        }
    // Asked once per column, ahead of the row loop, and indexed like kept.
    std::vector<char> loaded;
    for (int i : kept)
        loaded.push_back(run->column_loaded(i) ? 1 : 0);
    cols.insert(cols.end(), computed_columns().begin(), computed_columns().end());
    core::Schema schema(std::move(cols));

    std::vector<std::vector<Value>> rows;
    rows.reserve(static_cast<size_t>(run->count()));
    const column_names run_names(run->schema());
    for (run->go_top(); !run->eof(); run->skip()) {
        const int recno = run->recno();
        std::vector<Value> v;
        v.reserve(static_cast<size_t>(schema.size()));
        // Columns the run did not load go in as empty values and keep their place; the filler sets
        // them later.
        for (size_t k = 0; k < kept.size(); ++k)
            v.push_back(loaded[k] ? run->value(recno, kept[k]) : Value());
        const std::vector<Value> extra = computed_values(row_reader(*run, run_names, recno));
        // The computed columns start right after the kept ones, so computed value k belongs to
        // column kept.size() + k.
        for (size_t k = 0; k < extra.size(); ++k)
            v.push_back(fitted(extra[k], schema.at(static_cast<int>(kept.size() + k))));
        rows.push_back(std::move(v));
    }
    // The values are copied by now. From here on run, source and run_names refer to a closed
    // cursor and must not be used.
    ca_.close_delivery();

    auto tmp = std::make_unique<core::Cursor>(QStringLiteral("tmpDelivery"), std::move(schema));
    // Without left-out columns there is nothing to fetch, and without a pickup_id column there is
    // no way to find the row, so the filler is set only when both are there.
    if (!others->columns.empty() && others->key >= 0) {
        others->sql = QStringLiteral("SELECT ") + other_names.join(QStringLiteral(", ")) + QStringLiteral(" FROM pickups WHERE pickup_id = ?");
        // The filler shares ownership of the column list but holds only a reference to the
        // catables object, so tmpDelivery must not be used after that object is gone.
        tmp->set_row_filler(others->columns, [&ca = ca_, others](core::Cursor &c, int recno) { fill_stop(ca, *others, c, recno); });
    }
    tmp->load(std::move(rows));
    tmp->add_tag({QStringLiteral("irsz"), list_order_key});
    tmp->go_top();
    return tmp;
}

// Turns the stops into one row per consolidation key plus separator rows, leaving the data of tmp
// as it was but its current order changed. Callers that need tmp in list order must set that order
// again, as replace_dispatches does.
std::unique_ptr<core::Cursor> riport_kiszallitasi_lista::merge(core::Cursor &tmp)
{
    // Sorting by key and then tracking number brings the shipments of a stop together. The
    // shipment with the lowest number comes first and supplies the name, address and other single
    // fields of the merged row.
    tmp.add_tag({QStringLiteral("hash"), core::key::joined({QStringLiteral("konsz_hash"), QStringLiteral("tracking_number")})});
    tmp.set_order(QStringLiteral("hash"));

    const core::Schema &target = merged_schema();
    const Decimal vat = services::oafa().afa(3);
    std::vector<std::vector<Value>> out;
    out.reserve(static_cast<size_t>(tmp.count()));
    auto blank_row = [&] { return std::vector<Value>(static_cast<size_t>(target.size())); };
    // The column must be a name from merged_schema, because the index is used without a check. The
    // value is fitted to the target column, so texts may be cut here.
    auto put = [&](std::vector<Value> &row, const char *column, const Value &v) {
        const int i = target.index_of(QString::fromLatin1(column));
        row[static_cast<size_t>(i)] = fitted(v, target.at(i));
    };
    auto get = [&](const std::vector<Value> &row, const char *column) -> const Value & {
        return row[static_cast<size_t>(target.index_of(QString::fromLatin1(column)))];
    };

    // Holds running sums apart from the output row, so that each further shipment is added to
    // exact values. The row is remembered by index and not by address: separator rows can push out
    // past its reserved size and move its contents.
    struct totals {
        size_t stop_row = 0;
        int packs = 0;
        Decimal weight, cash, fee;
    };
    QHash<QString, totals> stops;
    const column_names names(tmp.schema());
    for (tmp.go_top(); !tmp.eof(); tmp.skip()) {
        const row_reader r(tmp, names, tmp.recno());
        const QString key = r.text("konsz_hash");
        const int packs = r.number("shipment_packs");
        const Decimal weight = r.amount("shipment_weight");
        // Cash is counted only for shipments marked as paid at delivery; an amount without that
        // flag adds nothing to the sum of a stop.
        const Decimal cash = r.flag("delivery_pay_at_delivery") ? r.amount("shipment_pay_at_delivery_amount") : Decimal();
        // The fee counts only when the consignee bears the cost and there is a nonzero invoice
        // header. Each shipment is rounded to a whole number before summing: with a vat of 1.27, a
        // cost of 1000.50 gives 1270.635 and so 1271.
        const Decimal fee = r.flag("expense_incuring_consignee") && r.number("invoice_header_id") != 0
                                ? (r.amount("transportation_cost") * vat).rounded(0)
                                : Decimal();
        const QString registration = r.trimmed("registration_number");
        std::vector<Value> *stop = nullptr;
        auto found = stops.find(key);
        if (found == stops.end()) {
            std::vector<Value> row = blank_row();
            for (const char *column : {"tracking_number", "va", "felado", "customer_id", "cim", "pickup_date", "service_description",
                                       "shipment_type_description", "nev", "kontakt", "telefonszam", "shipment_pay_at_delivery_amount",
                                       "felvetel", "expense_incuring_consignee", "invoice_header_id", "receiver", "megj", "pickup_id",
                                       "irsz", "note", "receiver_date"})
                put(row, column, r[column]);
            for (const char *column : service_flags)
                put(row, column, r[column]);
            put(row, "konsz_count", Value(1));
            put(row, "konsz_hash", Value(key));
            put(row, "ures", Value(false));
            put(row, "shipment_packs", Value(packs));
            put(row, "shipment_weight", Value(weight));
            put(row, "transportation_cost", Value(fee));
            put(row, "registration_number", Value(registration));
            put(row, "fl", Value(QString()));
            // out.size() is the index the row will get, so this has to come before the push_back.
            stops.insert(key, totals{out.size(), packs, weight, cash, fee});
            out.push_back(std::move(row));
            stop = &out.back();
        } else {
            totals &t = found.value();
            t.packs += packs;
            t.weight += weight;
            t.cash += cash;
            t.fee += fee;
            // Checks that the remembered index still leads to a row with this key before the sums
            // are written over it.
            if (t.stop_row < out.size() && get(out[t.stop_row], "konsz_hash").to_text() == key) {
                stop = &out[t.stop_row];
                put(*stop, "shipment_packs", Value(t.packs));
                put(*stop, "shipment_weight", Value(t.weight));
                put(*stop, "shipment_pay_at_delivery_amount", Value(t.cash));
                // Both flags follow from the sums: one paying shipment is enough to mark the whole
                // stop, even when the first shipment had no amount.
                put(*stop, "delivery_pay_at_delivery", Value(t.cash > Decimal()));
                put(*stop, "transportation_cost", Value(t.fee));
                put(*stop, "expense_incuring_consignee", Value(t.fee > Decimal()));
                put(*stop, "registration_number", Value(get(*stop, "registration_number").to_text() + QStringLiteral(", ") + registration));
            } else {
                current_messages().warning(QString(), QStringLiteral("A konszolidált adatok frissítése nem sikerült a riport adatforrásának "
                                                                     "létrehozásakor!!!"));
            }
        }
        // Collects the tracking numbers of the stop between asterisks, parted by spaces: "*A1*
        // *A2*". This must stay ahead of the separator below, whose push_back may move the rows
        // and leave this pointer dangling.
        if (stop) {
            const QString fl = get(*stop, "fl").to_text();
            put(*stop, "fl", Value(fl + (fl.isEmpty() ? QString() : QStringLiteral(" ")) + u'*' + r.trimmed("tracking_number") + u'*'));
        }
        // Adds an otherwise empty row for each shipment with va set, so a stop can have several.
        // Postal code, name and live return flag are copied because list_order_key is made from
        // them, which gives the separator the same sort key as its stop.
        if (r.flag("va")) {
            std::vector<Value> separator = blank_row();
            put(separator, "irsz", r["irsz"]);
            put(separator, "nev", r["nev"]);
            put(separator, "delivery_live_return", r["delivery_live_return"]);
            put(separator, "ures", Value(true));
            put(separator, "konsz_hash", Value(key));
            put(separator, "konsz_count", Value(0));
            put(separator, "fl", Value(QString()));
            out.push_back(std::move(separator));
        }
    }

    auto merged = std::make_unique<core::Cursor>(QStringLiteral("cDelivery"), target);
    merged->load(std::move(out));
    merged->add_tag({QStringLiteral("irsz"), list_order_key});
    merged->set_order(QStringLiteral("irsz"));
    merged->go_top();
    return merged;
}

// Deletes the courier's dispatches for the day and inserts the current ones in one transaction, so
// a failure at any step leaves the earlier rows in place. Returns true only when the commit
// succeeds.
bool riport_kiszallitasi_lista::replace_dispatches(core::Cursor &tmp, const arguments &a)
{
    ca_.begin_work();
    try {
        std::vector<db::proc_param> p = {Value(a.courier), Value(a.day)};
        ca_.connection().call_procedure(QStringLiteral("dbo.delete_dispatches"), p);
    } catch (const db::error &e) {
        ca_.rollback_work();
        current_messages().box(icon::none, QString(), e.message());
        return false;
    }
    // merge left the cursor in hash order; list order is set again so that the dispatches are
    // inserted in the order of the printed list.
    tmp.set_order(QStringLiteral("irsz"));
    for (tmp.go_top(); !tmp.eof(); tmp.skip()) {
        // Pickups get no dispatch row; only stops whose felvetel is 0 or empty do.
        if (tmp.get(QStringLiteral("felvetel")).to_int(0) != 0)
            continue;
        // The facade has shown the server's text; the old rows stay.
        if (!ca_.insert_dispatch(tmp.get(QStringLiteral("pickup_id")), Value(a.day), Value(1), Value(a.courier))) {
            ca_.rollback_work();
            return false;
        }
    }
    return ca_.commit_work();
}

// Shows three layouts from the same merged cursor, each with its own row filter. The column
// positions are looked up once here and captured by value in the filters, so they fit only this
// cursor.
bool riport_kiszallitasi_lista::print(core::Cursor &cdelivery)
{
    namespace report = platform::report;
    cdelivery.set_order(QStringLiteral("irsz"));
    const int felvetel = cdelivery.column_index(QStringLiteral("felvetel"));
    const int cash = cdelivery.column_index(QStringLiteral("shipment_pay_at_delivery_amount"));
    const int fee = cdelivery.column_index(QStringLiteral("transportation_cost"));
    const int paid = cdelivery.column_index(QStringLiteral("expense_incuring_consignee"));
    const int invoice = cdelivery.column_index(QStringLiteral("invoice_header_id"));
    const int pallet = cdelivery.column_index(QStringLiteral("delivery_pallet_replacement"));
    auto amount = [](const Value &v) { return v.is_null() ? Decimal() : v.to_decimal(); };
    auto flag = [](const Value &v) { return !v.is_null() && v.to_bool(); };

    struct run {
        const char *layout;
        std::function<bool(const core::row_view &)> filter;
    };
    const run runs[] = {
        {"kiszallitasi_lista", {}},
        {"atveteli_elismerveny_kiszallitasihoz",
         [=](const core::row_view &r) {
             // Drops pickups, and separator rows too, since merge leaves felvetel empty in those.
             if (r[felvetel].is_null() || r[felvetel].to_int() != 0)
                 return false;
             // A receipt is due when there is cash to collect, or when there is a fee that the
             // consignee pays on a nonzero invoice header.
             return amount(r[cash]) != Decimal() ||
                    (amount(r[fee]) != Decimal() && flag(r[paid]) && !r[invoice].is_null() && r[invoice].to_int() != 0);
         }},
        {"raklap_elismerveny_kiszallitasihoz", [=](const core::row_view &r) { return flag(r[pallet]); }},
    };
    // Saved so that the first layout can run under its own title and the two others, like the rest
    // of the program, see the earlier one.
    const QString title_before = services::globals().RiportCim;
    bool first = true;
    bool printed = true;
    for (const run &each : runs) {
        if (first)
            set_report_title(QStringLiteral("Kiszállítási lista"));
        report::report_data data;
        data.rows = &cdelivery;
        data.alias = QStringLiteral("cDelivery");
        data.filter = each.filter;
        data.vars = ui::report::program_variables();
        // A layout that fails only turns the result false; the remaining ones are still shown.
        if (ui::report::print_layout(reports_, QString::fromLatin1(each.layout), data, report::print_mode::preview).failed())
            printed = false;
        if (first)
            set_report_title(title_before);
        first = false;
    }
    return printed;
}

void riport_kiszallitasi_lista::export_run(core::Cursor &tmp)
{
    // The order set here is the row order of the spreadsheet, the same as on the printed list.
    tmp.set_order(QStringLiteral("irsz"));
    ui::export_to_spreadsheet(tmp, parent_, export_columns);
}

QString riport_kiszallitasi_lista::product_code(int service_id, const QString &tracking_number, const Decimal &cod,
                                                bool document_handling, bool return_goods)
{
    // Service 2 gives "E12" unless the tracking number begins with K000; all else gives "D".
    // Suffixes follow in a fixed order, so service 2 with cash to collect and document handling
    // gives "E12-COD-DOCRET".
    QString code = service_id == 2 && !tracking_number.startsWith(QStringLiteral("K000")) ? QStringLiteral("E12") : QStringLiteral("D");
    if (cod > Decimal())
        code += QStringLiteral("-COD");
    if (document_handling)
        code += QStringLiteral("-DOCRET");
    if (return_goods)
        code += QStringLiteral("-SWAP");
    return code;
}

// Inserts one dpd_parcel row per stop and returns the counts and the tracking numbers left out.
// There is no surrounding transaction here, so each insert stands or falls alone.
riport_kiszallitasi_lista::staging_result riport_kiszallitasi_lista::stage(core::Cursor &tmp, const arguments &a)
{
    auto &m = current_messages();
    staging_result out;
    m.passing(QStringLiteral("Indexelés..."));
    tmp.set_order(QStringLiteral("irsz"));
    m.passing(QStringLiteral("Felvételek és kiszállítások szummázása..."));
    // Counts the whole list before anything is inserted, so the totals do not depend on which
    // stops get staged. Anything but a felvetel of 1 counts as a delivery.
    for (tmp.go_top(); !tmp.eof(); tmp.skip())
        (tmp.get(QStringLiteral("felvetel")).to_int(0) == 1 ? out.pickups : out.deliveries) += 1;

    const auto &g = services::globals();
    const QString day = a.day.toString(QStringLiteral("yyyy.MM.dd"));
    const bool today = a.day == QDate::currentDate();
    const column_names names(tmp.schema());
    for (tmp.go_top(); !tmp.eof(); tmp.skip()) {
        const row_reader r(tmp, names, tmp.recno());
        m.passing(r.text("pickup_id"));
        const bool pickup_stop = r.number("felvetel") == 1;
        // A row needs the consignee's name, street, city and postal code, and a pickup also the
        // postal code of the place visited. A stop lacking one of these is noted for the user and
        // skipped.
        if (blank(r["consignee_name"]) || blank(r["consignee_street"]) || blank(r["consignee_city"]) ||
            r["consignee_postal_code"].is_null() || (pickup_stop && r.trimmed("cim_irsz").isEmpty())) {
            out.not_staged << r.trimmed("tracking_number");
            continue;
        }
        const Decimal cod = r.amount("shipment_pay_at_delivery_amount");
        // The collection fields are filled only for pickups; for a delivery they go in as null.
        auto when_pickup = [&](const Value &v) { return pickup_stop ? v : Value(); };
        // The values must stay in the order of the column list in staging_insert, since they are
        // bound by position. Weight is rounded to one decimal, and amount and reference of the
        // cash are either both given or both null.
        const std::vector<Value> params = {
            Value(product_code(r.number("service_id"), r.trimmed("tracking_number"), cod, r.flag("delivery_document_handling"),
                               r.flag("delivery_return"))),
            Value(r.amount("shipment_weight").rounded(1)),
            cod > Decimal() ? Value(cod) : Value(),
            cod > Decimal() ? Value(QStringLiteral("utánvét")) : Value(),
            staged_text(r["tracking_number"], 20),
            staged_text(r["consignee_name"], 100),
            staged_text(r["consignee_contact"], 100),
            staged_text(r["consignee_street"], 100),
            Value(QStringLiteral("H")),
            Value(r.number("consignee_postal_code")),
            staged_text(r["consignee_city"], 100),
            staged_text(r["consignee_phone"], 100),
            staged_text(r["consignee_email"], 100),
            staged_text(r["megj"], 254),
            Value(r.number("shipment_packs")),
            Value(pickup_stop ? QStringLiteral("I") : QStringLiteral("N")),
            Value(pickup_stop && today ? QStringLiteral("X") : QStringLiteral("F")),
            Value(QStringLiteral("X")),
            Value(QStringLiteral("N")),
            when_pickup(Value(day)),
            when_pickup(staged_text(r["nev"], 100)),
            when_pickup(staged_text(r["cim_utca"], 100)),
            when_pickup(staged_text(r["cim_helyseg"], 50)),
            when_pickup(Value(r.trimmed("cim_irsz").toInt())),
            when_pickup(Value(QStringLiteral("H"))),
            when_pickup(staged_text(r["telefonszam"], 100)),
            when_pickup(staged_text(r["cim_kontakt"], 30)),
            when_pickup(staged_text(r["megj"], 100)),
            Value(day),
            Value(a.courier),
            staged_text(Value(g.couriername), 10),
            r["pickup_id"],
            Value(g.alk_kod),
        };
        // A refusal shows the facade's box; the shipment stays unstaged and the next one follows.
        ca_.execute_sql_command(staging_insert, params);
    }
    // Clears the passing message that showed the last pickup_id.
    m.passing(QString());
    return out;
}

void riport_kiszallitasi_lista::run(const Value &pdate, const Value &pcourier, bool exportalashoz, bool dpd)
{
    const std::optional<arguments> a = checked_arguments(pdate, pcourier);
    if (!a)
        return;
    std::unique_ptr<core::Cursor> tmp = prepare(*a);
    if (!tmp)
        return;
    // Printing happens only when neither flag is set. With both set, the export runs first and the
    // staging follows on the same cursor.
    if (!exportalashoz && !dpd) {
        std::unique_ptr<core::Cursor> merged = merge(*tmp);
        // When the dispatches cannot be replaced, nothing is printed, so no list is shown for
        // dispatches that were not stored.
        if (!replace_dispatches(*tmp, *a))
            return;
        // The merged cursor has its own copy of the rows, so the unmerged stops can be released
        // before the previews open.
        tmp.reset();
        print(*merged);
        return;
    }
    if (exportalashoz)
        export_run(*tmp);
    if (dpd) {
        const staging_result r = stage(*tmp, *a);
        current_messages().info(QString(), QStringLiteral("%1 felvétel, %2 kiszállítás exportálva.").arg(r.pickups).arg(r.deliveries));
        if (!r.not_staged.isEmpty())
            current_messages().warning(QString(), QStringLiteral("Ezek a küldemények nem kerültek a DPD-s feladásba, mert hiányzik a "
                                                                 "címzett neve, utcája, települése vagy irányítószáma, illetve "
                                                                 "felvételnél a felvétel irányítószáma:\n") +
                                                      r.not_staged.join(QStringLiteral(", ")));
    }
}

} // namespace depot
