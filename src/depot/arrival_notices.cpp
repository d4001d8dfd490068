/*
 * Prepares the e-mail and SMS telling a consignee that a parcel is coming, and hands them to the
 * stored procedure dbo.queue_arrival_notice. sendmail and sendsms take the same path: read the
 * shipment into one shared named cursor, check the address or number and the mark of an earlier
 * notice, build the text, close the cursor, queue. Whatever is needed from the row must be taken
 * before the cursor is closed. Refused notices end early, while an error in the queue call is
 * shown as a warning message.
 */
#include "depot/arrival_notices.h"

#include "depot/arrival_rules.h"
#include "depot/scan_rules.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"

namespace depot {

using core::Value;
using services::cutils;

namespace {

// E-mail and SMS use the same name, so only one shipment can be open at a time; read_shipment
// closes an earlier cursor before it opens the next.
const QString notice_cursor = QStringLiteral("curErtesites");

// Columns are fetched by name further down, so one dropped here is missed only at run time. The
// two *_sent columns are tested for NULL alone; their value is not used.
const QString notice_sql = QStringLiteral(
    "SELECT tracking_number, arrival_scan, delivery_date, note, shipment_pay_at_delivery_amount, consignee_name, "
    "consignee_postal_code, consignee_city, consignee_street, consignee_email, consignee_phone, consignee_mobile_phone, "
    "shipper_id, shipper_name, shipper_postal_code, shipper_city, shipper_street, customer_name, customer_postal_code, "
    "customer_city, customer_street, email_delivery_notification_sent, sms_delivery_notification_sent "
    "FROM pickups WHERE pickup_id = ?");

// A value as the notices show it: ToString, trimmed, NULL as an empty text.
QString shown(const Value &v)
{
    return cutils::ToString(v, false, true, true).to_text();
}

QString shown(const core::Cursor &row, const char *column)
{
    return shown(row.get(QString::fromLatin1(column)));
}

QString safe(const QString &text)
{
    return cutils::SafeString(Value(text)).to_text();
}

bool is_set(const core::Cursor &row, const char *column)
{
    return !row.get(QString::fromLatin1(column)).is_null();
}

// A date column however the backend hands it over (a date-time or its text).
Value moment(const Value &v)
{
    // NULL passes through unconverted, so that sendmail can still tell a missing delivery date.
    return v.is_null() ? v : cutils::ToDateTime(v);
}

// Keeps ASCII digits only, which drops plus signs, spaces, brackets and digits of other scripts:
// "+36 (30) 123-4567" becomes "36301234567".
QString digits_of(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c.unicode() >= '0' && c.unicode() <= '9')
            out += c;
    return out;
}

} // namespace

// Brings a number to the form +36, two network digits, seven more: "06 30 123 4567" becomes
// "301234567" and then "+36301234567". The phone is used only when the mobile is blank; a mobile
// that is filled in but unusable is refused without trying the phone.
std::optional<QString> sms_number(const QString &mobile, const QString &phone, QStringList *refusal)
{
    const QString given = mobile.trimmed().isEmpty() ? phone.trimmed() : mobile.trimmed();
    QString digits = digits_of(given);
    if (digits.startsWith(QStringLiteral("06")))
        digits.remove(0, 2);
    // Runs after the 06 is gone, so a number written with both prefixes loses both. A leading 00
    // is not stripped: "0036301234567" keeps its zeros and is refused below for its network "00".
    if (digits.startsWith(QStringLiteral("36")))
        digits.remove(0, 2);
    // `refusal` may be null, and is left untouched when a number is returned. Each line in it
    // becomes a log entry of its own in sendsms.
    auto refuse = [&](QStringList lines) -> std::optional<QString> {
        if (refusal)
            *refusal = std::move(lines);
        return std::nullopt;
    };
    if (digits.isEmpty())
        return refuse({QStringLiteral("Telefonszám nem lett megadva a címzettnél, az értesítés nem lehetséges.")});
    const QString network = digits.left(2);
    if (network != u"20" && network != u"30" && network != u"70")
        return refuse({QStringLiteral("Telefonszám nem 20, 30 vagy 70-el kezdődik, az értesítés nem lehetséges."),
                       u'(' + digits + u')'});
    const QString number = QStringLiteral("+36") + digits;
    // Twelve characters are the three of "+36" and nine digits; "30123456" gives eleven and is
    // refused.
    if (number.size() != 12)
        return refuse({QStringLiteral("Telefonszám nem megfelelő hosszú, az értesítés nem lehetséges."), u'(' + number + u')'});
    return number;
}

// Goes through the text once, so an ampersand it has written itself is not escaped again.
// Apostrophes stay as they are, so the result does not suit an attribute in single quotes.
QString html_escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

arrival_notices::arrival_notices(scan_rules &station) : station_(station) {}

void arrival_notices::log(const QString &text)
{
    station_.naplozd3(text);
}

QString arrival_notices::email_subject(const core::Cursor &row)
{
    return QStringLiteral("Értesítés csomagfeladásról (") + shown(row, "tracking_number") + u')';
}

