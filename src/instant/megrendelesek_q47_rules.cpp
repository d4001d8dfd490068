/*
 * Keeps the state behind an order-entry form: a header, the button states and a table of stops
 * whose current row most stop methods write to. open() resets that state and fills the lists, then
 * betolt() may load a stored order over it. Typed numbers and chooser results are looked up in the
 * database and copied into the header or the current stop, and arazas() prices the result. Lookups
 * share named cursors in the ca_ session, so methods close, reopen, read and close them again.
 * Changes are announced through notify(), and close() releases what open() took.
 */
#include "instant/megrendelesek_q47_rules.h"

#include "instant/megrendelesek_q47_stops.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/ogeocode.h"

namespace instant {

using core::Decimal;
using core::Value;
using icon = platform::messages::icon;

namespace {

void warn(const QString &text)
{
    platform::current_messages().box(icon::warning, QString(), text);
}

// Turns a typed or stored value into a positive int, with 0 meaning "no usable number". " 123 "
// gives 123, while "12a", "-5", null and 3000000000 all give 0, so callers need only test for
// greater than zero.
int number_of(const Value &v)
{
    if (v.is_null())
        return 0;
    // Text is parsed as 64 bits first, so that a number too large for int is seen and rejected
    // before the narrowing cast.
    if (v.type() == Value::kind::text) {
        bool ok = false;
        const qlonglong n = v.to_text().trimmed().toLongLong(&ok);
        return ok && n > 0 && n <= 2147483647 ? static_cast<int>(n) : 0;
    }
    const auto n = v.to_int();
    return n > 0 && n <= 2147483647 ? static_cast<int>(n) : 0;
}

Decimal decimal_or_zero(const Value &v)
{
    return v.is_null() ? Decimal() : v.to_decimal();
}

// A plain date becomes midnight of that day. Null and other kinds give an invalid QDateTime, which
// stands for "no date" in the header.
QDateTime datetime_of(const Value &v)
{
    if (v.type() == Value::kind::datetime)
        return v.as_datetime();
    if (v.type() == Value::kind::date)
        return QDateTime(v.as_date(), QTime(0, 0));
    return {};
}

QString text_of(const Value &v)
{
    return v.is_null() ? QString() : v.to_text();
}

// Reads the cursor's current record, so the caller must position it first. The result is a copy
// that stays usable after the cursor is closed.
q47_customer read_customer(const core::Cursor &c)
{
    q47_customer r;
    r.customer_id = static_cast<int>(c.get(QStringLiteral("customer_id")).to_int());
    r.name = text_of(c.get(QStringLiteral("name"))).trimmed();
    r.postal_code = static_cast<int>(c.get(QStringLiteral("postal_code")).to_int());
    r.city = text_of(c.get(QStringLiteral("city"))).trimmed();
    r.street = text_of(c.get(QStringLiteral("street"))).trimmed();
    r.phone = text_of(c.get(QStringLiteral("phone"))).trimmed();
    r.email = text_of(c.get(QStringLiteral("email"))).trimmed();
    r.ltd = decimal_or_zero(c.get(QStringLiteral("ltd")));
    r.lng = decimal_or_zero(c.get(QStringLiteral("lng")));
    r.charge_code_needed = c.get(QStringLiteral("charge_code_needed")).to_bool();
    // A NULL payment type counts as 1, and so does a NULL number of latency days below. Both are
    // tested before conversion so that NULL does not turn into some other number.
    const Value pt = c.get(QStringLiteral("payment_type"));
    r.payment_type = pt.is_null() ? 1 : static_cast<int>(pt.to_int());
    const Value pl = c.get(QStringLiteral("payment_latency_days"));
    r.payment_latency_days = pl.is_null() ? 1 : static_cast<int>(pl.to_int());
    r.volume_discount = c.get(QStringLiteral("volume_discount")).to_bool();
    return r;
}

// Returns a piece of SQL, not a time. It is pasted into a statement so that the database evaluates
// the clock when the statement runs.
QString server_now_sql(const services::catables &ca)
{
    return ca.connection().kind() == db::backend::postgres
               ? QStringLiteral("server_local_now()")
               : QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
}

// Drops seconds and milliseconds, so 14:35:48 becomes 14:35:00. This matches the minute precision
// that parse_date_time() accepts.
QDateTime to_minute(const QDateTime &t)
{
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

} // namespace

QString q47_customer::short_address() const
{
    return city + QStringLiteral(", ") + street;
}

// Gives "Name, 1011 City, Street 1": the postal code stands before the city, and short_address()
// supplies the rest.
QString q47_customer::customer_line() const
{
    return name + QStringLiteral(", ") + QString::number(postal_code) + u' ' + short_address();
}

// The stop table is made here already, because the methods dereference tmpmeg_ without a null
// test, even if they run before open().
megrendelesek_q47_rules::megrendelesek_q47_rules(services::catables &ca) : ca_(ca), tmpmeg_(make_tmpmeg()) {}

megrendelesek_q47_rules::~megrendelesek_q47_rules() = default;

// open() does not repeat this test, so the caller has to ask here before opening the form.
bool megrendelesek_q47_rules::may_open()
{
    if (services::globals().alk_jog < 2) {
        warn(QStringLiteral("Ehhez nincs jogosultságod!"));
        return false;
    }
    return true;
}

void megrendelesek_q47_rules::notify()
{
    if (changed)
        changed();
}

// Returns the position of the first entry with this id, or -1 for a null id or no match. The
// header stores such positions, not ids.
int megrendelesek_q47_rules::index_of(const std::vector<list_entry> &list, const Value &id)
{
    if (!id.is_null())
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id.to_int())
                return static_cast<int>(i);
    return -1;
}

// Order matters here: the header is reset first, the lists are filled next, and betolt() comes
// last because it finds the stored vehicle, pickup and payment entries by searching those lists.
void megrendelesek_q47_rules::open(std::optional<int> pKod, bool pSzetbont)
{
    auto &g = services::globals();
    header = {};
    buttons = {};
    pickup_id = 0;
    const QDateTime now = to_minute(g.now());
    header.felvetel = QDateTime(now.date(), QTime(0, 0));
    header.befejezes = now.date();
    header.requested = now;
    g.kontaktnev.clear();
    // The contact name is also shared through the globals. The flag stays true until close()
    // clears it, and take_contact() keeps the shared name in step with the header.
    g.kontaktnev_exists = true;
    contact_name.clear();
    contact_id = -1;
    courier_id = -1;

    ca_.open_q47_transportation_type();
    ca_.open_q47_pickup_type();
    ca_.open_q47_stop_type();
    vehicle_types.clear();
    vehicle_prices_.clear();
    // vehicle_types and vehicle_prices_ are filled in the same pass and must stay parallel, since
    // arazas() uses one index, header.vehicle_index, for both.
    if (core::Cursor *c = ca_.session().find(QStringLiteral("cq47_transportation_type"))) {
        // The order of these names fixes each price's place in the array handed to pricing:
        // area1_price lands at 0, stop_price at 5 and handling at 8. Reordering them would
        // silently change what is charged.
        static const char *price_columns[] = {"area1_price", "area2_price", "area3_price", "area4_price", "area5_price",
                                              "stop_price", "domestic", "international", "handling"};
        for (int recno : c->visible_rows()) {
            vehicle_types.push_back({static_cast<int>(c->value(recno, c->column_index(QStringLiteral("q47_transportation_type_id"))).to_int()),
                                     text_of(c->value(recno, c->column_index(QStringLiteral("description")))).trimmed()});
            std::array<Decimal, 9> prices{};
            for (int i = 0; i < 9; ++i)
                prices[static_cast<size_t>(i)] =
                    decimal_or_zero(c->value(recno, c->column_index(QString::fromLatin1(price_columns[i]))));
            vehicle_prices_.push_back(prices);
        }
    }
    pickup_types.clear();
    if (core::Cursor *c = ca_.session().find(QStringLiteral("cq47_pickup_type")))
        for (int recno : c->visible_rows())
            pickup_types.push_back({static_cast<int>(c->value(recno, c->column_index(QStringLiteral("q47_pickup_type_id"))).to_int()),
                                    text_of(c->value(recno, c->column_index(QStringLiteral("description")))).trimmed()});
    payment_types.clear();
    if (ca_.sql_query_to_cursor(QStringLiteral("SELECT payment_type_id AS id, description FROM payment_type "
                                               "WHERE payment_type_id > 0 ORDER BY payment_type_id"),
                                QStringLiteral("cPayment_type")))
        if (core::Cursor *c = ca_.session().find(QStringLiteral("cPayment_type")))
            for (int recno : c->visible_rows())
                payment_types.push_back({static_cast<int>(c->value(recno, 0).to_int()), text_of(c->value(recno, 1)).trimmed()});
    // Preselects the second vehicle when there are at least two, the only one when there is one,
    // and -1 when the list is empty.
    header.vehicle_index = vehicle_types.size() > 1 ? 1 : vehicle_types.empty() ? -1 : 0;
    header.pickup_type_index = pickup_types.empty() ? -1 : 0;
    header.payment_index = -1;

    tmpmeg_ = make_tmpmeg();
    if (pKod)
        betolt(*pKod);
    // In this mode the loaded header and stops stay, but the order loses its own key: pickup_id
    // goes back to 0 and the shown number to "0". vissza still holds the key it was loaded from.
    if (pKod && pSzetbont) {
        pickup_id = 0;
        header.fuvarszam = QStringLiteral("0");
    }
    notify();
}

void megrendelesek_q47_rules::close()
{
    auto &g = services::globals();
    g.kontaktnev.clear();
    g.kontaktnev_exists = false;
    ca_.close_q47_transportation_type();
    ca_.close_q47_pickup_type();
    ca_.close_q47_stop_type();
    ca_.close_table(QStringLiteral("cPayment_type"));
}

// The number may be a customer_id or a q47_customer_id, and an exact customer_id wins. For 50,
// with customer 12 carrying q47 number 50 and a customer 50 also present, the result is 50;
// without the latter it is 12.
std::optional<q47_customer> megrendelesek_q47_rules::find_customer(const Value &number)
{
    const int n = number_of(number);
    if (n <= 0)
        return std::nullopt;
    ca_.close_customers();
    ca_.open_customers(db::filter("where customer_id = ? or q47_customer_id = ? order by customer_id", {Value(n), Value(n)}));
    std::optional<q47_customer> found;
    if (core::Cursor *c = ca_.session().find(QStringLiteral("ccustomers"))) {
        for (int recno : c->visible_rows()) {
            c->go_to(recno);
            q47_customer r = read_customer(*c);
            if (r.customer_id == n) {
                found = r;
                break;
            }
            // Remembers the first row as a fallback but keeps looking, since a later row may still
            // match by customer_id.
            if (!found)
                found = r;
        }
    }
    ca_.close_customers();
    return found;
}

// Matches the customer's own key only, unlike find_customer(). It is meant for ids that come from
// stored rows or choosers, where a q47 number must not match by accident.
std::optional<q47_customer> megrendelesek_q47_rules::customer_by_id(int id)
{
    if (id <= 0)
        return std::nullopt;
    ca_.close_customers();
    ca_.open_customers(db::filter("where customer_id = ?", {Value(id)}));
    std::optional<q47_customer> found;
    if (core::Cursor *c = ca_.session().find(QStringLiteral("ccustomers")); c && c->count() > 0) {
        c->go_top();
        found = read_customer(*c);
    }
    ca_.close_customers();
    return found;
}

// Copies the customer's address, coordinates and payment terms for later use by first_record() and
// arazas(). Without a customer, new_customer_id becomes 0, which other methods test as "no known
// orderer".
void megrendelesek_q47_rules::take_orderer(const std::optional<q47_customer> &c)
{
    if (!c) {
        header.orderer_line.clear();
        new_customer_id = 0;
        return;
    }
    new_customer_id = c->customer_id;
    header.orderer_line = c->customer_line();
    customer_name = c->name;
    customer_address = c->short_address();
    customer_postal_code = c->postal_code;
    ltd = c->ltd;
    lng = c->lng;
    charge_code_needed = c->charge_code_needed;
    customer_payment_latency_days = c->payment_latency_days;
    customer_payment_type = c->payment_type;
    customer_volume_discount = c->volume_discount;
}

// Two ids result: customer_id keeps the number as typed, and new_customer_id holds the key it
// resolved to. Typing 50 as the q47 number of customer 12 leaves "50" in the first and 12 in the
// second.
void megrendelesek_q47_rules::orderer_changed(const QString &text)
{
    header.orderer_number = text;
    customer_id = text.trimmed().isEmpty() ? Value() : Value(text.trimmed());
    const auto c = find_customer(customer_id);
    take_orderer(c);
    if (c) {
        header.phone = c->phone;
        header.email = c->email;
        // If the customer's payment type is not in the list, the present selection stays.
        const int i = index_of(payment_types, Value(c->payment_type));
        if (i >= 0)
            header.payment_index = i;
    }
    notify();
}

void megrendelesek_q47_rules::orderer_f5()
{
    if (!choose_q47_customer)
        return;
    const int chosen = choose_q47_customer();
    if (chosen <= 0)
        return;
    // The orderer must be resolved before first_record(), which copies the name, address and
    // coordinates set by it into stop 1.
    orderer_changed(QString::number(chosen));
    first_record();
    if (new_customer_id > 0) {
        ca_.close_customer_contact();
        ca_.open_customer_contact(db::filter("where customer_id = ? order by contact_name", {Value(new_customer_id)}));
        // A contact is filled in without asking only when the customer has exactly one. With none
        // or several, the choice is left to contact_f5().
        int only = -1;
        if (core::Cursor *c = ca_.session().find(QStringLiteral("ccustomer_contact")); c && c->count() == 1) {
            c->go_top();
            only = static_cast<int>(c->get(QStringLiteral("customer_contact_id")).to_int());
        }
        // Closed before take_contact(), which opens the same cursor again with a different filter;
        // the key has already been copied out.
        ca_.close_customer_contact();
        if (only > 0)
            take_contact(only);
    }
    notify();
}

// A positive number is enough to start the first stop here; it need not belong to a known
// customer.
void megrendelesek_q47_rules::orderer_enter()
{
    if (number_of(customer_id) > 0)
        first_record();
    notify();
}

// If the key finds no row, nothing changes. The contact's phone replaces the one in the header
// only when it is filled, so the customer's number remains as a fallback.
void megrendelesek_q47_rules::take_contact(int key)
{
    ca_.close_customer_contact();
    ca_.open_customer_contact(db::filter("where customer_contact_id = ?", {Value(key)}));
    if (core::Cursor *c = ca_.session().find(QStringLiteral("ccustomer_contact")); c && c->count() > 0) {
        c->go_top();
        contact_id = key;
        contact_name = text_of(c->get(QStringLiteral("contact_name"))).trimmed();
        header.contact = contact_name;
        services::globals().kontaktnev = contact_name;
        const QString phone = text_of(c->get(QStringLiteral("phone"))).trimmed();
        if (!phone.isEmpty())
            header.phone = phone;
    }
    ca_.close_customer_contact();
}

// Returns true only when a number is given but its customer is unknown. A missing number, a
// cancelled choice and a successful one all return false, so the result does not tell whether a
// contact was taken.
bool megrendelesek_q47_rules::contact_f5()
{
    if (number_of(customer_id) <= 0) {
        warn(QStringLiteral("Először válaszd ki az ügyfelet!"));
        return false;
    }
    if (new_customer_id <= 0 || !customer_by_id(new_customer_id)) {
        warn(QStringLiteral("Ismeretlen ügyfélkód!"));
        return true;
    }
    if (!choose_contact)
        return false;
    const int chosen = choose_contact(new_customer_id);
    if (chosen > 0)
        take_contact(chosen);
    notify();
    return false;
}

// The typed text is kept even when it matches nobody; the line beside it is then empty. Only
// customer_id is searched here, not the q47 number that the orderer box also accepts.
void megrendelesek_q47_rules::cost_bearer_changed(const QString &text)
{
    header.cost_bearer = text;
    const auto c = customer_by_id(number_of(Value(text)));
    header.cost_bearer_line = c ? c->customer_line() : QString();
    notify();
}

void megrendelesek_q47_rules::cost_bearer_f5()
{
    if (!choose_instant_customer)
        return;
    const int chosen = choose_instant_customer();
    if (chosen > 0)
        cost_bearer_changed(QString::number(chosen));
}

// The typed code is the courier's number, not courier_id. The name and id are cleared first, so an
// unknown or empty code leaves -1 and no name beside the typed text.
void megrendelesek_q47_rules::courier_changed(const QString &text)
{
    header.courier_code = text;
    header.courier_name.clear();
    courier_id = -1;
    const QString code = text.trimmed();
    if (!code.isEmpty()) {
        ca_.close_q47_courier();
        ca_.open_q47_courier(db::filter("where number = ?", {Value(code)}));
        if (core::Cursor *c = ca_.session().find(QStringLiteral("cq47_courier")); c && c->count() > 0) {
            c->go_top();
            courier_id = static_cast<int>(c->get(QStringLiteral("courier_id")).to_int());
            header.courier_name = text_of(c->get(QStringLiteral("name"))).trimmed();
        }
        ca_.close_q47_courier();
    }
    notify();
}

// The chooser returns a courier_id, so the visible number and name are read back from the
// database. Cancelling keeps the previous courier.
void megrendelesek_q47_rules::courier_f5()
{
    if (!choose_courier)
        return;
    const int chosen = choose_courier();
    if (chosen <= 0)
        return;
    ca_.close_q47_courier();
    ca_.open_q47_courier(db::filter("where courier_id = ?", {Value(chosen)}));
    if (core::Cursor *c = ca_.session().find(QStringLiteral("cq47_courier")); c && c->count() > 0) {
        c->go_top();
        courier_id = chosen;
        header.courier_code = text_of(c->get(QStringLiteral("number"))).trimmed();
        header.courier_name = text_of(c->get(QStringLiteral("name"))).trimmed();
    }
    ca_.close_q47_courier();
    notify();
}

// The confirmation flag follows the text: filling the address sets it and emptying it clears it.
// betolt() goes through here too, so the flag of a loaded order is derived from its stored
// address.
void megrendelesek_q47_rules::email_edited(const QString &text)
{
    header.email = text;
    header.email_confirm = filled(text);
}

void megrendelesek_q47_rules::email_cost_bearer_edited(const QString &text)
{
    header.email_cost_bearer = text;
    header.email_cost_bearer_check = filled(text);
}

// Text that does not fit the pattern and impossible days, such as 30 February, both give nullopt.
std::optional<QDateTime> megrendelesek_q47_rules::parse_date_time(const QString &text)
{
    const QDateTime t = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy.MM.dd HH:mm"));
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDate> megrendelesek_q47_rules::parse_date(const QString &text)
{
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy.MM.dd"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// Only switches buttons on; they go off again when open() resets the whole set.
void megrendelesek_q47_rules::enable_route_buttons()
{
    buttons.arazas = buttons.teljes_terkep = buttons.terkep = buttons.koltsegkod = buttons.beszuras = buttons.ez_legyen = true;
}

// Adds stop 1 only while the table is empty, so calling it again, for instance by pressing Enter
// twice, leaves existing stops alone. Later changes of the orderer therefore do not rewrite stop
// 1.
void megrendelesek_q47_rules::first_record()
{
    buttons.rogzites = true;
    core::Cursor &t = *tmpmeg_;
    if (t.count() == 0) {
        t.append_blank();
        t.set(QStringLiteral("poz"), Value(1));
        t.set(QStringLiteral("Allomas"), Value(1));
        t.set(QStringLiteral("Partner"), Value(number_of(customer_id)));
        t.set(QStringLiteral("Nev"), Value(customer_name.left(100)));
        t.set(QStringLiteral("Utca"), Value(customer_address.left(100)));
        t.set(QStringLiteral("Irsz"), Value(customer_postal_code));
        t.set(QStringLiteral("ltd"), Value(ltd));
        t.set(QStringLiteral("lng"), Value(lng));
    }
    enable_route_buttons();
    notify();
}

// A poz of 0 marks a row that has no number yet. With rows 1, 2 and 0, the last becomes 3; a row
// already numbered is left unchanged and the result is false.
bool megrendelesek_q47_rules::number_appended_row()
{
    core::Cursor &t = *tmpmeg_;
    if (t.recno() < 0 || t.eof() || t.get(QStringLiteral("poz")).to_int() != 0)
        return false;
    const int current = t.recno();
    std::int64_t highest = 0;
    for (int recno : t.visible_rows())
        highest = std::max(highest, t.value(recno, t.column_index(QStringLiteral("poz"))).to_int());
    t.go_to(current);
    t.set(QStringLiteral("poz"), Value(highest + 1));
    t.set(QStringLiteral("Allomas"), Value(2));
    // highest is the largest number before this row, so the condition first holds when stop 3 is
    // added after stops 1 and 2.
    if (highest > 1)
        enable_route_buttons();
    notify();
    return true;
}

// poz has to be 0 before number_appended_row() runs, as that method numbers just such rows. A
// regi_id of 0 sets the new stop apart from those betolt() loads with their stored key.
void megrendelesek_q47_rules::append_stop()
{
    core::Cursor &t = *tmpmeg_;
    t.append_blank();
    for (const char *zero : {"poz", "Ar", "Atvevo", "Atado", "Tavolsag", "ltd", "lng", "detail_id", "regi_id"})
        t.set(QString::fromLatin1(zero), Value(0));
    t.set(QStringLiteral("modositva"), Value(false));
    t.set(QStringLiteral("fixsorar"), Value(false));
    number_appended_row();
}

// Writes to the current row, which the caller must have set. For an unknown customer the number
// stays in Partner, while name and address become null and the postal code and coordinates 0, so
// no data of a previous partner remains.
void megrendelesek_q47_rules::take_stop_customer(const std::optional<q47_customer> &c, const Value &number)
{
    core::Cursor &t = *tmpmeg_;
    t.set(QStringLiteral("Partner"), Value(number_of(number)));
    t.set(QStringLiteral("Nev"), c ? Value(c->name.left(100)) : Value());
    t.set(QStringLiteral("Utca"), c ? Value(c->short_address().left(100)) : Value());
    t.set(QStringLiteral("Irsz"), Value(c ? c->postal_code : 0));
    t.set(QStringLiteral("ltd"), Value(c ? c->ltd : Decimal()));
    t.set(QStringLiteral("lng"), Value(c ? c->lng : Decimal()));
}

void megrendelesek_q47_rules::partner_changed(const Value &number)
{
    if (tmpmeg_->recno() < 0 || tmpmeg_->eof())
        return;
    take_stop_customer(find_customer(number), number);
    notify();
}

void megrendelesek_q47_rules::stop_address_book()
{
    core::Cursor &t = *tmpmeg_;
    if (!choose_address || t.recno() < 0 || t.eof())
        return;
    // The row is remembered before the chooser opens and selected again before writing, so the
    // address goes to the stop the user started from even if the current row moves meanwhile.
    const int current = t.recno();
    const int chosen = number_of(choose_address(customer_id));
    if (chosen <= 0)
        return;
    ca_.close_q47_address();
    ca_.open_q47_address(db::filter("where q47_address_id = ?", {Value(chosen)}));
    bool found = false;
    if (core::Cursor *a = ca_.session().find(QStringLiteral("cq47_address")); a && a->count() > 0) {
        a->go_top();
        t.go_to(current);
        t.set(QStringLiteral("Partner"), Value(number_of(customer_id)));
        t.set(QStringLiteral("Nev"), Value(text_of(a->get(QStringLiteral("nev")))));
        t.set(QStringLiteral("Utca"), Value(text_of(a->get(QStringLiteral("cim"))).left(100)));
        t.set(QStringLiteral("Irsz"), Value(a->get(QStringLiteral("irsz")).to_int()));
        t.set(QStringLiteral("ltd"), Value(decimal_or_zero(a->get(QStringLiteral("ltd")))));
        t.set(QStringLiteral("lng"), Value(decimal_or_zero(a->get(QStringLiteral("lng")))));
        // detail_id now refers to the chosen address, while regi_id is untouched and still holds
        // the key of a stored stop.
        t.set(QStringLiteral("detail_id"), Value(chosen));
        found = true;
    }
    ca_.close_q47_address();
    // The address is stamped as used only if its row was really read.
    if (found)
        ca_.execute_sql_command(QStringLiteral("UPDATE q47_address SET hasznalva = ") + server_now_sql(ca_) +
                                    QStringLiteral(" WHERE q47_address_id = ?"),
                                {Value(chosen)});
    notify();
}

void megrendelesek_q47_rules::stop_customer()
{
    core::Cursor &t = *tmpmeg_;
    if (!choose_instant_customer || t.recno() < 0 || t.eof())
        return;
    const int current = t.recno();
    const int chosen = choose_instant_customer();
    if (chosen <= 0)
        return;
    // The chooser gives a real customer key, so the strict lookup is used instead of
    // find_customer().
    const auto c = customer_by_id(chosen);
    t.go_to(current);
    take_stop_customer(c, Value(chosen));
    notify();
}

// Typing in the street marks the stop as modified and cuts its link to a partner, because the
// address may no longer be that partner's. Codes outside 49 to 256 change nothing; 256 is what
// key_code() gives for letters outside its code page.
void megrendelesek_q47_rules::utca_key(int code)
{
    core::Cursor &t = *tmpmeg_;
    if (code < 49 || code > 256 || t.recno() < 0 || t.eof())
        return;
    t.set(QStringLiteral("modositva"), Value(true));
    t.set(QStringLiteral("Partner"), Value(0));
}

// ASCII keeps its code and other characters get their single windows-1250 byte, so "ő" gives 245.
// A letter the code page lacks gives 256, which utca_key() still counts as typing; anything else
// gives 0, which it ignores.
int megrendelesek_q47_rules::key_code(QChar c)
{
    if (c.unicode() < 128)
        return c.unicode();
    const QString one(c);
    const platform::encoded_text e = platform::encode(one, platform::code_page::windows1250);
    if (e.ok() && e.bytes.size() == 1)
        return static_cast<unsigned char>(e.bytes[0]);
    return c.isLetter() ? 256 : 0;
}

void megrendelesek_q47_rules::charge_code_f5()
{
    core::Cursor &t = *tmpmeg_;
    if (!choose_charge_code || t.recno() < 0 || t.eof())
        return;
    const int current = t.recno();
    // The choice is made for the resolved orderer, new_customer_id, not for the partner of the
    // current stop.
    const int chosen = choose_charge_code(new_customer_id);
    if (chosen <= 0)
        return;
    ca_.close_customer_charge_code();
    ca_.open_customer_charge_code(db::filter("where customer_charge_code_id = ?", {Value(chosen)}));
    if (core::Cursor *c = ca_.session().find(QStringLiteral("ccustomer_charge_code")); c && c->count() > 0) {
        c->go_top();
        t.go_to(current);
        t.set(QStringLiteral("Koltsegkod"), Value(chosen));
        t.set(QStringLiteral("KoltsegkodNeve"), Value(text_of(c->get(QStringLiteral("charge_code"))).trimmed().left(20)));
    }
    ca_.close_customer_charge_code();
    notify();
}

// Loads the header and then the stops of one order. The lists must already be filled, and several
// fields are written twice, with the later value meant to win, so the order of the steps matters.
void megrendelesek_q47_rules::betolt(int key)
{
    pickup_id = key;
    vissza = key;
    buttons.storno = true;
    header.fuvarszam = QString::number(key);

    ca_.close_q47_pickup();
    ca_.open_q47_pickup(db::filter("where q47_pickup_id = ?", {Value(key)}));
    core::Cursor *h = ca_.session().find(QStringLiteral("cq47_pickup"));
    if (h && h->count() > 0) {
        h->go_top();
        auto col = [h](const char *name) { return h->get(QString::fromLatin1(name)); };
        const int stored_customer = static_cast<int>(col("customer_id").to_int());
        customer_id = Value(stored_customer);
        header.orderer_number = QString::number(stored_customer);
        new_customer_id = stored_customer;
        const auto c = customer_by_id(stored_customer);
        if (c) {
            take_orderer(c);
            // Replaces the short address set by take_orderer() with one that starts with the
            // postal code, such as "1011 City, Street 1".
            customer_address = QString::number(c->postal_code) + u' ' + c->short_address();
            header.phone = c->phone;
        } else {
            header.orderer_line.clear();
        }
        header.sos = col("sos").to_bool();
        const Value pd = col("pickup_date");
        header.felvetel = datetime_of(pd);
        header.requested = header.felvetel;
        header.other_expense = decimal_or_zero(col("other_expense"));
        const int contact = static_cast<int>(col("contact_id").to_int());
        header.contact.clear();
        // Runs after the customer's phone was set, so that a phone stored with the contact takes
        // precedence.
        if (contact > 0)
            take_contact(contact);
        email_edited(text_of(col("notification_email")));
        header.sms = text_of(col("notification_sms"));
        email_cost_bearer_edited(text_of(col("notification_email_expense_incuring")));
        const int bearer = static_cast<int>(col("expense_incuring_id").to_int());
        if (bearer != 0) {
            header.cost_bearer = QString::number(bearer);
            const auto b = customer_by_id(bearer);
            header.cost_bearer_line = b ? b->customer_line() : QString();
        }
        header.note = text_of(col("note"));
        // The total is shown in whole units: 1234.56 becomes 1235.
        header.total = decimal_or_zero(col("transportation_cost")).rounded(0);
        header.inserted_by = text_of(col("inserted_by"));
        header.modified_by = text_of(col("modified_by"));
        header.receiver = text_of(col("receiver"));
        header.receiver_title = text_of(col("receiver_title"));
        const Value rd = col("receiver_date");
        header.receiver_date = datetime_of(rd);
        header.bridge = col("bridge").to_bool();
        header.fixed_price = col("fixed_price").to_bool();
        // The stored cash-on-delivery amount, so that pricing a stored order
        // again keeps its fee.
        header.pay_at_delivery = decimal_or_zero(col("pay_at_delivery_amount"));
        const int courier = static_cast<int>(col("courier_id").to_int());
        if (courier != 0) {
            courier_id = courier;
            ca_.close_q47_courier();
            ca_.open_q47_courier(db::filter("where courier_id = ?", {Value(courier)}));
            if (core::Cursor *k = ca_.session().find(QStringLiteral("cq47_courier")); k && k->count() > 0) {
                k->go_top();
                header.courier_code = text_of(k->get(QStringLiteral("number"))).trimmed();
                header.courier_name = text_of(k->get(QStringLiteral("name"))).trimmed();
            }
            ca_.close_q47_courier();
        }
        header.other_fee = decimal_or_zero(col("other_fee"));
        header.document_return = col("document_handling").to_bool();
        header.original_tracking_number = text_of(col("original_tracking_number"));
        // A stored value that matches no entry leaves the last entry selected.
        auto select = [](const std::vector<list_entry> &list, const Value &id) {
            // With four entries and no match the result is 3; with an empty list it is 0 - 1 = -1,
            // which means no selection.
            const int i = index_of(list, id);
            return i >= 0 ? i : static_cast<int>(list.size()) - 1;
        };
        header.payment_index = select(payment_types, col("payment_type"));
        header.vehicle_index = select(vehicle_types, col("q47_transportation_type_id"));
        header.pickup_type_index = select(pickup_types, col("q47_pickup_type_id"));
    }
    ca_.close_q47_pickup();

    // A new table drops the rows of any order loaded before. Stops are then appended by stored
    // position, and poz takes that position instead of being counted again.
    tmpmeg_ = make_tmpmeg();
    core::Cursor &t = *tmpmeg_;
    ca_.close_q47_pickup_detail();
    ca_.open_q47_pickup_detail(db::filter("where q47_pickup_id = ? order by position", {Value(key)}));
    if (core::Cursor *d = ca_.session().find(QStringLiteral("cq47_pickup_detail"))) {
        for (int recno : d->visible_rows()) {
            auto col = [d, recno](const char *name) { return d->value(recno, d->column_index(QString::fromLatin1(name))); };
            t.append_blank();
            t.set(QStringLiteral("poz"), Value(col("position").to_int()));
            t.set(QStringLiteral("Allomas"), Value(col("stop_type_id").to_int()));
            t.set(QStringLiteral("Partner"), Value(col("customer_id").to_int()));
            t.set(QStringLiteral("Nev"), Value(text_of(col("name")).left(100)));
            t.set(QStringLiteral("Irsz"), Value(col("postal_code").to_int()));
            t.set(QStringLiteral("Utca"), Value(text_of(col("address")).left(100)));
            t.set(QStringLiteral("Feladat"), Value(text_of(col("note")).left(100)));
            t.set(QStringLiteral("Koltsegkod"), Value(col("charge_code_id").to_int()));
            t.set(QStringLiteral("KoltsegkodNeve"), Value(text_of(col("charge_code")).left(20)));
            t.set(QStringLiteral("Ar"), Value(decimal_or_zero(col("price"))));
            t.set(QStringLiteral("Atvevo"), Value(col("pickup_courier_id").to_int()));
            t.set(QStringLiteral("Atado"), Value(col("delivery_courier_id").to_int()));
            t.set(QStringLiteral("Tavolsag"), Value(col("distance").to_int()));
            t.set(QStringLiteral("ltd"), Value(decimal_or_zero(col("ltd"))));
            t.set(QStringLiteral("lng"), Value(decimal_or_zero(col("lng"))));
            t.set(QStringLiteral("formazottcim"), Value(text_of(col("validated_address"))));
            t.set(QStringLiteral("modositva"), Value(false));
            t.set(QStringLiteral("detail_id"), Value(col("q47_pickup_detail_id").to_int()));
            // Both ids start as the stored row's key. stop_address_book() may later overwrite
            // detail_id, so regi_id is the one that still identifies the stored row.
            t.set(QStringLiteral("regi_id"), Value(col("q47_pickup_detail_id").to_int()));
            t.set(QStringLiteral("fixsorar"), Value(col("fixed_row_price").to_bool()));
        }
    }
    ca_.close_q47_pickup_detail();
    // Appending leaves the last stop current; this makes the first one current for the methods
    // that work on the current row.
    t.go_top();
    enable_route_buttons();
    buttons.rogzites = true;
    notify();
}

// Sums the orderer's stored orders with a pickup date from the first of this month up to, but not
// including, the first of the next. The limits come from the database clock, and no orders give 0.
Decimal megrendelesek_q47_rules::month_turnover()
{
    const bool pg = ca_.connection().kind() == db::backend::postgres;
    // In the SQLite text, "start of month" must precede "+1 month": 31 January goes to 1 January
    // and then 1 February. The other way round it would overflow into March and skip a month.
    const QString sql =
        pg ? QStringLiteral("SELECT COALESCE(SUM(transportation_cost), 0) FROM q47_pickup WHERE customer_id = ? "
                            "AND pickup_date >= date_trunc('month', server_local_now()) "
                            "AND pickup_date < date_trunc('month', server_local_now()) + INTERVAL '1 month'")
           : QStringLiteral("SELECT COALESCE(SUM(transportation_cost), 0) FROM q47_pickup WHERE customer_id = ? "
                            "AND pickup_date >= strftime('%Y-%m-01 00:00:00', 'now', 'localtime') "
                            "AND pickup_date < strftime('%Y-%m-%d 00:00:00', 'now', 'localtime', 'start of month', '+1 month')");
    const Value v = ca_.execute_scalar_sql_command(sql, {Value(new_customer_id)});
    return decimal_or_zero(v);
}

// Gathers the header, the vehicle's prices and the orderer's terms and passes them to the free
// function of the same name with the stop table. The payment terms are those copied by
// take_orderer(), not the entry selected in the header.
void megrendelesek_q47_rules::arazas()
{
    arazas_inputs in;
    // An index of -1 means no vehicle is selected; the price list and the bicycle flag then keep
    // their defaults.
    if (header.vehicle_index >= 0 && header.vehicle_index < static_cast<int>(vehicle_prices_.size())) {
        in.price_list = vehicle_prices_[static_cast<size_t>(header.vehicle_index)];
        in.bicycle = vehicle_types[static_cast<size_t>(header.vehicle_index)].id == 1;
    }
    in.fixed_price = header.fixed_price;
    in.sos = header.sos;
    in.document_return = header.document_return;
    in.pay_at_delivery = header.pay_at_delivery;
    in.other_fee = header.other_fee;
    in.payment_type = customer_payment_type;
    in.payment_latency_days = customer_payment_latency_days;
    in.volume_discount = customer_volume_discount;
    // Pricing works on the same table and may move its current row, so the position is saved here
    // and restored afterwards.
    const int current = tmpmeg_->recno();
    // The turnover is passed as a function, so its query runs only if pricing asks for it. A
    // geocoder set from outside takes the place of the default one.
    const arazas_outputs out = instant::arazas(in, *tmpmeg_, geocoder ? *geocoder : services::ogeocode(),
                                               [this] { return month_turnover(); });
    if (current >= 0)
        tmpmeg_->go_to(current);
    // If no price came out, the earlier discount, net and total stay. The bridge flag is only ever
    // switched on here, so a tick already in the header survives a route that touches no bridge.
    if (out.priced) {
        kedvezmeny = out.kedvezmeny;
        header.discount_label = out.discount_label;
        header.net = out.net;
        header.total = out.gross;
        if (out.touches_bridge)
            header.bridge = true;
    }
    notify();
}

} // namespace instant
