/*
 * Turns the telephone pickup orders of a date range into a list with one row per sender, sender
 * kind and pickup day, and carries out the user's commands on that list. A load reads the orders
 * through the shared table object, folds them into groups, reports courier pickups not yet counted
 * to the server and then picks the current row. The loaded orders stay open beside the list, since
 * taking back from a courier and the details view go through them again. Commands work on the
 * list's current row, and id 0 stands for no usable row. Choosers, editors and the release of the
 * list are callbacks supplied from outside.
 */
#include "depot/arufelvetel_rules.h"

#include "platform/messages.h"
#include "platform/spreadsheet.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/dialogs/list_output.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <unordered_map>

namespace depot {

using core::Value;
using icon = platform::messages::icon;
using buttons = platform::messages::buttons;
using answer = platform::messages::answer;

namespace {

// Asked for again at each use instead of being kept, so a message object exchanged at run time
// takes effect at once.
platform::messages &msg()
{
    return platform::current_messages();
}

// The fields of tmpHivasok in their order. `felado` and `name` are wider than
// seven and fifty: a longer sender id or name stays whole; `tracking_number`
// is as wide as the order's own column.
const char *const list_schema =
    "phone_call_id I, pickup_date V(10), depot_group V(3), pickup_courier_name V(50), note V(250), is_shipper L, "
    "is_customer L, shipper_id I, customer_id I, felado V(10), online L, name V(100), city V(50), street V(100), "
    "phone V(50), mobile_phone V(50), postal_code I, courier_assigned V(16), assigned_by_user_name V(50), "
    "courier_assigned_by_user_name V(50), permament L, aktiv L, pickup_courier_id I, pickup_counted L, "
    "tracking_number V(32), pickup_request L";

// Positions in list_schema: the two must keep the same order, because rows are built, read and
// exported by these numbers. A new field goes into both at the same place, before field_count,
// which sizes every new row.
enum field {
    f_phone_call_id,
    f_pickup_date,
    f_depot_group,
    f_pickup_courier_name,
    f_note,
    f_is_shipper,
    f_is_customer,
    f_shipper_id,
    f_customer_id,
    f_felado,
    f_online,
    f_name,
    f_city,
    f_street,
    f_phone,
    f_mobile_phone,
    f_postal_code,
    f_courier_assigned,
    f_assigned_by_user_name,
    f_courier_assigned_by_user_name,
    f_permament,
    f_aktiv,
    f_pickup_courier_id,
    f_pickup_counted,
    f_tracking_number,
    f_pickup_request,
    field_count
};

// Shown for a missing or invalid day. It is ten characters like a real day, so it fits pickup_date
// and keeps the group key's parts in their places; a sender's orders without a day therefore share
// one row.
const char *const no_day = "----------";

QString text_of(const Value &v)
{
    return v.is_null() ? QString() : v.to_text().trimmed();
}

// Free texts as the list shows them: NULL empty, trailing blanks of C(n) off.
Value plain_text(const Value &v)
{
    if (v.is_null())
        return Value(QString());
    // Only blanks at the end go, so indentation at the start of a note survives; text_of trims
    // both ends and is meant for codes and comparisons.
    QString s = v.to_text();
    while (s.endsWith(u' '))
        s.chop(1);
    return Value(s);
}

// Blank text becomes NULL here, so "nothing yet" has one form in the courier fields and the
// tracking number.
Value maybe_text(const Value &v)
{
    if (v.is_null())
        return Value();
    const QString s = text_of(v);
    return s.isEmpty() ? Value() : Value(s);
}

// Gives 5 March 2024 as "2024.03.05", with or without a time of day. The list, the group key and
// same_group all compare this text, so a change of format has to reach all three through this
// function.
QString day_text(const Value &v)
{
    if (v.is_null())
        return QString::fromLatin1(no_day);
    const QDate d = v.type() == Value::kind::datetime ? v.as_datetime().date() : v.type() == Value::kind::date ? v.as_date()
                                                                                                              : QDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy.MM.dd")) : QString::fromLatin1(no_day);
}

// A result such as "2024.03.05 14:07" is sixteen characters, exactly the width of
// courier_assigned. Anything but a datetime gives an empty text.
QString minute_text(const Value &v)
{
    if (v.type() != Value::kind::datetime)
        return {};
    return v.as_datetime().toString(QStringLiteral("yyyy.MM.dd hh:mm"));
}

// Zero means "no sender" or "no courier" just as NULL does; new list rows store 0 for the sender
// id that does not apply.
bool has_id(const Value &v)
{
    return !v.is_null() && v.to_int() != 0;
}

// Decides whether a later order of the group may still fill a field: NULL and blank text may be
// filled, while a number counts as filled, even 0.
bool is_empty_field(const Value &v)
{
    return v.is_null() || (v.type() == Value::kind::text && v.as_text().trimmed().isEmpty());
}

// The group key: the day text, the sender id padded so that it sorts as a
// number, and the sender's kind, so that a shipper row and a customer of one
// number stay apart.
QString group_key(const QString &day, std::int64_t sender, bool shipper)
{
    // Customer 412 on 5 March 2024 gives "2024.03.050000000412C"; a shipper with the same number
    // ends in S and gets a row of its own.
    return day + QString::number(sender).rightJustified(10, u'0') + (shipper ? u'S' : u'C');
}

// Sender 412 is shown as "0000412".
QString felado_of(std::int64_t sender)
{
    return QString::number(sender).rightJustified(7, u'0');
}

} // namespace

// Both ends of the period start at today, so a load without further settings covers the current
// day. The table object is held by reference and must outlive this one.
arufelvetel_rules::arufelvetel_rules(services::catables &ca) : ca_(ca)
{
    const QDate today = services::globals().today();
    from_date = today;
    until_date = today;
}

arufelvetel_rules::~arufelvetel_rules() = default;

// Levels up to 1 are refused with a message. The check stands alone and load does not repeat it,
// so the caller has to ask first.
bool arufelvetel_rules::access_allowed()
{
    if (services::globals().alk_jog <= 1) {
        msg().box(icon::warning, QString(), QStringLiteral("Ehhez nincs jogosultsága!"), buttons::ok);
        return false;
    }
    return true;
}

// Silent, unlike access_allowed: it only answers whether the level is 4 or higher.
bool arufelvetel_rules::details_allowed()
{
    return services::globals().alk_jog >= 4;
}

// Builds an empty list sorted by the "customer" tag, which computes the same key from the row's
// fields as read_orders uses for grouping. The filter starts off, so rows appended to a list that
// was never loaded are shown whatever only_active says.
void arufelvetel_rules::create_list()
{
    list_ = std::make_unique<core::Cursor>(QStringLiteral("tmpHivasok"), core::Schema::parse(QString::fromLatin1(list_schema)));
    list_->add_tag({QStringLiteral("id"), core::key::column(QStringLiteral("phone_call_id"))});
    list_->add_tag({QStringLiteral("customer"), [](const core::row_view &r) {
                        const bool shipper = r[f_is_shipper].to_bool();
                        return Value(group_key(r[f_pickup_date].to_text(),
                                               shipper ? r[f_shipper_id].to_int() : r[f_customer_id].to_int(), shipper));
                    }});
    list_->set_order(QStringLiteral("customer"));
    filtered_ = false;
}

// The order of steps matters: counting needs the finished groups, and the selection comes last
// because it sets the filter and the current row. On false the list exists but is empty.
bool arufelvetel_rules::load()
{
    if (!read_orders())
        return false;
    count_pickups();
    select_after_load();
    return true;
}

bool arufelvetel_rules::read_orders()
{
    // Must come before the list is dropped, because current_id reads from it; select_after_load
    // looks for this id again.
    remembered_id_ = current_id();
    // The callback runs while the old list still exists, so whoever displays it can let go before
    // the cursor is destroyed.
    if (list_closing)
        list_closing();
    ca_.close_phone_calls();
    list_.reset();
    online_count_ = 0;

    // The upper bound carries the last second of the day, so orders with a time on the closing day
    // are included: for one day the range runs from "2024-03-05" to "2024-03-05 23:59:59".
    ca_.open_phone_calls(Value(from_date.toString(QStringLiteral("yyyy-MM-dd"))),
                         Value(until_date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")), false);
    // Created before the check below, so that after a failed opening there is still an empty list
    // to show and append to.
    create_list();
    if (!ca_.phone_calls_opened())
        return false;
    core::Cursor &orders = ca_.pophone_calls()->cursor();
    // Fixes which order comes first in a group: that one gives the row its id, note and address,
    // and it is the one that saving a note or deleting acts on.
    orders.set_order(QStringLiteral("id"));

    const int c_id = orders.column_index(QStringLiteral("phone_call_id"));
    const int c_customer = orders.column_index(QStringLiteral("customer_id"));
    const int c_shipper = orders.column_index(QStringLiteral("shipper_id"));
    const int c_courier = orders.column_index(QStringLiteral("pickup_courier_id"));
    const int c_online = orders.column_index(QStringLiteral("online"));
    const int c_counted = orders.column_index(QStringLiteral("pickup_counted"));
    const int c_day = orders.column_index(QStringLiteral("pickup_date"));
    const int c_courier_name = orders.column_index(QStringLiteral("pickup_courier_name"));
    const int c_assigned = orders.column_index(QStringLiteral("courier_assigned_date"));
    const int c_assigned_by = orders.column_index(QStringLiteral("assigned_by_user_name"));
    const int c_courier_assigned_by = orders.column_index(QStringLiteral("courier_assigned_by_user_name"));

    std::vector<std::vector<Value>> rows;
    // Holds positions in rows, not pointers, because push_back may move the elements.
    std::unordered_map<QString, size_t> by_key;
    for (orders.go_top(); !orders.eof(); orders.skip()) {
        // The guard is around a single order: one with an unusable value is reported and the walk
        // goes on with the next.
        try {
            // A shipper id takes precedence: an order carrying both ids belongs to the shipper.
            // same_group decides the same way, and the two must stay in step.
            const bool shipper = has_id(orders.get(c_shipper));
            const std::int64_t sender = shipper ? orders.get(c_shipper).to_int() : orders.get(c_customer).to_int();
            const QString day = day_text(orders.get(c_day));
            const QString key = group_key(day, sender, shipper);
            const bool has_courier = has_id(orders.get(c_courier));
            auto found = by_key.find(key);
            if (found == by_key.end()) {
                // The orders carry both senders' data side by side, so the prefix picks the set:
                // "name" is read from shipper_name or customer_name.
                const char *p = shipper ? "shipper_" : "customer_";
                auto from = [&](const char *column) { return orders.get(QString::fromLatin1(p) + QString::fromLatin1(column)); };
                std::vector<Value> r(field_count);
                r[f_phone_call_id] = orders.get(c_id);
                r[f_pickup_date] = Value(day);
                r[f_depot_group] = plain_text(orders.get(QStringLiteral("depot_group")));
                r[f_note] = plain_text(orders.get(QStringLiteral("note")));
                r[f_is_shipper] = Value(shipper);
                r[f_is_customer] = Value(!shipper);
                r[f_shipper_id] = Value(orders.get(c_shipper).to_int());
                r[f_customer_id] = Value(orders.get(c_customer).to_int());
                r[f_felado] = Value(felado_of(sender));
                r[f_name] = plain_text(from("name"));
                r[f_city] = plain_text(from("city"));
                r[f_street] = plain_text(from("street"));
                r[f_phone] = plain_text(from("phone"));
                r[f_mobile_phone] = plain_text(from("mobile_phone"));
                r[f_postal_code] = Value(from("postal_code").to_int());
                r[f_permament] = Value(orders.get(QStringLiteral("permament")).to_bool());
                // A group counts as active until one of its orders has a courier; the block for
                // has_courier below then clears this.
                r[f_aktiv] = Value(true);
                r[f_pickup_counted] = Value(false);
                r[f_tracking_number] = maybe_text(orders.get(QStringLiteral("tracking_number")));
                r[f_pickup_request] = Value(orders.get(QStringLiteral("delivery_pickup_request")).to_bool());
                // The first order counts for the courier fields even without a courier.
                r[f_pickup_courier_name] = maybe_text(orders.get(c_courier_name));
                r[f_courier_assigned] = orders.get(c_assigned).is_null() ? Value() : Value(minute_text(orders.get(c_assigned)));
                r[f_assigned_by_user_name] = maybe_text(orders.get(c_assigned_by));
                r[f_courier_assigned_by_user_name] = maybe_text(orders.get(c_courier_assigned_by));
                if (has_courier)
                    r[f_pickup_courier_id] = orders.get(c_courier);
                // The size taken before push_back is the index the new row is about to get.
                found = by_key.emplace(key, rows.size()).first;
                rows.push_back(std::move(r));
            }
            std::vector<Value> &r = rows[found->second];
            if (orders.get(c_online).to_bool()) {
                // Counts orders, not rows: three online orders of one sender on one day add three.
                ++online_count_;
                r[f_online] = Value(true);
                // An online order marks the row as a customer's even when the sender is a shipper,
                // so f_is_shipper alone tells which id field holds the sender.
                r[f_is_customer] = Value(true);
            } else {
                r[f_online] = Value(false);
            }
            // Later orders only fill gaps. If order 10 has no courier details, order 12 has
            // courier 5 and order 13 courier 7, the row keeps id 10, shows courier 5 and is no
            // longer active.
            if (has_courier) {
                r[f_aktiv] = Value(false);
                if (is_empty_field(r[f_pickup_courier_id]))
                    r[f_pickup_courier_id] = orders.get(c_courier);
                if (is_empty_field(r[f_pickup_courier_name]))
                    r[f_pickup_courier_name] = maybe_text(orders.get(c_courier_name));
                if (is_empty_field(r[f_courier_assigned]) && !orders.get(c_assigned).is_null())
                    r[f_courier_assigned] = Value(minute_text(orders.get(c_assigned)));
                if (is_empty_field(r[f_assigned_by_user_name]))
                    r[f_assigned_by_user_name] = maybe_text(orders.get(c_assigned_by));
                if (is_empty_field(r[f_courier_assigned_by_user_name]))
                    r[f_courier_assigned_by_user_name] = maybe_text(orders.get(c_courier_assigned_by));
            }
            // One counted order is enough for the whole group, so count_pickups will not log it a
            // second time.
            if (orders.get(c_counted).to_bool())
                r[f_pickup_counted] = Value(true);
        } catch (const std::exception &e) {
            // The program's own value errors carry their text in message(); other exceptions offer
            // only what().
            const auto *ve = dynamic_cast<const core::value_error *>(&e);
            msg().box(icon::warning, QStringLiteral("HIBA"), ve ? ve->message() : QString::fromUtf8(e.what()), buttons::ok);
        }
    }
    list_->load(std::move(rows));
    list_->set_order(QStringLiteral("customer"));
    return true;
}

// Reports each group that has a courier but is not yet counted, with one server call per group. It
// goes through the physical rows, so neither sort order nor filter can hide one from it.
void arufelvetel_rules::count_pickups()
{
    if (!list_)
        return;
    const services::program_globals &g = services::globals();
    for (int recno = 0; recno < list_->physical_count(); ++recno) {
        if (list_->value(recno, f_aktiv).to_bool() || list_->value(recno, f_pickup_counted).to_bool())
            continue;
        Value pickup;
        const QString number = text_of(list_->value(recno, f_tracking_number));
        // Without a tracking number, or when the lookup answers 0, pickup stays NULL and the group
        // is still reported; only a negative answer, a failed lookup, puts it off.
        if (!number.isEmpty()) {
            const int id = ca_.get_pickup_id(Value(number));
            if (id < 0)
                continue;   // the box has been shown; the next load tries again
            if (id > 0)
                pickup = Value(id);
        }
        // The mark and the scan row are one step on the server: a failure leaves
        // the order uncounted, and of two workstations only one logs the group.
        std::vector<db::proc_param> p = {list_->value(recno, f_phone_call_id),
                                         pickup,
                                         list_->value(recno, f_pickup_courier_id),
                                         Value(text_of(list_->value(recno, f_depot_group))),
                                         Value(g.now()),
                                         Value(g.alk_kod),
                                         Value(0),
                                         {{}, true}};
        // The last parameter is an output whose answer is not read. An error concerns this group
        // only, and the loop goes on with the others.
        try {
            ca_.connection().call_procedure(QStringLiteral("dbo.count_phone_call_pickup"), p);
        } catch (const db::error &e) {
            msg().box(icon::warning, QStringLiteral("add_package_scan HIBA"), e.message(), buttons::ok);
            continue;
        }
        // Logged now or by another workstation meanwhile: counted either way.
        list_->set_loaded_value(recno, f_pickup_counted, Value(true));
    }
}

// Chooses the row with the remembered id if it is still shown, otherwise the first shown row. An
// id of 0 means nothing was remembered.
void arufelvetel_rules::select_after_load()
{
    if (!list_)
        return;
    // The filter follows only_active from this point on, so changing the setting has no effect on
    // the list before the next load.
    filtered_ = only_active;
    const std::vector<int> rows = shown_rows();
    int chosen = rows.empty() ? -1 : rows.front();
    for (int r : rows)
        if (remembered_id_ != 0 && list_->value(r, f_phone_call_id).to_int() == remembered_id_)
            chosen = r;
    // When the filter hides everything, the cursor may still stand on a hidden row; current_id
    // checks for that and returns 0.
    if (chosen >= 0)
        list_->go_to(chosen);
    else
        list_->go_top();
}

// The one test of visibility, used both for the shown rows and for the current row: not deleted
// and, with the filter on, still active.
bool arufelvetel_rules::shown(int recno) const
{
    return list_ && list_->state(recno) != core::Cursor::row_state::deleted &&
           (!filtered_ || list_->value(recno, f_aktiv).to_bool());
}

// Record numbers in display order, so neighbours in the result are neighbours on the screen;
// delete_current relies on this to find the next row.
std::vector<int> arufelvetel_rules::shown_rows() const
{
    std::vector<int> out;
    if (!list_)
        return out;
    for (int r : list_->visible_rows())
        if (shown(r))
            out.push_back(r);
    return out;
}

// Returns 0 without a list, at its end, or on a row the filter hides. The commands that change or
// show the details of the current row test this first, so they cannot act on a row the user does
// not see.
int arufelvetel_rules::current_id() const
{
    if (!list_ || list_->eof() || list_->recno() < 0 || !shown(list_->recno()))
        return 0;
    return static_cast<int>(list_->get(f_phone_call_id).to_int());
}

QString arufelvetel_rules::current_note() const
{
    if (current_id() == 0)
        return {};
    return list_->get(f_note).to_text();
}

// Gives for example "ID: 1234 (online rekordok száma: 3)", and "ID: 0" when no row is current.
QString arufelvetel_rules::status_text(bool with_online_count) const
{
    QString s = QStringLiteral("ID: ") + QString::number(current_id());
    if (with_online_count)
        s += QStringLiteral(" (online rekordok száma: ") + QString::number(online_count_) + u')';
    return s;
}

// The order of the tests matters: a permament row without a courier name gets the first pair of
// colours, and the orange one appears only once a courier is named.
arufelvetel_rules::colours arufelvetel_rules::row_colours(const core::Cursor &list, int recno)
{
    if (list.value(recno, f_pickup_courier_name).to_text().trimmed().isEmpty())
        return {QColor(128, 128, 255), QColor(Qt::white)};
    if (list.value(recno, f_permament).to_bool())
        return {QColor(255, 128, 0), QColor(Qt::black)};
    return {QColor(Qt::white), QColor(Qt::black)};
}

// Writes the note to the one order whose id the row carries; other orders of the group keep
// theirs. The list is changed only after the database has accepted the text, so on failure it
// keeps the former note.
bool arufelvetel_rules::save_note(const QString &text)
{
    const int id = current_id();
    if (id == 0)
        return false;
    QString note = text;
    note.replace(u'\'', u'`');
    // The limit equals the width of the list's note field: 250 characters pass, 251 are refused
    // with the present length in the message and nothing is written.
    if (core::text_length(note) > 250) {
        msg().box(icon::warning, QStringLiteral("HIBA"),
                  QStringLiteral("A megjegyzés legfeljebb 250 karakter lehet (most %1).").arg(core::text_length(note)), buttons::ok);
        return false;
    }
    msg().passing(QStringLiteral("Megjegyzés mentése..."));
    try {
        db::in_transaction(ca_.connection(), [&] {
            ca_.connection().execute(QStringLiteral("UPDATE phone_call SET note = ? WHERE phone_call_id = ?"), {Value(note), Value(id)});
        });
    } catch (const db::error &e) {
        msg().box(icon::none, QString(), e.message(), buttons::ok);
        return false;
    }
    list_->set(f_note, Value(note));
    return true;
}

// Deletes the single order the row's id names. If the group has further orders in the period, the
// reload shows the row again under another id. True means that the user agreed and the list was
// reloaded, not that the deletion succeeded.
bool arufelvetel_rules::delete_current()
{
    const int id = current_id();
    if (id == 0)
        return false;
    if (msg().box(icon::question, QStringLiteral("Figyelem"),
                  QStringLiteral("Valóban törölni akarod ") + list_->get(f_name).to_text().trimmed() + QStringLiteral(" hívását?"),
                  buttons::yes_no) != answer::yes)
        return false;
    msg().passing(QStringLiteral("Rekord törlése..."));
    // The order and its history go together: no history is left without its order.
    ca_.begin_work();
    // The history is only touched when the first statement succeeded; either failure leads to the
    // rollback.
    const bool done = ca_.execute_sql_command(QStringLiteral("DELETE FROM phone_call WHERE phone_call_id = ?"), {Value(id)}) &&
                      ca_.execute_sql_command(QStringLiteral("DELETE FROM package_history WHERE phone_call_id = ?"), {Value(id)});
    if (done)
        ca_.commit_work();
    else
        ca_.rollback_work();

    // The next row is selected again after the reload; after the last one, the first.
    const std::vector<int> rows = shown_rows();
    // Moving before load is what passes the choice on, since read_orders remembers the id of the
    // current row. With rows 4, 7, 2 and 7 deleted, the cursor goes to 2; with 2 deleted it stays,
    // its id is not found again and the first row is chosen.
    const auto at = std::find(rows.begin(), rows.end(), list_->recno());
    if (at != rows.end() && at + 1 != rows.end())
        list_->go_to(*(at + 1));
    load();
    return true;
}

// Repeats the grouping of read_orders for the order on which the cursor now stands: same kind of
// sender, same id, same day text. The caller must position orders first.
bool arufelvetel_rules::same_group(const core::Cursor &orders, int list_recno) const
{
    const bool shipper = list_->value(list_recno, f_is_shipper).to_bool();
    const std::int64_t sender = shipper ? list_->value(list_recno, f_shipper_id).to_int() : list_->value(list_recno, f_customer_id).to_int();
    const bool order_shipper = has_id(orders.get(QStringLiteral("shipper_id")));
    const std::int64_t order_sender =
        order_shipper ? orders.get(QStringLiteral("shipper_id")).to_int() : orders.get(QStringLiteral("customer_id")).to_int();
    return order_shipper == shipper && order_sender == sender &&
           day_text(orders.get(QStringLiteral("pickup_date"))) == list_->value(list_recno, f_pickup_date).to_text();
}

// Takes back every loaded order of the group, not just the one whose id the row shows. Each order
// has its own transaction, so one that fails is skipped without undoing the others.
bool arufelvetel_rules::take_back_current()
{
    if (current_id() == 0)
        return false;
    if (msg().box(icon::question, QStringLiteral("Figyelem"), QStringLiteral("Valóban le akarod húzni futárról?"), buttons::yes_no) !=
        answer::yes)
        return false;
    const int row = list_->recno();
    if (ca_.phone_calls_opened()) {
        core::Cursor &orders = ca_.pophone_calls()->cursor();
        for (int r : orders.visible_rows()) {
            orders.go_to(r);
            if (!same_group(orders, row))
                continue;
            const Value id = orders.get(QStringLiteral("phone_call_id"));
            msg().passing(QStringLiteral("Rekord frissítése (") + id.to_text() + QStringLiteral(")..."));
            // The order and its history in one step: an order never keeps history it no longer owns.
            ca_.begin_work();
            const bool done =
                ca_.execute_sql_command(QStringLiteral("UPDATE phone_call SET courier_id = NULL, pickup_counted = NULL, depot_group = NULL, "
                                                       "courier_assigned_date = NULL WHERE phone_call_id = ?"),
                                        {id}) &&
                ca_.execute_sql_command(QStringLiteral("DELETE FROM package_history WHERE phone_call_id = ?"), {id});
            if (!done) {
                ca_.rollback_work();
                continue;
            }
            // If the commit fails, the loaded copy of the order is left as it was.
            if (!ca_.commit_work())
                continue;
            // details_of_current copies from these loaded orders, so clearing the columns here
            // lets it show the change without a reload.
            for (const char *column : {"depot_group", "courier_id", "pickup_courier_id", "pickup_courier_name", "courier_assigned_date",
                                       "assigned_by_user_name", "courier_assigned_by_user_name", "pickup_counted"})
                orders.set_loaded_value(r, orders.column_index(QString::fromLatin1(column)), Value());
        }
    }
    list_->go_to(row);
    list_->set(f_depot_group, Value(QString()));
    list_->set(f_pickup_courier_name, Value(QString()));
    list_->set(f_courier_assigned, Value(QString()));
    list_->set(f_pickup_courier_id, Value());
    // Active again, the row stays visible under the filter, and count_pickups passes over it until
    // a load finds a courier.
    list_->set(f_aktiv, Value(true));
    return true;
}

// Collects the group's orders in a cursor of their own with the full order schema; the caller owns
// it, and changes to it do not reach the loaded orders. Returns null without a current row or open
// orders.
std::unique_ptr<core::Cursor> arufelvetel_rules::details_of_current() const
{
    if (current_id() == 0 || !ca_.phone_calls_opened())
        return nullptr;
    core::Cursor &orders = ca_.pophone_calls()->cursor();
    auto out = std::make_unique<core::Cursor>(QStringLiteral("tmpReszletek"), orders.schema());
    std::vector<std::vector<Value>> rows;
    const int row = list_->recno();
    // The search moves the shared orders cursor, so its place is noted here and restored after the
    // loop.
    const int keep = orders.recno();
    for (int r : orders.visible_rows()) {
        orders.go_to(r);
        if (!same_group(orders, row))
            continue;
        std::vector<Value> values;
        for (int c = 0; c < orders.schema().size(); ++c)
            values.push_back(orders.value(r, c));
        rows.push_back(std::move(values));
    }
    if (keep >= 0)
        orders.go_to(keep);
    out->load(std::move(rows));
    out->go_top();
    return out;
}

// Proposes a name such as "arufelvetel_20240305_140709.xlsx" in the documents folder, or in the
// home folder if there is none. If the name is taken, "_2", "_3" and so on are tried until one is
// free.
QString arufelvetel_rules::proposed_export_file() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString stem = QStringLiteral("arufelvetel_") + services::globals().now().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + u'_' + QString::number(n) + QStringLiteral(".xlsx"));
    return path;
}

// Writes the given rows in the order given, with all fields of the list. A cancelled choice
// returns false silently, a failed write shows a message, and the file is opened only after it was
// written.
bool arufelvetel_rules::export_rows(const std::vector<int> &recnos)
{
    if (!list_ || !choose_export_file)
        return false;
    const QString path = choose_export_file(proposed_export_file());
    if (path.isEmpty())
        return false;
    core::Cursor rows(QStringLiteral("tmpHivasok"), list_->schema());
    std::vector<std::vector<Value>> values;
    for (int r : recnos) {
        std::vector<Value> v;
        for (int c = 0; c < field_count; ++c)
            v.push_back(list_->value(r, c));
        values.push_back(std::move(v));
    }
    rows.load(std::move(values));
    if (!platform::write_xlsx(path, rows).ok()) {
        msg().box(icon::warning, QString(), QStringLiteral("Az exportálás nem sikerült!"), buttons::ok);
        return false;
    }
    ui::current_list_output_shell().open_file(path);
    return true;
}

// Has the server create an empty order for the current user and returns the id from the output
// parameter. A negative result means there is no order, and callers must stop there.
int arufelvetel_rules::insert_phone_call()
{
    std::vector<db::proc_param> p = {Value(services::globals().alk_kod), {{}, true}};
    try {
        ca_.connection().call_procedure(QStringLiteral("dbo.insert_phone_call"), p);
    } catch (const db::error &e) {
        msg().box(icon::warning, QStringLiteral("HIBA"), e.message(), buttons::ok);
        return -1;
    }
    return static_cast<int>(p[1].value.to_int(-1));
}

// Adds an active row for today and leaves it current, which the callers need as they fill in id
// and sender through list_->set. Fields not set here start as NULL.
int arufelvetel_rules::append_row()
{
    if (!list_)
        create_list();
    std::vector<Value> r(field_count);
    r[f_pickup_date] = Value(services::globals().today().toString(QStringLiteral("yyyy.MM.dd")));
    r[f_depot_group] = Value(QString());
    r[f_pickup_courier_name] = Value(QString());
    r[f_note] = Value(QString());
    r[f_aktiv] = Value(true);
    r[f_pickup_counted] = Value(false);
    r[f_is_shipper] = Value(false);
    r[f_is_customer] = Value(false);
    list_->append(r);
    return list_->recno();
}

// Stores the sender in an order that insert_phone_call has just created, by loading that one
// record, setting the column and saving. A missing record and a failed save end in the same
// message, and the table is closed on either path.
bool arufelvetel_rules::write_sender(int phone_call_id, const char *column, int id)
{
    ca_.close_phone_call();
    ca_.open_phone_call(db::filter("where phone_call_id = ?", {Value(phone_call_id)}));
    bool written = false;
    if (ca_.phone_call_opened()) {
        adapters::table_adapter *a = ca_.pophone_call();
        core::Cursor &order = a->cursor();
        order.go_top();
        if (!order.eof()) {
            order.set(QString::fromLatin1(column), Value(id));
            written = a->save(true, true);
            if (!written)
                a->revert(true);
        }
    }
    if (!written)
        msg().box(icon::warning, QStringLiteral("HIBA"), QStringLiteral("Az ügyfélkód mentése a hívás rekordban nem sikerült!"), buttons::ok);
    ca_.close_phone_call();
    return written;
}

// Takes a new order from a chosen customer and returns its id, or -1 if the choice was abandoned,
// the customer could not be opened or the server created no order.
int arufelvetel_rules::customer_calls()
{
    if (!choose_customer)
        return -1;
    const int customer = choose_customer();
    if (customer < 0)
        return -1;
    ca_.close_customer();
    ca_.open_customer(db::filter("where customer_id = ?", {Value(customer)}));
    if (!ca_.customer_opened())
        return -1;
    adapters::table_adapter *c = ca_.pocustomer();
    core::Cursor &cust = c->cursor();
    cust.go_top();
    if (!cust.eof()) {
        // The caller heads the chooser's default list next time.
        cust.set(QStringLiteral("last_activity_date"), Value(services::globals().now()));
        // A failure to save the activity date is undone in the cursor and does not stop the order.
        if (!c->save(true, true))
            c->revert(true);
    }
    const int id = insert_phone_call();
    if (id < 0) {
        ca_.close_customer();
        return -1;
    }
    // The row is added only once the server has given an id, so a failed insert leaves no trace in
    // the list.
    append_row();
    list_->set(f_phone_call_id, Value(id));
    list_->set(f_is_customer, Value(true));
    list_->set(f_customer_id, Value(customer));
    list_->set(f_shipper_id, Value(0));
    list_->set(f_felado, Value(felado_of(customer)));
    if (!cust.eof()) {
        for (auto [to, from] : {std::pair{f_name, "name"}, {f_city, "city"}, {f_street, "street"}, {f_phone, "phone"},
                                {f_mobile_phone, "mobile_phone"}})
            list_->set(to, plain_text(cust.get(QString::fromLatin1(from))));
        list_->set(f_postal_code, Value(cust.get(QStringLiteral("postal_code")).to_int()));
    }
    ca_.close_customer();
    write_sender(id, "customer_id", customer);
    // The editor comes after write_sender, so that the order it opens already has its sender
    // stored.
    if (edit_order)
        edit_order(id);
    return id;
}

// The chooser has three answers: no value leads to entering a new sender, a negative number means
// cancelled, and any other number is the shipper who calls.
int arufelvetel_rules::known_temporary_sender_calls()
{
    if (!choose_shipper)
        return -1;
    const int house = services::globals().house_customer_id;
    const std::optional<int> shipper = choose_shipper(house);
    if (!shipper)
        return new_temporary_sender_calls();
    if (*shipper < 0)
        return -1;
    return temporary_sender_order(*shipper);
}

// Serves both the command itself and the "new sender" answer of the chooser; a negative id means
// that the entry was abandoned.
int arufelvetel_rules::new_temporary_sender_calls()
{
    if (!new_shipper)
        return -1;
    const int shipper = new_shipper(services::globals().house_customer_id);
    if (shipper < 0)
        return -1;
    return temporary_sender_order(shipper);
}

// The shared second half of both temporary sender commands. It follows customer_calls, but marks
// the row as a shipper's, so the shipper id becomes the sender in the sort key and in same_group.
int arufelvetel_rules::temporary_sender_order(int shipper_id)
{
    ca_.close_shipper();
    ca_.open_shipper(db::filter("where shipper_id = ?", {Value(shipper_id)}));
    // The holder may be absent or have no cursor; this is tested before the server creates an
    // order, so no order arises without a sender to give it.
    adapters::table_adapter *s = ca_.holder(QStringLiteral("shipper"));
    if (!s || !s->has_cursor())
        return -1;
    const int id = insert_phone_call();
    if (id < 0) {
        ca_.close_shipper();
        return -1;
    }
    core::Cursor &row = s->cursor();
    row.go_top();
    append_row();
    list_->set(f_phone_call_id, Value(id));
    list_->set(f_is_shipper, Value(true));
    list_->set(f_shipper_id, Value(shipper_id));
    list_->set(f_customer_id, Value(0));
    list_->set(f_felado, Value(felado_of(shipper_id)));
    if (!row.eof()) {
        for (auto [to, from] : {std::pair{f_name, "name"}, {f_city, "city"}, {f_street, "street"}, {f_phone, "phone"},
                                {f_mobile_phone, "mobile_phone"}})
            list_->set(to, plain_text(row.get(QString::fromLatin1(from))));
        list_->set(f_postal_code, Value(row.get(QStringLiteral("postal_code")).to_int()));
    }
    ca_.close_shipper();
    write_sender(id, "shipper_id", shipper_id);
    if (edit_order)
        edit_order(id);
    return id;
}

// Opens the chooser only for looking: the chosen id is dropped and no order is created.
void arufelvetel_rules::look_up_customer()
{
    if (choose_customer)
        choose_customer();
    ca_.close_customer();
}

// The display lets go first, then the tables close and the list is dropped. Afterwards current_id
// gives 0, so commands on the current row do nothing until the next load.
void arufelvetel_rules::close()
{
    if (list_closing)
        list_closing();
    ca_.close_tables();
    list_.reset();
}

} // namespace depot