QString arrival_notices::email_body(const core::Cursor &row)
{
    const auto &g = services::globals();
    auto v = [&row](const char *column) { return html_escaped(shown(row, column)); };
    auto h = [](const QString &text) { return html_escaped(text.trimmed()); };
    const Value shipper = row.get(QStringLiteral("shipper_id"));
    // A NULL or zero shipper_id makes the customer the sender; the NULL test comes first so that
    // to_int sees only a real value.
    const bool by_shipper = !shipper.is_null() && shipper.to_int() != 0;
    const char *prefix = by_shipper ? "shipper_" : "customer_";
    // Joins prefix and column, "shipper_" and "city" giving shipper_city, so notice_sql must
    // select both sets of names. The temporary QByteArray lives until v returns, which keeps the
    // pointer valid.
    auto sender = [&](const char *column) { return v((QByteArray(prefix) + column).constData()); };
    // Every value from the row or the settings is escaped before it goes into a line, since the
    // joined body is not escaped again. The delivery date is cut to ten characters before
    // escaping, so the cut can't split an entity.
    const QStringList lines = {
        QStringLiteral("Tisztelt ") + v("consignee_name") + u'!',
        QString(),
        QStringLiteral("Értesítjük, hogy az ") + h(g.sregnev1) + QStringLiteral(" hamarosan csomagot kézbesít Önnek."),
        QString(),
        QStringLiteral("Rendszerünk a következő adatokat rögzítette:"),
        QStringLiteral("Feladó neve: ") + sender("name"),
        QStringLiteral("Feladó címe: ") + sender("postal_code") + u' ' + sender("city") + QStringLiteral(", ") + sender("street"),
        QStringLiteral("Rögzítés időpontja: ") + html_escaped(shown(moment(row.get(QStringLiteral("arrival_scan"))))),
        QStringLiteral("A várható szállítás időpontja: ") + html_escaped(shown(moment(row.get(QStringLiteral("delivery_date")))).left(10)) +
            QStringLiteral(" 8:00 és 17:00 között"),
        QString(),
        QStringLiteral("Címzett neve: ") + v("consignee_name"),
        QStringLiteral("Kiszállítási cím: ") + v("consignee_postal_code") + u' ' + v("consignee_city") + QStringLiteral(", ") +
            v("consignee_street"),
        QStringLiteral("Email cím: ") + v("consignee_email"),
        QStringLiteral("Telefon: ") + v("consignee_phone"),
        QStringLiteral("Utánvét összege: ") + v("shipment_pay_at_delivery_amount") + QStringLiteral(" FT"),
        QStringLiteral("Szállítási megjegyzés: ") + v("note"),
        QString(),
        QStringLiteral("A csomag fuvarlevél száma: ") + v("tracking_number"),
        QString(),
        QStringLiteral("Kérjük erre az e-mail címre ne válaszoljon. Amennyiben kérdése, észrevétele van kérjük keresse fel "
                       "ügyfélszolgálatunkat az alábbi elérhetőségeken!"),
        QString(),
        QStringLiteral("Ügyfélszolgálatunk munkanapokon 07:30 és 18:00 óra között érhető el:"),
        QStringLiteral("E-mail: ") + h(g.customer_service_email),
        QStringLiteral("Telefon: ") + h(g.sregtel1),
        h(g.sregnev1),
        h(g.sregcim1) + QStringLiteral(", ") + h(g.sregcim2),
    };
    QString body = QStringLiteral("<HTML><BODY>");
    for (const QString &l : lines)
        body += l + QStringLiteral("<BR>");
    return body + QStringLiteral("</BODY></HTML>");
}

QString arrival_notices::sms_text(const QString &waybill, const Value &pay_at_delivery)
{
    QString text = QStringLiteral("Tisztelt Címzett! A mai napon ") + waybill + QStringLiteral(" fuvarlevélszámú csomagja érkezik. ");
    // NULL counts as zero, and a zero amount leaves out the cash on delivery sentence altogether.
    const Value amount = pay_at_delivery.is_null() ? Value(0) : pay_at_delivery;
    if (!amount.to_decimal().is_zero())
        text += QStringLiteral("Utánvét: ") + shown(amount) + QStringLiteral(" Ft. ");
    return text + services::globals().ssms_vege;
}

// Callers look the cursor up in the session, test eof() for a shipment that was not found, and
// close it themselves.
bool arrival_notices::read_shipment(int pickup_id)
{
    services::catables &ca = station_.ca();
    ca.close_table(notice_cursor);
    return ca.sql_query_to_cursor(notice_sql, notice_cursor, {Value(pickup_id)});
}

