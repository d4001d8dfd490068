/*
 * Holds the values and the database steps of the delivery write-back, so that the form only copies
 * texts in and out. After open(), a shipment reaches the fields either from the courier's dispatch
 * list (choose_courier, show_row) or from a typed number (lookup), and both ways go through
 * fill_from. save() checks the fields, reads the pickup again, calls the stored procedure and then
 * moves on to the next row of the list. A plain delivery may also queue an e-mail notice. The
 * facade's cursors are shared state: they are closed before they are opened again, and pointers to
 * them are fetched anew instead of being kept.
 */
#include "depot/visszairas_rules.h"

#include "db/error.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"
#include "services/utils.h"

#include <stdexcept>

namespace depot {

using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

namespace {

const QString hiba = QStringLiteral("HIBA");

// A null flag column counts as not set, so callers need no null test of their own.
bool flag(const Value &v)
{
    return !v.is_null() && v.to_bool();
}

// Null becomes an empty text, which lets the callers test a column with isEmpty() alone.
QString trimmed_text(const Value &v)
{
    return v.is_null() ? QString() : v.to_text().trimmed();
}

// A date and time as the notice prints it; nothing for a missing one.
QString notice_moment(const Value &v)
{
    if (v.is_null())
        return {};
    if (v.type() == Value::kind::datetime)
        return v.as_datetime().toString(QStringLiteral("yyyy.MM.dd HH:mm"));
    // A date without a time gets a fixed 00:00, so both kinds come out in the same shape.
    if (v.type() == Value::kind::date)
        return v.as_date().toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(" 00:00");
    return v.to_text().trimmed();
}

// Works in one pass over the characters: an ampersand written by a replacement is not looked at
// again. Replacing sign by sign over the whole text would escape twice unless the ampersand came
// first.
QString html_escaped(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString safe(const QString &s)
{
    return services::cutils::SafeString(Value(s)).to_text();
}

// Copies the rows whose flag_column is set into a cursor of its own with just the code and the
// description. The result does not depend on the source, so open() can close the exception codes
// right after building both lists.
std::unique_ptr<core::Cursor> code_list(const char *alias, const core::Cursor *all, const char *flag_column)
{
    auto out = std::make_unique<core::Cursor>(QString::fromLatin1(alias),
                                              core::Schema({{QStringLiteral("exception_code"), core::type::V(2)},
                                                            {QStringLiteral("description"), core::type::V(50)}}));
    // Without a source the list is empty but has its columns, so the code lists still exist for
    // live_codes() and final_codes().
    if (!all)
        return out;
    std::vector<std::vector<Value>> rows;
    const int code = all->column_index(QStringLiteral("exception_code"));
    const int description = all->column_index(QStringLiteral("description"));
    const int marked = all->column_index(QString::fromLatin1(flag_column));
    // The loop goes over the physical rows, where deleted ones may still be present, hence the
    // test of the row's state.
    for (int r = 0; r < all->physical_count(); ++r) {
        if (all->state(r) == core::Cursor::row_state::deleted || !flag(all->value(r, marked)))
            continue;
        rows.push_back({all->value(r, code), all->value(r, description)});
    }
    out->load(std::move(rows));
    out->go_top();
    return out;
}

} // namespace

// The clock has to be set before the day is taken from it. A caller may replace it later; open()
// then reads the day again through the new one.
visszairas_rules::visszairas_rules(services::catables &ca) : ca_(ca)
{
    now = [] { return services::globals().now(); };
    picker_day = now().date();
}

visszairas_rules::~visszairas_rules() = default;

bool visszairas_rules::access_allowed()
{
    return services::globals().alk_jog >= 2;
}

// The couriers come first, then the exception codes, and the first failure ends the opening. The
// two code lists exist only after a true result: live_codes() and final_codes() dereference them
// without a test.
bool visszairas_rules::open()
{
    ca_.open_courier(db::filter("where active = 1 order by name"));
    if (!ca_.courier_opened())
        return false;
    ca_.open_exception_code();
    if (!ca_.opened(QStringLiteral("exception_code")))
        return false;
    auto *holder = ca_.holder(QStringLiteral("exception_code"));
    const core::Cursor *all = holder && holder->has_cursor() ? &holder->cursor() : nullptr;
    ev_codes_ = code_list("tmpExc1", all, "EV");
    vv_codes_ = code_list("tmpExc2", all, "VV");
    // The codes were copied above, so their cursor is no longer needed; closing it earlier would
    // leave "all" pointing at nothing.
    ca_.close_exception_code();
    picker_day = now().date();
    return true;
}

// After this live_codes() and final_codes() must not be called until open() has succeeded again,
// as their lists are gone.
void visszairas_rules::close()
{
    ca_.close_tables();
    ev_codes_.reset();
    vv_codes_.reset();
}

// Asks the facade each time instead of keeping a pointer, because the cursor can be closed in
// between. Null when there is none, so callers must test it.
core::Cursor *visszairas_rules::couriers() const
{
    auto *h = ca_.holder(QStringLiteral("courier"));
    return h && h->has_cursor() ? &h->cursor() : nullptr;
}

// Null until a courier's list is loaded; choose_courier closes and reopens this cursor, so a
// pointer got before that call must not be used after it.
core::Cursor *visszairas_rules::dispatches() const
{
    auto *h = ca_.holder(QStringLiteral("dispatches"));
    return h && h->has_cursor() ? &h->cursor() : nullptr;
}

// The id is also kept for save(), which names this courier as the one of the exception. The day
// comes from picker_day, so the form has to set that first; a change of the day takes effect only
// when this is called again.
void visszairas_rules::choose_courier(int courier_id)
{
    courierid = courier_id;
    ca_.close(QStringLiteral("dispatches"));
    ca_.open_dispatches(Value(picker_day.toString(QStringLiteral("yyyy-MM-dd"))), Value(courier_id));
    if (core::Cursor *c = dispatches())
        c->go_top();
    show_row();
}

// Serves both the dispatch list and the pickup read by lookup(), so both must have all the columns
// named here. The ticks and codes of the two returns are not touched; whoever moves to another
// shipment has to clear them.
void visszairas_rules::fill_from(const core::row_view &r)
{
    f.waybill = trimmed_text(r[QStringLiteral("tracking_number")]);
    f.receiver = trimmed_text(r[QStringLiteral("receiver")]);
    f.receipt = r[QStringLiteral("receiver_date")];
    f.replacement_receiver = trimmed_text(r[QStringLiteral("delivery_replacement_receiver")]);
    f.replacement_date = r[QStringLiteral("delivery_replacement_receiver_date")];
    f.return_number = trimmed_text(r[QStringLiteral("return_shipment_tracking_number")]);
    // A null number of packs becomes 0, the value save() refuses when a return number is given.
    f.return_packs = static_cast<int>(r[QStringLiteral("return_shipment_packs")].to_int(0));
    f.replacement_enabled = flag(r[QStringLiteral("delivery_replacement_shipment")]);
    f.note.clear();
    // A shipment that has a receiver is already written back, so saving it is switched off.
    f.save_enabled = f.receiver.isEmpty();
}

// With no list, or past its end, the fields stay as they were; emptying them is left to the
// caller.
void visszairas_rules::show_row()
{
    core::Cursor *c = dispatches();
    if (!c || c->eof())
        return;
    fill_from(core::row_view(*c, c->recno()));
}

// Takes today from the clock, while mai_datum() takes the day of the picker; both set the time to
// 12:00. With the exchange off the stored date is kept.
bool visszairas_rules::mai_datum_cserecsomag()
{
    if (!f.replacement_enabled)
        return false;
    f.replacement_date = Value(QDateTime(now().date(), QTime(12, 0)));
    return true;
}

// The limit is that of the column tracking_number in pickup, so the form needs no length of its
// own.
QString visszairas_rules::too_long_number(const QString &number)
{
    return services::text_refusal(QStringLiteral("Fuvarlevélszám"), number, QStringLiteral("pickup"), QStringLiteral("tracking_number"));
}

// The blanks inside are turned first, so a blank cuts the text just as "_" does. "AB12 3" becomes
// "AB12_3", the cut is found at 4 and "AB12" is left. A text without either comes back trimmed,
// and one that starts with "_" gives an empty number.
QString visszairas_rules::shipment_number(const QString &typed)
{
    QString s = typed.trimmed();
    s.replace(u' ', u'_');
    const qsizetype cut = s.indexOf(u'_');
    return cut >= 0 ? s.left(cut) : s;
}

// Leaves the waybill, the note and the exchange flag alone. The waybill is cleared by the callers,
// since lookup() and save() do it at different points.
void visszairas_rules::clear_fields()
{
    f.receipt = Value();
    f.replacement_receiver.clear();
    f.replacement_date = Value();
    f.receiver.clear();
    f.return_number.clear();
    f.return_packs = 0;
}

// The codes go together with the ticks, so a code chosen for one shipment cannot be saved with the
// next.
void visszairas_rules::untick()
{
    f.ev = f.vv = false;
    f.ev_code.clear();
    f.vv_code.clear();
}

// Reads the shipment of the typed number and fills the fields from it. An empty box does nothing
// and gives no message. An unknown number empties the fields and the box after a warning; one
// already written back is shown with its data, but with saving switched off, and still counts as
// found.
bool visszairas_rules::lookup()
{
    if (f.waybill.trimmed().isEmpty())
        return false;
    const QString number = shipment_number(f.waybill);
    // The box takes a scanned identifier; a number longer than the column is
    // on no shipment and is said so, kept in the box for mending.
    if (const QString why = too_long_number(number); !why.isEmpty()) {
        current_messages().warning(QString(), why);
        f.save_enabled = false;
        return false;
    }
    // A pickup left open by an earlier call is closed first, so the cursor read below belongs to
    // this number.
    ca_.close_pickup();
    ca_.open_pickup(db::filter("where tracking_number = ?", {Value(number)}));
    auto *h = ca_.popickup();
    if (!h || !h->has_cursor())
        return false;
    core::Cursor &c = h->cursor();
    c.go_top();
    const bool found = !c.eof();
    if (found) {
        fill_from(core::row_view(c, c.recno()));
        // Only a shipment not yet written back gets the default of 12:00 on the picker's day;
        // otherwise the stored moment stays visible.
        if (f.receiver.isEmpty())
            mai_datum();
    } else {
        clear_fields();
        untick();
        current_messages().warning(QString(), QStringLiteral("Ismeretlen fuvarlevélszám!!!"));
        f.waybill.clear();
    }
    // The fields have their own copies by now, so the cursor can go; c must not be used below this
    // line.
    ca_.close_pickup();
    // The receiver tells the cases apart: fill_from has set it from the row, and clear_fields has
    // emptied it for an unknown number, which therefore gets no second warning here.
    if (!f.receiver.isEmpty()) {
        current_messages().warning(QString(), QStringLiteral("A küldemény már visszaírt!"));
        f.save_enabled = false;
    } else {
        f.save_enabled = true;
    }
    return found;
}

// The checks run from the cheapest on: required fields, lengths, then the pickup's row. Each
// refusal names the box to go to and leaves the fields for correction. Only after all of them is
// the procedure called, and the form moves on only when that has stored the data.
visszairas_rules::save_result visszairas_rules::save()
{
    auto refuse = [](const char *text, focus go) {
        current_messages().warning(QString(), QString::fromUtf8(text));
        return save_result{false, go};
    };
    const QString number = f.waybill.trimmed();
    if (number.isEmpty())
        return refuse("A fuvarlevélszámot kötelező megadni!", focus::waybill);
    // A return, live or final, has nobody who took the parcel over, so the name is required only
    // when neither is ticked.
    if (f.receiver.trimmed().isEmpty() && !f.ev && !f.vv)
        return refuse("Az átvevő nevét kötelező megadni!", focus::receiver);
    // A return number needs at least one pack; without a number the packs are not checked, and the
    // procedure then gets null for them.
    if (!f.return_number.trimmed().isEmpty() && f.return_packs <= 0)
        return refuse("A visszáru csomagszámot kötelező megadni!", focus::return_packs);
    if (f.ev && f.ev_code.trimmed().isEmpty())
        return refuse("Az élővissza kivételkódját kötelező megadni!", focus::ev_code);
    if (f.vv && f.vv_code.trimmed().isEmpty())
        return refuse("A véglegvissza kivételkódját kötelező megadni!", focus::vv_code);
    // What the procedure would refuse with its own words is told at its box.
    if (const QString why = too_long_number(shipment_number(number)); !why.isEmpty()) {
        current_messages().warning(QString(), why);
        return {false, focus::waybill};
    }
    // The texts are held by reference, so the table must not outlive the fields; it is used only
    // in the loop below. The order decides which box is reported first when several texts are
    // refused.
    const struct {
        const char *caption;
        const QString &text;
        const char *column;
        focus go;
    } typed[] = {
        {"Átvevő", f.receiver, "receiver", focus::receiver},
        {"Cserecsomag átvevő", f.replacement_receiver, "delivery_replacement_receiver", focus::replacement_receiver},
        {"Visszáru fuv.szám", f.return_number, "return_shipment_tracking_number", focus::return_number},
        {"Megjegyzés", f.note, "note", focus::note},
    };
    for (const auto &t : typed)
        if (const QString why = services::text_refusal(QString::fromUtf8(t.caption), t.text.trimmed(), QStringLiteral("pickup"),
                                                       QString::fromLatin1(t.column));
            !why.isEmpty()) {
            current_messages().warning(QString(), why);
            return {false, t.go};
        }

    // The row is read again even after lookup(), because lookup() closed it and a shipment shown
    // from the dispatch list never had one. The ids and the cash flag needed below are not among
    // the fields.
    ca_.close_pickup();
    ca_.open_pickup(db::filter("where tracking_number = ?", {Value(number)}));
    auto *h = ca_.popickup();
    if (!h || !h->has_cursor())
        return {};
    core::Cursor &c = h->cursor();
    c.go_top();
    if (c.eof())
        return refuse("Ismeretlen fuvarlevélszám, a visszaírás adatai nem menthetők!!!", focus::waybill);
    // Copied out of the row because the ids are used for the notice after the pickup has been
    // closed.
    const Value pickup_id = c.get(QStringLiteral("pickup_id"));
    const Value customer_id = c.get(QStringLiteral("customer_id"));
    const Value prepared_courier = c.get(QStringLiteral("prepared_for_delivery_courier_id"));
    // A final return means the cash is not collected, so a shipment with payment at delivery needs
    // a confirmation. "No" stops before anything is stored and leads back to the code.
    if (f.vv && flag(c.get(QStringLiteral("delivery_pay_at_delivery")))) {
        if (!current_messages().ask(QString(), QStringLiteral("A küldemény utánvétes! Biztos, hogy VV-s a küldemény?"))) {
            current_messages().info(QString(), QStringLiteral("Mentés megszakítva, javítsd a VV-t!"));
            return {false, focus::vv_code};
        }
    }
    // Found from the shipment's postal code, for a final return only. When there is no courier for
    // it, null or 0, the user is warned but the save goes on with a null courier.
    Value final_courier;
    if (f.vv) {
        const Value postal = ca_.get_pickup_postal_code(pickup_id);
        final_courier = ca_.Futar(postal);
        if (final_courier.is_null() || final_courier.to_int(0) == 0) {
            final_courier = Value();
            current_messages().warning(hiba, QStringLiteral("A VV futár nem meghatározható!"));
        }
    }
    const bool delivery = !f.ev && !f.vv;
    // The courier chosen on the form goes before the one the shipment was prepared for; courierid
    // 0 means that none was chosen.
    const Value exception_courier = courierid != 0 ? Value(courierid) : prepared_courier;
    auto text_or_null = [](const QString &s) { return s.isEmpty() ? Value() : Value(s); };
    const QString return_number = f.return_number.trimmed();
    // The parameters have no names here, so their order has to match the procedure's. The second
    // one is the kind of result: 0 for a delivery, 1 for a live return, 2 for a final one. The
    // live return is tested first both there and for the code, so kind and code belong together.
    // An empty receiver, note, return number or code goes as null.
    std::vector<db::proc_param> p = {
        {pickup_id},
        {Value(delivery ? 0 : f.ev ? 1 : 2)},
        {text_or_null(f.receiver.trimmed())},
        {f.receipt},
        {text_or_null(f.note.trimmed())},
        {Value(f.replacement_enabled ? 1 : 0)},
        {Value(f.replacement_receiver.trimmed())},
        {f.replacement_date},
        {text_or_null(return_number)},
        {return_number.isEmpty() ? Value() : Value(f.return_packs)},
        {text_or_null((f.ev ? f.ev_code : f.vv ? f.vv_code : QString()).trimmed())},
        {exception_courier},
        {final_courier},
        {Value(services::globals().alk_kod)},
        {Value(now())},
    };
    // Becomes true only after the procedure has returned without an exception and without the
    // answer 2, so every other way ends in the failure branch below.
    bool stored = false;
    try {
        const db::proc_result r = ca_.connection().call_procedure(QStringLiteral("dbo.save_write_back"), p);
        if (r.return_value.to_int(0) == 2) {
            // Another workstation wrote it back meanwhile: nothing stored.
            ca_.close_pickup();
            current_messages().warning(QString(), QStringLiteral("A küldemény már visszaírt!"));
            f.save_enabled = false;
            return {false, focus::waybill};
        }
        stored = true;
    } catch (const db::error &e) {
        // The statement that failed tells whether the exception's row was the cause; that gets a
        // plain message, anything else the database's own words.
        if (e.statement() == QLatin1String("INSERT INTO exception"))
            current_messages().warning(QString(), f.ev ? QStringLiteral("Az élővissza kivételkódját nem sikerült tárolni!")
                                                       : QStringLiteral("A véglegvissza kivételkódját nem sikerült tárolni!"));
        else
            current_messages().warning(hiba, QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + e.message());
    }
    // The fields are not cleared, so the user can try again without typing; this general warning
    // follows the particular one above.
    if (!stored) {
        current_messages().warning(hiba, QStringLiteral("Nem sikerült az adatok mentése!"));
        status = QStringLiteral("A ") + number + QStringLiteral(" fuvarlevél visszaírása közben az adatok mentése nem sikerült!");
        return {false, focus::none};
    }

    status = QStringLiteral("A ") + number + QStringLiteral(" fuvarlevél visszaírása sikeresen megtörtént.");
    ca_.close_pickup();
    // Comes after the data is stored, and its result is not used: a delivery stays saved even when
    // no notice can be queued.
    if (delivery)
        queue_delivery_notice(static_cast<int>(pickup_id.to_int()), customer_id);
    if (core::Cursor *list = dispatches(); list && !list->eof()) {
        list->set(QStringLiteral("receiver"), text_or_null(f.receiver.trimmed()));
        list->set(QStringLiteral("receiver_date"), f.receipt);
        list->set(QStringLiteral("return_shipment_tracking_number"), text_or_null(return_number));
        list->set(QStringLiteral("return_shipment_packs"), Value(f.return_packs));
        list->skip();
        // Past the last row there is nothing to show: with three rows in the list, a save on the
        // third ends here with empty fields, while one on the first brings up the second.
        if (!list->eof()) {
            show_row();
        } else {
            f.waybill.clear();
            clear_fields();
        }
    } else {
        f.waybill.clear();
        clear_fields();
    }
    // show_row() and clear_fields() both leave the ticks alone, so they are cleared here for
    // either way.
    untick();
    return {true, focus::waybill};
}

// Builds the text from one row that must have all the columns named below. The helper v trims and
// escapes in one step; values that do not come through it, such as the company's data and the
// date, are escaped where they are added. A new value has to take one of these two ways.
QString visszairas_rules::notice_body(const core::row_view &r, const QString &customer_service_email)
{
    const auto &g = services::globals();
    auto v = [&r](const char *column) { return html_escaped(trimmed_text(r[QString::fromLatin1(column)])); };
    const QString nev1 = html_escaped(g.sregnev1.trimmed());
    QString body;
    body += QStringLiteral("<HTML><BODY>Tisztelt ") + v("customer_name") + QStringLiteral("!<BR>");
    body += QStringLiteral("<BR>");
    body += QStringLiteral("Értesítjük, hogy az ") + nev1 + QStringLiteral(" sikeresen kézbesítte a küldeményét.<BR>");
    body += QStringLiteral("<BR>");
    body += QStringLiteral("Rendszerünk a következő adatokat rögzítette:<BR>");
    body += QStringLiteral("Címzett neve: ") + v("consignee_name") + QStringLiteral("<BR>");
    body += QStringLiteral("Kiszállítási cím: ") + v("consignee_postal_code") + QStringLiteral(" ") + v("consignee_city") +
            QStringLiteral(", ") + v("consignee_street") + QStringLiteral("<BR>");
    // Goes through notice_moment instead of v to get a fixed format rather than the plain text of
    // the value.
    body += QStringLiteral("A kézbesítés időpontja: ") + html_escaped(notice_moment(r[QStringLiteral("receiver_date")])) +
            QStringLiteral("<BR>");
    body += QStringLiteral("Átvevő neve: ") + v("receiver") + QStringLiteral("<BR>");
    body += QStringLiteral("<BR>");
    body += QStringLiteral("A csomag fuvarlevél száma: ") + v("tracking_number") + QStringLiteral("<BR>");
    body += QStringLiteral("<BR>");
    body += QStringLiteral("Kérjük erre az e-mail címre ne válaszoljon. Amennyiben kérdése, észrevétele van kérjük keresse fel "
                           "ügyfélszolgálatunkat az alábbi elérhetőségeken!<BR>");
    body += QStringLiteral("<BR>");
    body += QStringLiteral("Ügyfélszolgálatunk munkanapokon 07:30 és 18:00 óra között érhető el:<BR>");
    body += QStringLiteral("E-mail: ") + html_escaped(customer_service_email.trimmed()) + QStringLiteral("<BR>");
    body += QStringLiteral("Telefon: ") + html_escaped(g.sregtel1.trimmed()) + QStringLiteral("<BR>");
    body += nev1 + QStringLiteral("<BR>");
    body += html_escaped(g.sregcim1.trimmed()) + QStringLiteral(", ") + html_escaped(g.sregcim2.trimmed()) + QStringLiteral("<BR>");
    body += QStringLiteral("</BODY></HTML>");
    return safe(body);
}

// Stops with false at the first thing missing: the customer, the wish for notices, the e-mail
// address or the shipment's row. The row written to notification_log is the whole result; nothing
// is sent from here. The address and subject stay in email_cim and email_targy afterwards.
bool visszairas_rules::queue_delivery_notice(int pickup_id, const Value &customer_id)
{
    if (customer_id.is_null())
        return false;
    const Value wish = ca_.execute_scalar_sql_command(QStringLiteral("select pickup_notification from customer where customer_id = ?"),
                                                      {customer_id});
    // A null or missing wish counts as no.
    if (!flag(wish))
        return false;
    static const QString customer_cursor = QStringLiteral("cErtesitesUgyfel");
    static const QString shipment_cursor = QStringLiteral("cErtesitesKuldemeny");
    // Every exit after the first successful query has to call this, or the two named cursors would
    // stay open in the session.
    auto close_read = [this] {
        ca_.close_table(customer_cursor);
        ca_.close_table(shipment_cursor);
    };
    if (!ca_.sql_query_to_cursor(QStringLiteral("select email from customer where customer_id = ?"), customer_cursor, {customer_id}))
        return false;
    const core::Cursor *customer = ca_.session().find(customer_cursor);
    if (!customer || customer->count() == 0) {
        close_read();
        return false;
    }
    const_cast<core::Cursor *>(customer)->go_top();
    email_cim = safe(trimmed_text(customer->get(QStringLiteral("email"))));
    // A customer who asked for notices but has no address gets none, and no message is shown about
    // it.
    if (email_cim.isEmpty()) {
        close_read();
        return false;
    }
    // The text is made from the database after the save, not from the form's fields, which
    // therefore may change without affecting the notice.
    if (!ca_.sql_query_to_cursor(QStringLiteral("select tracking_number, customer_name, consignee_name, consignee_postal_code, "
                                                "consignee_city, consignee_street, receiver, receiver_date from pickups "
                                                "where pickup_id = ?"),
                                 shipment_cursor, {Value(pickup_id)})) {
        close_read();
        return false;
    }
    core::Cursor *shipment = ca_.session().find(shipment_cursor);
    if (!shipment || shipment->count() == 0) {
        close_read();
        return false;
    }
    // Stays false when building the text or the insert throws; the exception ends here as a
    // warning, so save() can go on to the next shipment.
    bool queued = false;
    try {
        shipment->go_top();
        const core::row_view row(*shipment, shipment->recno());
        email_targy = safe(QStringLiteral("Értesítés kézbesítésről (") + trimmed_text(row[QStringLiteral("tracking_number")]) +
                           QStringLiteral(")"));
        const QString body = notice_body(row, services::globals().customer_service_email);
        queued = ca_.execute_sql_command(QStringLiteral("insert into notification_log (notification_type, pickup_id, email_subject, "
                                                        "email_address, email_body) values (?, ?, ?, ?, ?)"),
                                         {Value(1), Value(pickup_id), Value(email_targy), Value(email_cim), Value(body)});
    } catch (const std::exception &e) {
        current_messages().warning(QString(), QString::fromUtf8(e.what()) + QStringLiteral("\nLine: queue_delivery_notice") +
                                                  QStringLiteral("\nDetails: ") + QString::fromUtf8(e.what()) +
                                                  QStringLiteral("\nContents: a kézbesítési értesítő összeállítása"));
    }
    // Runs after a success and after a caught exception alike; the row's view of the cursor is out
    // of scope by then.
    close_read();
    return queued;
}

} // namespace depot
