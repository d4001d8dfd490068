/*
 * Turns a chosen customer and the typed contact, number and package count into a shipment row,
 * then passes that row to the waybill form. A sender has to be taken first: take_sender keeps the
 * customer's key, postal code and flags, and save refuses to go on without them. save then checks
 * the typed values and either inserts a new row or takes over one that waybill_empty reports as
 * holding no data. In both cases the row is loaded into cPickup, preset, shown in the form and rid
 * of unsaved changes, and clear readies the entry for the next consignment.
 */
#include "waybills/csomag_felvetel_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"

namespace waybills {

using core::Value;
using icon = platform::messages::icon;

namespace {

const QString shipment_cursor = QStringLiteral("cPickup");

QString text_of(const core::Cursor &c, const char *column)
{
    return c.get(QString::fromLatin1(column)).to_text().trimmed();
}

Value at_midnight(const QDate &d)
{
    return Value(core::wall_clock(d, QTime(0, 0)));
}

} // namespace

csomag_felvetel_rules::csomag_felvetel_rules(services::catables &ca) : ca_(ca) {}

bool csomag_felvetel_rules::choose_sender()
{
    // An unset callback counts as a cancelled choice. take_sender is then not reached, so a sender
    // taken earlier stays in place.
    const int id = choose_customer ? choose_customer() : -1;
    return id != -1 && take_sender(id);
}

bool csomag_felvetel_rules::create_sender()
{
    const int id = create_customer ? create_customer() : -1;
    return id != -1 && take_sender(id);
}

bool csomag_felvetel_rules::take_sender(int customer_id)
{
    ca_.close_customer();
    ca_.open_customer(db::filter("where customer_id = ?", {Value(customer_id)}));
    core::Cursor *c = ca_.session().find(QStringLiteral("cCustomer"));
    if (c) {
        // The row is matched on its key here as well, not by the filter alone. The fallback -1
        // cannot match, because both callers stop at -1 before they get here.
        c->go_top();
        while (!c->eof() && c->get(QStringLiteral("customer_id")).to_int(-1) != customer_id)
            c->skip();
    }
    if (c && !c->eof()) {
        postal_code_ = c->get(QStringLiteral("postal_code"));
        // This flag and the next wait in the object until hand_over_row passes them to the form;
        // the cursor they come from is closed by then.
        returns_barred_ = c->get(QStringLiteral("visszaru_felveteli_tiltas")).to_bool();
        cash_payer_ = c->get(QStringLiteral("payment_type")).to_int(0) == 1;
        sender_.name = text_of(*c, "name");
        // Postal code 1117 and city Budapest give "1117 Budapest". When one of them is empty, the
        // outer trim removes the blank left over.
        sender_.address1 = (text_of(*c, "postal_code") + u' ' + text_of(*c, "city")).trimmed();
        sender_.address2 = text_of(*c, "street");
        sender_.phone = text_of(*c, "phone");
        sender_.fax = text_of(*c, "fax");
        sender_.email = text_of(*c, "email");
        sender_.mobile = text_of(*c, "mobile_phone");
        contact = text_of(*c, "contact");
        // The chooser's default list puts the most recently active first.
        c->set(QStringLiteral("last_activity_date"), Value(services::globals().now()));
        // Written while the cursor is still open; it is closed a few lines below.
        ca_.table_update(QStringLiteral("cCustomer"));
    }
    chosen_ = true;
    customer_id_ = customer_id;
    ca_.close_customer();
    return true;
}

// The customer's key, postal code and flags keep their old values. Resetting chosen_ is what stops
// save from using them before another sender is taken.
void csomag_felvetel_rules::clear()
{
    sender_ = {};
    contact.clear();
    tracking_number.clear();
    chosen_ = false;
    packs = 1;
}

QString csomag_felvetel_rules::normalised(const QString &typed)
{
    QString n = typed.trimmed();
    // "AB123 2" becomes "AB123_2" and then "AB123"; "12_3_4" becomes "12". A text without a blank
    // or "_" comes back merely trimmed.
    n.replace(u' ', u'_');
    const qsizetype cut = n.indexOf(u'_');
    return cut < 0 ? n : n.left(cut);
}

csomag_felvetel_rules::night_dates csomag_felvetel_rules::dates_at(const QDateTime &now) const
{
    const QTime t = now.time();
    const bool night = t.hour() < 3 || (t.hour() == 3 && t.minute() == 0);
    // Tuesday at 02:30 gives the working day before Tuesday as pickup and Tuesday as delivery.
    // Monday at 02:30 goes to the last return instead: no pickup date, and the working day after
    // Monday as delivery.
    if (night && now.date().dayOfWeek() != Qt::Monday)
        return {at_midnight(ca_.ElozoMunkanap(now.date())), at_midnight(now.date())};
    return {Value(), at_midnight(ca_.KovetkezoMunkanap(now.date()))};
}

// The second parameter is the output one, read back after the call. A failed call gives the same 0
// as a row with data, so save refuses the number rather than take over a row it could not check.
int csomag_felvetel_rules::waybill_empty(const QString &number)
{
    std::vector<db::proc_param> p = {Value(number), {{}, true}};
    try {
        ca_.connection().call_procedure(QStringLiteral("dbo.waybill_exists_but_empty"), p);
    } catch (const db::error &e) {
        platform::current_messages().box(icon::none, QString(), e.message());
        return 0;
    } catch (const core::value_error &e) {
        platform::current_messages().box(icon::none, QString(), e.message());
        return 0;
    }
    return static_cast<int>(p[1].value.to_int(0));
}

// Shows the box and gives the outcome that save returns as it is. Nothing is cleared, so the user
// can correct the one field and try again.
csomag_felvetel_rules::outcome csomag_felvetel_rules::refuse(const QString &text, field focus)
{
    platform::current_messages().box(icon::warning, QString(), text);
    return {false, focus};
}

void csomag_felvetel_rules::preset_row(bool new_row)
{
    // Used without a null check: save calls this only after it has found the cursor and put it on
    // the wanted row.
    core::Cursor *c = ca_.session().find(shipment_cursor);
    // A code that names no courier leaves both as they are.
    ca_.FutarKorzetBeallitas(postal_code_);
    c->set(QStringLiteral("shipment_type_id"), Value(2));
    c->set(QStringLiteral("service_id"), Value(3));
    // A taken-over row keeps the dates it already has; only a row that save has just inserted gets
    // them from the clock.
    if (new_row) {
        const night_dates d = dates_at(services::globals().now());
        if (!d.pickup_date.is_null())
            c->set(QStringLiteral("pickup_date"), d.pickup_date);
        c->set(QStringLiteral("delivery_date"), d.delivery_date);
    }
}

// The cursor is looked up after the form returns, not before, so no pointer from before the form
// is used if the form closed or reopened cPickup.
void csomag_felvetel_rules::hand_over_row()
{
    if (open_waybill_form)
        open_waybill_form(true, returns_barred_, cash_payer_);
    // What the form did not save goes with the cursor: a new row keeps what
    // insert_pickup gave it, a taken-over row stays as the depot scans left it.
    if (core::Cursor *c = ca_.session().find(shipment_cursor))
        c->revert_all();
}

// The checks stop at the first failure, so one attempt shows one refusal and the focus goes to the
// field concerned. Those before waybill_exists need no shipment row and leave the database as it
// is.
csomag_felvetel_rules::outcome csomag_felvetel_rules::save()
{
    if (!chosen_)
        return refuse(QStringLiteral("Válassz ügyfelet először!"), field::magnifier);
    if (contact.trimmed().isEmpty())
        return refuse(QStringLiteral("A kapcsolattartó neve nem lehet üres!"), field::contact);
    if (const QString why = services::text_refusal(QStringLiteral("Kapcsolattartó"), contact.trimmed(), QStringLiteral("pickup"),
                                                   QStringLiteral("contact"));
        !why.isEmpty())
        return refuse(why, field::contact);
    if (packs == 0)
        return refuse(QStringLiteral("A csomagszám nem lehet 0!"), field::packs);
    const QString number = normalised(tracking_number);
    // A number that the normalisation empties ("_12") is refused as an empty
    // one, and the field keeps what was typed.
    if (number.isEmpty())
        return refuse(QStringLiteral("A fuvarlevélszám nem lehet üres!"), field::tracking_number);
    // Longer than the column: told here, not by the server, and nothing is made.
    if (const QString why = services::text_refusal(QStringLiteral("Fuvarlevélszám"), number, QStringLiteral("pickup"),
                                                   QStringLiteral("tracking_number"));
        !why.isEmpty())
        return refuse(why, field::tracking_number);
    // Written back only after the number has passed both checks. From here on even a refused save
    // leaves the normalised number in the entry.
    tracking_number = number;

    const int existing = ca_.waybill_exists(number);
    if (existing < 0) {
        // The lookup failed (its box is shown): the number is not known to be
        // new, so nothing is created.
        return refuse(QStringLiteral("A küldemény nem jött létre: a fuvarlevélszám nem ellenőrizhető."), field::tracking_number);
    }
    if (existing > 0) {
        const int empty = waybill_empty(number);
        if (empty == 0) {
            platform::current_messages().box(icon::warning, QString::number(empty), QStringLiteral("A fuvarlevélszám már rögzítve lett!"));
            return {false, field::tracking_number};
        }
        ca_.close_pickup();
        ca_.open_pickup(db::filter("where tracking_number = ?", {Value(number)}));
        if (core::Cursor *c = ca_.session().find(shipment_cursor)) {
            c->go_top();
            while (!c->eof() && c->get(QStringLiteral("tracking_number")).to_text().trimmed() != number)
                c->skip();
            if (!c->eof()) {
                c->set(QStringLiteral("customer_id"), Value(customer_id_));
                c->set(QStringLiteral("contact"), Value(contact.trimmed()));
                preset_row(false);
                hand_over_row();
            }
        }
        ca_.close_pickup();
    } else {
        platform::current_messages().passing(QStringLiteral("Mentés..."));
        // The arguments go by position. Only the customer, contact, number and package count are
        // known at this point; the others are passed as null.
        row_id_ = ca_.insert_pickup(Value(customer_id_), Value(contact.trimmed()), Value(), Value(number.trimmed()), Value(),
                                    Value(), Value(), Value(), Value(), Value(), Value(packs));
        // Taken down before the result is looked at, so the note disappears after a failed insert
        // too.
        platform::current_messages().passing(QString());
        if (row_id_ == -1)
            return {false, field::tracking_number};
        ca_.close_pickup();
        // Loaded by the new key, so that the presets and the form work on the row just made.
        ca_.open_pickup(db::filter("where pickup_id = ?", {Value(row_id_)}));
        if (core::Cursor *c = ca_.session().find(shipment_cursor)) {
            c->go_top();
            if (!c->eof() && c->get(QStringLiteral("pickup_id")).to_int(-1) == row_id_) {
                preset_row(true);
                hand_over_row();
            }
        }
        // Both branches close cPickup once the form is done, so the shipment does not stay open
        // behind the cleared entry.
        ca_.close_pickup();
    }
    clear();
    return {true, field::magnifier};
}

} // namespace waybills
