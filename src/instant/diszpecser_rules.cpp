/*
 * Keeps the dispatcher's filters, runs the query for the order list and loads the stops of the
 * order that is current in it. The two cursors live in the session and are looked up by name, so a
 * reload can replace them. Before a cursor is closed the releasing hook lets the screen detach,
 * and after a change the changed hook shows the new state. The actions follow one pattern: note
 * the order's number, close the stops, do the work, reload and return to an order by its number.
 */
#include "instant/diszpecser_rules.h"

#include "core/cursor.h"
#include "db/filter.h"
#include "instant/route_map.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/ogeocode.h"
#include "services/utils.h"

#include <QRegularExpression>

namespace instant {

using core::Value;
using icon = platform::messages::icon;

namespace {

const QString pickups = QStringLiteral("tmpPickups");
const QString detail = QStringLiteral("cq47_pickup_detail");

// A palette value "RGB(r,g,b)"; the given colour when it is not set.
QColor palette(const QString &rgb, QColor fallback)
{
    // Case and blanks do not matter: "rgb( 255, 128, 0 )" gives the colour 255, 128, 0. A text
    // without this pattern yields the fallback.
    static const QRegularExpression re(QStringLiteral(R"(RGB\s*\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(rgb);
    return m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : fallback;
}

// Null counts as 0, which the callers treat as no key, no type or not set.
int int_of(const Value &v)
{
    return v.is_null() ? 0 : static_cast<int>(v.to_int());
}

} // namespace

// Both arrays share one order, since the form pairs them by index. cell_style also picks its
// colours by that index, and the field names must match the names and aliases selected in
// reload().
const char *const diszpecser_rules::column_headers[10] = {
    "Fuvarszám", "Kért kiszállás", "Jármű", "Futár", "Partner", "Megrendelő", "Költségviselő", "Kontaktszemély", "Telefon",
    "Futár telefonszáma"};
const char *const diszpecser_rules::column_fields[10] = {
    "q47_pickup_id", "pickup_date", "transportation_description", "courier_number", "customer_id", "customer_name",
    "expense_name", "contact_name", "phone", "courier_mobile"};

bool diszpecser_rules::may_open()
{
    if (services::globals().alk_jog < 2) {
        platform::current_messages().box(icon::warning, QString(), QStringLiteral("Ehhez nincs jogosultságod!"));
        return false;
    }
    return true;
}

// The hooks are optional, so the rules also run with no screen attached.
void diszpecser_rules::notify()
{
    if (changed)
        changed();
}

void diszpecser_rules::release(bool orders_too)
{
    if (releasing)
        releasing(orders_too);
}

void diszpecser_rules::open()
{
    day = services::globals().now().date();
    reload();
}

// Detaches both lists before their cursors are closed; a grid would otherwise still point at a
// closed cursor.
void diszpecser_rules::close()
{
    release(true);
    ca_.close_q47_pickup_detail();
    ca_.close_table(pickups);
}

// Looked up at each call, because reload() closes the table and builds it again. Do not keep the
// pointer across a reload.
core::Cursor *diszpecser_rules::orders() const
{
    return ca_.session().find(pickups);
}

core::Cursor *diszpecser_rules::stops() const
{
    return ca_.q47_pickup_detail_opened() ? ca_.session().find(detail) : nullptr;
}

// 0 stands for no order: no cursor, no current row, a position past the end or a null number.
// Callers therefore test for a key above 0.
int diszpecser_rules::current_order() const
{
    const core::Cursor *c = orders();
    return c && c->recno() >= 0 && !c->eof() ? int_of(c->get(QStringLiteral("q47_pickup_id"))) : 0;
}

// Rebuilds the order list from the filters in force. The old position is lost, so callers that
// want to stay on an order call go_to_order afterwards.
bool diszpecser_rules::reload()
{
    release(true);
    ca_.close_table(pickups);
    // Both ends are included in the query, so the day runs from 00:00:00 to 23:59:59.
    QDateTime from(day, QTime(0, 0)), until(day, QTime(23, 59, 59));
    // A typed time lists the orders requested in that minute of the day.
    const QString typed = time_text.trimmed();
    if (!typed.isEmpty() && typed != u":") {
        // "9:05" narrows the range to 09:05:00 - 09:05:59. A text that is no valid time, such as
        // "25:00", leaves the whole day in force.
        const QTime t = QTime::fromString(typed, QStringLiteral("H:mm"));
        if (t.isValid()) {
            from = QDateTime(day, QTime(t.hour(), t.minute(), 0));
            until = QDateTime(day, QTime(t.hour(), t.minute(), 59));
        }
    }
    // The outer joins keep orders that have no courier, contact or cost bearer; an inner join
    // would drop them from the list.
    QString sql = QStringLiteral(
        "SELECT p.q47_pickup_id, p.pickup_date, t.description AS transportation_description, "
        "k.number AS courier_number, k.name AS courier_name, k.mobile AS courier_mobile, "
        "c.name AS customer_name, c.phone, e.name AS expense_name, cc.contact_name, p.insert_date, p.customer_id, "
        "p.receiver, p.q47_pickup_type_id, p.q47_transportation_type_id, c.q47_waybill, p.storno, p.payment_type "
        "FROM q47_pickup p "
        "LEFT JOIN customer_contact cc ON cc.customer_contact_id = p.contact_id "
        "LEFT JOIN customer c ON c.customer_id = p.customer_id "
        "LEFT JOIN customer e ON e.customer_id = p.expense_incuring_id "
        "LEFT JOIN q47_courier k ON k.courier_id = p.courier_id "
        "LEFT JOIN q47_transportation_type t ON t.q47_transportation_type_id = p.q47_transportation_type_id "
        "WHERE p.pickup_date >= ? AND p.pickup_date <= ?");
    // The placeholders are positional: each condition added below must append its value in the
    // same order as its question mark.
    std::vector<Value> params = {Value(from), Value(until)};
    if (option == selection::kiadatlanok)
        sql += QStringLiteral(" AND p.courier_id IS NULL");
    else if (option == selection::arajanlatok)
        sql += QStringLiteral(" AND p.q47_pickup_type_id = 3");
    // 0 and -1 both leave the courier out of the query, and the partner below works the same way.
    if (courier_id > 0) {
        sql += QStringLiteral(" AND p.courier_id = ?");
        params.emplace_back(courier_id);
    }
    if (customer_id > 0) {
        sql += QStringLiteral(" AND p.customer_id = ?");
        params.emplace_back(customer_id);
    }
    if (order_number > 0) {
        sql += QStringLiteral(" AND p.q47_pickup_id = ?");
        params.emplace_back(order_number);
    }
    if (!contact_text.trimmed().isEmpty()) {
        // The condition also drops orders without a contact, because a null name matches no
        // pattern. The backslash is declared as the escape character of the pattern.
        sql += QStringLiteral(" AND cc.contact_name LIKE ? ESCAPE '\\'");
        params.emplace_back(db::like_contains(contact_text.trimmed()));
    }
    sql += QStringLiteral(" ORDER BY p.q47_pickup_id");
    const bool ok = ca_.sql_query_to_cursor(sql, pickups, params);
    if (core::Cursor *c = orders())
        c->go_top();
    // Has to follow go_top, since it takes the order from the cursor's current row.
    load_stops();
    notify();
    return ok;
}

// Replaces the stops with those of the current order. It does not call the changed hook; callers
// that want the lists shown do that themselves.
void diszpecser_rules::load_stops()
{
    release(false);
    ca_.close_q47_pickup_detail();
    const int key = current_order();
    // Stored even when it is 0, so that the form can tell whether the stops on show belong to the
    // current row.
    stops_for_ = key;
    if (key > 0) {
        ca_.open_q47_pickup_detail(db::filter("where q47_pickup_id = ? order by position", {Value(key)}));
        // The list shows the stops in the server's position order (served by its
        // index), not in the facade's order of the stops' keys.
        if (core::Cursor *s = stops()) {
            s->set_order(QString());
            s->go_top();
        }
    }
}

// Searches the visible rows for the number, since row numbers do not survive a reload. When the
// order is not listed, perhaps because a filter excludes it, the position stays as it was.
bool diszpecser_rules::go_to_order(int key)
{
    core::Cursor *c = orders();
    if (!c || key <= 0)
        return false;
    const int column = c->column_index(QStringLiteral("q47_pickup_id"));
    for (int recno : c->visible_rows())
        if (int_of(c->value(recno, column)) == key) {
            c->go_to(recno);
            load_stops();
            notify();
            return true;
        }
    return false;
}

// Turns the typed number into a courier id by a lookup at each change. The order list is not
// touched; the id takes effect at the next reload.
void diszpecser_rules::courier_changed(const QString &text)
{
    courier_text = text;
    // Reset before the lookup, so that a number without a match does not keep the previous
    // courier's id.
    courier_id = -1;
    ca_.close_q47_courier();
    ca_.open_q47_courier(db::filter("where number = ?", {Value(text.trimmed())}));
    if (core::Cursor *k = ca_.session().find(QStringLiteral("cq47_courier")); k && k->count() > 0) {
        k->go_top();
        courier_id = int_of(k->get(QStringLiteral("courier_id")));
    }
    ca_.close_q47_courier();
}

// Works the other way round from courier_changed: the chooser gives the id and the lookup finds
// the number for the box. A result of 0 or less keeps the courier as it was.
void diszpecser_rules::courier_f5()
{
    if (!choose_courier)
        return;
    const int chosen = choose_courier();
    if (chosen <= 0)
        return;
    ca_.close_q47_courier();
    ca_.open_q47_courier(db::filter("where courier_id = ?", {Value(chosen)}));
    if (core::Cursor *k = ca_.session().find(QStringLiteral("cq47_courier")); k && k->count() > 0) {
        k->go_top();
        const Value number = k->get(QStringLiteral("number"));
        courier_text = number.is_null() ? QString() : number.to_text().trimmed();
        // Set together with the text and only when the courier was found, so that text and id stay
        // a pair.
        courier_id = chosen;
    }
    ca_.close_q47_courier();
    notify();
}

// The result is taken over as it is: a cancelled chooser gives -1, which removes the partner
// filter. The list itself changes at the next reload.
void diszpecser_rules::partner_f5()
{
    if (!choose_customer)
        return;
    customer_id = choose_customer();
    notify();
}

// Colours one cell from the values of its row, without moving the cursor. The palette texts from
// the globals win over the built-in colours.
diszpecser_rules::cell_look diszpecser_rules::cell_style(const core::Cursor &c, int recno, int column) const
{
    const auto &g = services::globals();
    const QColor white(255, 255, 255);
    const QColor yellow = palette(g.cc5, QColor(255, 255, 0));
    auto v = [&](const char *name) { return c.value(recno, c.column_index(QString::fromLatin1(name))); };
    cell_look look;
    look.strike_out = v("storno").to_bool();
    const Value type_value = v("q47_pickup_type_id");
    const int type = int_of(type_value);
    // Type 3, the one that the arajanlatok option selects, colours the whole row. The strike-out
    // of a cancelled order was set before and is kept.
    if (type == 3) {
        look.background = yellow;
        return look;
    }
    const bool waybill = int_of(v("q47_waybill")) == 1;
    switch (column) {
    case 0: {
        const Value r = v("receiver");
        // The order number shows whether a receiver is recorded: one colour for null or blank,
        // another once there is a name.
        look.background = r.is_null() || r.to_text().trimmed().isEmpty() ? palette(g.cc7, QColor(255, 0, 0))
                                                                         : palette(g.cc8, QColor(0, 255, 255));
        break;
    }
    case 1:
    case 3:
        // The test for null comes first because int_of would turn it into 0. Types 1 and 2 have
        // their own colours; other values look like a missing type.
        look.background = type_value.is_null() ? yellow
                          : type == 1          ? white
                          : type == 2          ? palette(g.cc8, QColor(0, 255, 255))
                                               : yellow;
        break;
    case 2: {
        const int vehicle = int_of(v("q47_transportation_type_id"));
        const QColor fallback = vehicle == 1 ? QColor(0, 196, 49) : vehicle == 3 ? QColor(223, 0, 223) : vehicle == 4 ? QColor(255, 128, 0) : white;
        look.background = palette(services::utils().GetTransportationTypeColor(vehicle), fallback);
        break;
    }
    case 4:
        // The waybill mark of the customer wins over payment type 1 when both apply.
        look.background = waybill ? palette(g.cc9, QColor(188, 122, 122))
                          : int_of(v("payment_type")) == 1 ? palette(g.cc6, QColor(128, 128, 192))
                                                           : white;
        break;
    case 5: look.background = waybill ? palette(g.cc9, QColor(188, 122, 122)) : white; break;
    default: look.background = white; break;
    }
    return look;
}

// The number is noted first, because the reload after the form puts the cursor on the first row.
// The reload runs whatever the form returned.
void diszpecser_rules::open_current()
{
    const int key = current_order();
    if (key <= 0 || !order_form)
        return;
    release(false);
    ca_.close_q47_pickup_detail();
    order_form(key, false);
    reload();
    go_to_order(key);
}

void diszpecser_rules::split_current()
{
    const int key = current_order();
    if (key <= 0 || !order_form)
        return;
    release(false);
    ca_.close_q47_pickup_detail();
    // The result is the order to show next; with 0 or less the first row of the reloaded list
    // stays current.
    const int back = order_form(key, true);
    reload();
    if (back > 0)
        go_to_order(back);
}

// Opens the order form until it returns an order number, 0 or -1; another result, such as -2,
// brings up a fresh form. Example: the first form stores order 120 and returns -2, the second is
// cancelled with -1. stored is then 120, so the list is reloaded and order 120 made current.
void diszpecser_rules::new_order()
{
    if (!order_form)
        return;
    int stored = 0;  // the last order a form of this loop stored
    for (;;) {
        release(false);
        ca_.close_q47_pickup_detail();
        notify();
        stored_by_order_form = 0;
        const int back = order_form(std::nullopt, false);
        // The field is reset before each form, so the last stored number is carried over in the
        // local variable.
        if (stored_by_order_form > 0)
            stored = stored_by_order_form;
        if (back > 0) {
            reload();
            go_to_order(back);
            return;
        }
        if (back == 0 || back == -1) {
            if (stored > 0) {
                // An earlier form of the loop stored an order before "Elfelejt".
                reload();
                go_to_order(stored);
                return;
            }
            // Closed without saving: back to the list as it was.
            load_stops();
            // The stops were closed for the form and are shown again here; the order list was
            // never reloaded.
            notify();
            return;
        }
    }
}

// Needs a current stop. The list is shown again afterwards so that changed values in the stop's
// row appear.
void diszpecser_rules::handover_current()
{
    core::Cursor *s = stops();
    if (!s || s->recno() < 0 || s->eof() || !handover_form)
        return;
    handover_form();
    notify();
}

// Checks the row, then the user's level, then asks, and deletes in one transaction. Each early
// return leaves the lists untouched.
bool diszpecser_rules::delete_current()
{
    core::Cursor *c = orders();
    if (!c || c->count() == 0 || c->recno() < 0 || c->eof())
        return false;
    // Deleting is physical; it needs the level that cancelling an order needs.
    if (services::globals().alk_jog < 3) {
        platform::current_messages().box(icon::warning, QString(), QStringLiteral("Ehhez nincs jogosultságod!"));
        return false;
    }
    if (!platform::current_messages().ask(QString(), QStringLiteral("Biztos, hogy törölni akarod a rekordot?")))
        return false;
    const int key = current_order();
    const int current = c->recno();
    // Picks the order to go to after the deletion: the next one, or the previous one at the end.
    // Of 10, 11 and 12, deleting 11 leads to 12 and deleting 12 leads to 11; a single order gives
    // 0.
    int neighbour = 0;
    c->skip(1);
    if (!c->eof()) {
        neighbour = current_order();
    } else {
        c->go_to(current);
        c->skip(-1);
        if (!c->bof() && c->recno() >= 0)
            neighbour = current_order();
    }
    // Back to the order itself: if the deletion fails, load_stops reads the stops of the current
    // row.
    c->go_to(current);
    // Stops and header go together, or neither does.
    release(false);
    ca_.close_q47_pickup_detail();
    ca_.begin_work();
    // The stops go before their order, and the second command is not sent when the first one
    // fails.
    bool ok = ca_.execute_sql_command(QStringLiteral("DELETE FROM q47_pickup_detail WHERE q47_pickup_id = ?"), {Value(key)}) &&
              ca_.execute_sql_command(QStringLiteral("DELETE FROM q47_pickup WHERE q47_pickup_id = ?"), {Value(key)});
    if (ok)
        ok = ca_.commit_work();
    if (!ok) {
        // Undoes both deletions. The order list was not touched, so loading the stops again
        // restores the screen.
        ca_.rollback_work();
        load_stops();
        notify();
        return false;
    }
    reload();
    if (neighbour > 0)
        go_to_order(neighbour);
    return true;
}

// Works as a switch: a call while the picture is on show clears the flag and returns empty, so the
// form hides it.
QString diszpecser_rules::teljes_terkep()
{
    core::Cursor *s = stops();
    if (!s || s->count() == 0)
        return {};
    if (map_shown) {
        map_shown = false;
        return {};
    }
    QString markers;
    const int current = s->recno();
    for (int recno : s->visible_rows()) {
        const Value pc = s->value(recno, s->column_index(QStringLiteral("postal_code")));
        const Value address = s->value(recno, s->column_index(QStringLiteral("address")));
        // Each stop adds an encoded "|", the postal code, the address and a comma, for instance
        // "%7C1051 Sas utca 3,". A null postal code appears as 0.
        markers += QStringLiteral("%7C") + QString::number(int_of(pc)) + u' ' +
                   (address.is_null() ? QString() : address.to_text().trimmed()) + u',';
    }
    if (current >= 0)
        s->go_to(current);
    // Drops the comma after the last stop; the list is not empty here, as an empty one returned
    // above.
    markers.chop(1);
    if (!fetch_route_map(geocoder ? *geocoder : services::ogeocode(), services::cutils::ToASCII(markers), 600, 353))
        return {};
    // Set only after the picture was fetched, so that a failed attempt can be repeated with the
    // next click.
    map_shown = true;
    return route_map_file();
}

} // namespace instant