// `row_values` follow the four fixed parameters by position: subject, address and body of the
// e-mail, then number, text and sending time of the SMS. Callers pass all six, with NULLs for the
// other channel; type 1 is e-mail, 2 is SMS.
arrival_notices::queued arrival_notices::queue(int pickup_id, int notification_type, const std::vector<Value> &row_values)
{
    std::vector<db::proc_param> p = {Value(pickup_id), Value(notification_type), Value(services::globals().now()),
                                     Value(services::globals().alk_kod)};
    for (const Value &v : row_values)
        p.emplace_back(v);
    QString failure;
    try {
        const db::result_set r = station_.ca().connection().call_procedure(QStringLiteral("dbo.queue_arrival_notice"), p).rows;
        // Only a 1 in the first cell means newly queued. Any other number, or no row at all,
        // counts as `before`, which the callers log as a notice already given.
        return !r.rows.empty() && r.rows.front().front().to_int() == 1 ? queued::yes : queued::before;
    } catch (const db::error &e) {
        // Both kinds of error end in the warning below and in `failed`, so the callers log nothing
        // more for that case.
        failure = e.message();
    } catch (const core::value_error &e) {
        failure = e.message();
    }
    platform::current_messages().warning(QString(), failure + QStringLiteral("\nRészletek: queue_arrival_notice"));
    return queued::failed;
}

void arrival_notices::sendmail(arrival_rules &a)
{
    services::catables &ca = station_.ca();
    const bool read = read_shipment(a.pickup_id);
    // Points at the session's cursor, so it must not be used once end() has run.
    const core::Cursor *row = ca.session().find(notice_cursor);
    auto end = [&] { ca.close_table(notice_cursor); };
    if (!read || !row) {
        log(QStringLiteral("E-Mail cím lekérdezés nem sikerült!"));
        return end();
    }
    if (row->eof()) {
        log(QStringLiteral("E-Mail cím lekérdezés üres lett!"));
        return end();
    }
    const QString address = safe(shown(*row, "consignee_email"));
    if (address.isEmpty()) {
        log(QStringLiteral("E-Mail cím nem lett megadva a címzettnél, az értesítés nem lehetséges."));
        return end();
    }
    const QString stopped = QStringLiteral("Az e-mail értesítés megszakítva.");
    const Value delivery = moment(row->get(QStringLiteral("delivery_date")));
    // The type is tested too, because as_datetime() below needs a real date-time and not merely a
    // value that isn't NULL.
    if (delivery.is_null() || delivery.type() != Value::kind::datetime) {
        log(QStringLiteral("A kézbesítési dátum nincs beállítva!"));
        log(stopped);
        return end();
    }
    // Compares dates without the time, so a delivery due today still gets its notice.
    if (delivery.as_datetime().date() < services::globals().today()) {
        log(QStringLiteral("A kézbesítési dátum kisebb az aktuális dátumnál!"));
        log(stopped);
        return end();
    }
    const QString once = QStringLiteral("A kézbesítési értesítés már megtörtént egyszer!");
    // Stops before any text is built; the procedure's answer can still report an earlier notice
    // afterwards.
    if (is_set(*row, "email_delivery_notification_sent")) {
        log(once);
        log(stopped);
        return end();
    }
    // Both texts read the row, so they are built before end() closes the cursor.
    const QString subject = safe(email_subject(*row));
    const QString body = safe(email_body(*row));
    end();
    switch (queue(a.pickup_id, 1, {Value(subject), Value(address), Value(body), Value(), Value(), Value()})) {
    case queued::yes: log(QStringLiteral("Az e-mail feldolgozás alatt.")); break;
    case queued::before:
        log(once);
        log(stopped);
        break;
    case queued::failed: break;
    }
}

// Differs from sendmail in two ways: a failed read ends without a log line, and the shipment's
// delivery date is not checked.
void arrival_notices::sendsms(arrival_rules &a)
{
    services::catables &ca = station_.ca();
    const bool read = read_shipment(a.pickup_id);
    const core::Cursor *row = ca.session().find(notice_cursor);
    auto end = [&] { ca.close_table(notice_cursor); };
    if (!read || !row)
        return end();
    if (row->eof()) {
        log(QStringLiteral("SMS lekérdezés üres lett!"));
        return end();
    }
    QStringList refusal;
    const std::optional<QString> number = sms_number(shown(*row, "consignee_mobile_phone"), shown(*row, "consignee_phone"), &refusal);
    if (!number) {
        for (const QString &l : refusal)
            log(l);
        return end();
    }
    const QString once = QStringLiteral("A kézbesítési értesítés már megtörtént egyszer!");
    const QString stopped = QStringLiteral("Az SMS értesítés megszakítva.");
    if (is_set(*row, "sms_delivery_notification_sent")) {
        log(once);
        log(stopped);
        return end();
    }
    // The sending time is 7:30 on the station's DeliDate, not on the delivery_date of the row.
    const Value send_at(core::wall_clock(station_.DeliDate, QTime(7, 30, 0)));
    // The waybill comes from `a` and only the amount from the row, which is why this too stands
    // before end().
    const QString text = sms_text(a.fuvarlevelszam, row->get(QStringLiteral("shipment_pay_at_delivery_amount")));
    end();
    switch (queue(a.pickup_id, 2, {Value(), Value(), Value(), Value(*number), Value(text), send_at})) {
    case queued::yes: log(QStringLiteral("Az SMS a ") + *number + QStringLiteral(" számra fog menni.")); break;
    case queued::before:
        log(once);
        log(stopped);
        break;
    case queued::failed: break;
    }
}

} // namespace depot
