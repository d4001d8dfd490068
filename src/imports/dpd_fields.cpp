/*
 * Turns one row of the parcel cursor into what is handed over: name and value pairs for the
 * forward or the reverse post, or one line of the CSV file. The builders read through a small row
 * helper by row number and column name, so they neither move nor change the cursor. The two posts
 * share the parcel fields but swap the parties: the forward leg's recipient is the reverse leg's
 * sender. Post fields are mostly cut to fixed lengths, while the CSV line carries its texts uncut.
 */
#include "imports/dpd_fields.h"

#include "services/utils.h"

#include <QDate>
#include <QStringList>

namespace imports {
namespace {

using core::Value;
using services::cutils;

// The columns of one row by name.
class row {
public:
    // Keeps a reference to the cursor, which must outlive this object; the builders use it only
    // within one call.
    row(const core::Cursor &c, int recno) : c_(c), recno_(recno) {}
    Value operator[](const char *column) const { return c_.value(recno_, c_.column_index(QString::fromLatin1(column))); }
    // A text column as it stands; NULL is empty.
    QString text(const char *column) const
    {
        // The value is returned by copy, and binding it to a const reference keeps it alive until
        // the function ends.
        const Value &v = (*this)[column];
        return v.is_null() ? QString() : v.to_text();
    }

private:
    const core::Cursor &c_;
    int recno_;
};

QString cut(const QString &s, int limit)
{
    return s.left(limit);
}

// A whole number in decimal digits; empty when missing.
QString digits(const Value &v)
{
    return v.is_null() ? QString() : QString::number(v.to_int());
}

// The program's number form: 125, or 125,50.
QString number_form(const Value &v)
{
    return cutils::ToString(v, false, true).to_text();
}

// Missing, zero and negative amounts all count as none.
bool above_zero(const Value &v)
{
    return !v.is_null() && v.to_decimal() > core::Decimal::from_int(0);
}

// Surrounding spaces don't count, so " ab " is too short. Used to spot placeholders such as "-" in
// name, contact and street fields.
bool too_short(const QString &s)
{
    return s.trimmed().size() < 3;
}

QString phone(const QString &s)
{
    return cutils::RemoveDupSpaces(s);
}

// "street" of the forward leg: the two street lines, or the second alone when
// the first holds nothing useful.
QString street(const row &r)
{
    const QString first = r.text("address1");
    const QString second = r.text("address2");
    // The word "null" has four letters and would pass the length test, so it is tested by itself.
    // With "-" in the first line and "Fő utca 1." in the second, only the second is sent.
    if (too_short(first) || first == QLatin1String("null"))
        return second.trimmed();
    return (first + u' ' + second).trimmed();
}

QString weight(const row &r)
{
    const Value &w = r["parcel_weight"];
    // The post takes whole numbers: 2.6 is sent as "3", a missing weight as "0". The CSV line
    // keeps the decimals instead.
    const qint64 kg = w.is_null() ? 0 : w.to_decimal().rounded(0).to_int64();
    return cut(QString::number(kg), 4);
}

QString parcels(const row &r)
{
    const Value &n = r["number_of_parcels"];
    // A missing count means one parcel.
    return cut(n.is_null() ? QStringLiteral("1") : QString::number(n.to_int()), 2);
}

// The stored yyyy.mm.dd day of the pickup, or of the shipment when none.
QString pickup_day(const row &r)
{
    return r["pickup_date"].is_null() ? r.text("shipment_date") : r.text("pickup_date");
}

void add(platform::form_fields &f, const char *name, const QString &value)
{
    f.push_back({QString::fromLatin1(name), value});
}

// Shared by both legs, so an exchange carries the same reference, weight, count and type in each
// direction.
void add_parcel(platform::form_fields &f, const row &r)
{
    add(f, "order_number", r.text("parcel_reference"));
    add(f, "weight", weight(r));
    add(f, "num_of_parcel", parcels(r));
    add(f, "product_id", r.text("parcel_type"));
}

} // namespace

// The collect columns become the sender and the address columns the recipient.
platform::form_fields dpd_forward_fields(const core::Cursor &c, int recno, const dpd_login &login, bool delta_service)
{
    const row r(c, recno);
    platform::form_fields f;
    f.reserve(29);
    add(f, "username", login.username);
    add(f, "password", login.password);
    add(f, "sender_name", cut(r.text("collect_name"), 80));
    add(f, "sender_city", cut(r.text("collect_city"), 50));
    add(f, "sender_street", cut(r.text("collect_street"), 80));
    add(f, "sender_pcode", cut(digits(r["collect_postal_code"]), 7));
    add(f, "sender_country", QStringLiteral("HU"));
    add(f, "sender_phone", cut(phone(r.text("collect_phone")), 50));
    add(f, "sender_email", cut(r.text("collect_email"), 50));
    const QString contact = r.text("collect_contact");
    // The service gets a usable contact: one under three characters is replaced by the sender's
    // name.
    add(f, "sender_contact", cut(too_short(contact) ? r.text("collect_name") : contact, 50));
    add(f, "sender_note", cut(r.text("collect_remark"), 100));
    add(f, "name1", cut(r.text("address_name1"), 40));
    add(f, "street", cut(street(r), 40));
    add(f, "city", cut(r.text("city"), 40));
    add(f, "country", QStringLiteral("HU"));
    add(f, "pcode", cut(digits(r["postal_code"]), 7));
    add(f, "remark", cut(r.text("remark"), 100));
    add(f, "phone", cut(phone(r.text("phone_number")), 30));
    const QString name2 = r.text("address_name2");
    // A placeholder is sent as an empty value; the field itself stays in the post.
    add(f, "name2", too_short(name2) ? QString() : cut(name2, 40));
    add_parcel(f, r);
    // Unlike the empty fields above, this one is left out altogether when it doesn't apply, as is
    // the amount below.
    if (delta_service)
        add(f, "delta_service", QStringLiteral("I"));
    if (above_zero(r["cod_value"]))
        add(f, "cod_amount", number_form(r["cod_value"]));
    const bool same_day = r.text("aznapi_felvetel") == QLatin1String("I");
    add(f, "same_day_pickup", same_day ? QStringLiteral("I") : QStringLiteral("N"));
    // With same-day pickup no date is sent. Otherwise the dots are taken out, so yyyy.mm.dd goes
    // out as the eight digits yyyymmdd.
    if (!same_day)
        add(f, "pickup_date", pickup_day(r).remove(u'.'));
    add(f, "who_sends", r.text("ki_a_felado_a_cimken"));
    add(f, "who_prints", r.text("who_prints"));
    return f;
}

// The way back: the address columns become the sender and the collect columns the recipient.
platform::form_fields dpd_reverse_fields(const core::Cursor &c, int recno, const dpd_login &login)
{
    const row r(c, recno);
    platform::form_fields f;
    f.reserve(29);
    add(f, "username", login.username);
    add(f, "password", login.password);
    add(f, "sender_name", cut(r.text("address_name1"), 80));
    add(f, "sender_city", cut(r.text("city"), 50));
    add(f, "sender_street", cut(street(r), 40));
    add(f, "sender_pcode", cut(digits(r["postal_code"]), 7));
    add(f, "sender_country", QStringLiteral("HU"));
    add(f, "sender_phone", cut(phone(r.text("phone_number")), 50));
    add(f, "sender_email", QString());
    const QString name2 = r.text("address_name2");
    add(f, "sender_contact", too_short(name2) ? QString() : cut(name2, 40));
    add(f, "sender_note", cut(r.text("remark"), 100));
    add(f, "name1", cut(r.text("collect_name"), 40));
    add(f, "street", cut(r.text("collect_street").trimmed(), 40));
    add(f, "city", cut(r.text("collect_city"), 40));
    add(f, "country", QStringLiteral("HU"));
    add(f, "pcode", cut(digits(r["collect_postal_code"]), 7));
    add(f, "remark", cut(r.text("collect_remark"), 100));
    add(f, "phone", cut(phone(r.text("collect_phone")), 30));
    const QString contact = r.text("collect_contact");
    // Here a short contact falls back on the collect name, where the forward leg would send name2
    // empty.
    add(f, "name2", cut(too_short(contact) ? r.text("collect_name") : contact, 40));
    add_parcel(f, r);
    add(f, "delta_service", QStringLiteral("I"));
    if (above_zero(r["cod_value"]))
        add(f, "cod_amount", number_form(r["cod_value"]));
    add(f, "same_day_pickup", QStringLiteral("N"));
    // The stored text is parsed into a real date, because the day sent is the one
    // KovetkezoMunkanap works out from it, not the stored day. The pattern must match the stored
    // form, dots included.
    const QDate day = QDate::fromString(pickup_day(r), QStringLiteral("yyyy.MM.dd"));
    add(f, "pickup_date", services::utils().KovetkezoMunkanap(day).toString(QStringLiteral("yyyyMMdd")));
    add(f, "who_sends", r.text("ki_a_felado_a_cimken"));
    add(f, "who_prints", r.text("who_prints"));
    return f;
}

// A value is quoted only if it holds a semicolon, a quote or a line break, with inner quotes
// doubled: 5"x becomes "5""x", while plain text goes out as it is.
QString dpd_csv_field(const QString &value)
{
    for (const QChar ch : value) {
        if (ch == u';' || ch == u'"' || ch == u'\r' || ch == u'\n') {
            QString quoted = value;
            quoted.replace(u'"', QStringLiteral("\"\""));
            return u'"' + quoted + u'"';
        }
    }
    return value;
}

QString dpd_csv_line(const core::Cursor &c, int recno)
{
    const row r(c, recno);
    // Decides two columns together: without an amount above zero the reference is left empty as
    // well.
    const bool cod = above_zero(r["cod_value"]);
    const Value &weight = r["parcel_weight"];
    const Value &parcels = r["number_of_parcels"];
    // The position is the only thing that tells the fields apart, so a missing value must still
    // hold its place as an empty text. Adding, dropping or moving an entry shifts the columns
    // after it.
    const QStringList fields = {
        r.text("parcel_type"),
        weight.is_null() ? QStringLiteral("0") : number_form(weight),
        cod ? number_form(r["cod_value"]) : QString(),
        cod ? r.text("cod_reference") : QString(),
        r.text("parcel_reference"),
        digits(r["address_reference"]),
        r.text("address_name1") + u' ' + r.text("address_name2"),
        QString(),
        r.text("address1"),
        r.text("address2"),
        r.text("country_code"),
        digits(r["postal_code"]),
        r.text("city"),
        r.text("phone_number"),
        r.text("fax_number"),
        r.text("email"),
        r.text("remark"),
        r.text("idm_sms_number"),
        r.text("id_check_name"),
        r.text("id_check_id_number"),
        parcels.is_null() ? QStringLiteral("1") : digits(parcels),
        r.text("delta_service"),
        r.text("who_prints"),
        r.text("ki_a_felado_a_cimken"),
        r.text("aznapi_felvetel"),
        r.text("pickup_date"),
        r.text("collect_name"),
        r.text("collect_street"),
        r.text("collect_city"),
        digits(r["collect_postal_code"]),
        r.text("collect_country"),
        r.text("collect_phone"),
        r.text("collect_email"),
        r.text("collect_contact"),
        r.text("collect_remark"),
        r["cop_value"].is_null() ? QString() : number_form(r["cop_value"]),
    };
    QString line;
    line.reserve(256);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The separator goes before each field but the first, so 36 fields give 35 separators and
        // none at the end. The caller adds the line break.
        if (i > 0)
            line += u';';
        line += dpd_csv_field(fields[i]);
    }
    return line;
}

} // namespace imports
