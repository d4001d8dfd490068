/*
 * Loads one phone order and the active couriers, keeps the editable values in members and writes
 * them back on request. open() takes the caller's data from the list row and the rest from the
 * phone_call cursor. Picking a courier or a date raises a flag, and save() uses these flags to
 * decide which columns to write. It checks the texts, sets the cursor's fields, commits the order
 * together with its pickup history, and last copies the changes into the list row. The phone_call
 * cursor must stay open from open() to save().
 */
#include "depot/arufelvetel_szerkesztes_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"

namespace depot {

using core::Value;
using icon = platform::messages::icon;
using buttons = platform::messages::buttons;

namespace {

QString list_text(const core::Cursor &list, const char *field)
{
    return list.get(QString::fromLatin1(field)).to_text().trimmed();
}

// Seconds are dropped; null or any value that is not a datetime gives an empty text.
QString minute_text(const Value &v)
{
    return v.type() == Value::kind::datetime ? v.as_datetime().toString(QStringLiteral("yyyy.MM.dd hh:mm")) : QString();
}

// Null and blank both come out as empty, so save() sees no change between them.
QString stored_text(const core::Cursor &order, const char *column)
{
    const Value &v = order.get(QString::fromLatin1(column));
    return v.is_null() ? QString() : v.to_text().trimmed();
}

} // namespace

arufelvetel_szerkesztes_rules::arufelvetel_szerkesztes_rules(services::catables &ca, int phone_call_id, core::Cursor *list)
    : ca_(ca), id_(phone_call_id), list_(list)
{
}

arufelvetel_szerkesztes_rules::~arufelvetel_szerkesztes_rules() = default;

// Reads a box that may carry the "99:99" mask: ":" becomes empty and " 08:30 " becomes "08:30".
QString arufelvetel_szerkesztes_rules::time_text(const QString &box)
{
    const QString t = box.trimmed();
    return t == u":" ? QString() : t;
}

// Returns false only when a cursor could not be opened. An order that is not found still returns
// true, with order_found left unset.
bool arufelvetel_szerkesztes_rules::open()
{
    // A negative recno means that the list has no current row; the caller's data then stay as they
    // were.
    if (list_ && list_->recno() >= 0) {
        name = list_text(*list_, "name");
        const Value code = list_->get(QStringLiteral("postal_code"));
        // Null must become empty text here, as a plain conversion to a number would have to show
        // some figure.
        postal_code = code.is_null() ? QString() : QString::number(code.to_int());
        city = list_text(*list_, "city");
        street = list_text(*list_, "street");
        phone = list_text(*list_, "phone");
        mobile_phone = list_text(*list_, "mobile_phone");
        assigned_by_user_name = list_text(*list_, "assigned_by_user_name");
        courier_assigned_by_user_name = list_text(*list_, "courier_assigned_by_user_name");
    }

    ca_.close_phone_call();
    ca_.open_phone_call(db::filter("where phone_call_id = ?", {Value(id_)}));
    if (!ca_.phone_call_opened())
        return false;
    core::Cursor &order = ca_.pophone_call()->cursor();
    order.go_top();
    if (!order.eof()) {
        order_found = true;
        depot_group = stored_text(order, "depot_group");
        const Value day = order.get(QStringLiteral("pickup_date"));
        // The column may arrive as a datetime or as a date. Anything else counts as no date: today
        // is then only a proposal, which save() writes only after the date is revealed or set.
        has_pickup_date = day.type() == Value::kind::datetime || day.type() == Value::kind::date;
        pickup_date = !has_pickup_date                      ? services::globals().today()
                      : day.type() == Value::kind::datetime ? day.as_datetime().date()
                                                            : day.as_date();
        pickup_from = stored_text(order, "pickup_from");
        pickup_until = stored_text(order, "pickup_until");
        contact = stored_text(order, "contact_phone_call");
        note = stored_text(order, "note");
        courier_assigned_text = minute_text(order.get(QStringLiteral("courier_assigned_date")));
        assigned_text = minute_text(order.get(QStringLiteral("assigned_date")));
        permament = order.get(QStringLiteral("permament")).to_bool();
        online = order.get(QStringLiteral("online")).to_bool();
        // Kept as loaded, so that save() can tell a real change of courier from choosing the same
        // one again.
        courier_at_opening_ = order.get(QStringLiteral("courier_id"));
    }

    ca_.close_courier();
    ca_.open_courier(db::filter("where active = 1"));
    if (!ca_.courier_opened())
        return false;
    core::Cursor &c = ca_.pocourier()->cursor();
    // The order must be set before go_top(), since the loop fills the choice list in the cursor's
    // order.
    c.set_order(QStringLiteral("name"));
    couriers.clear();
    for (c.go_top(); !c.eof(); c.skip())
        couriers.push_back({static_cast<int>(c.get(QStringLiteral("courier_id")).to_int()),
                            c.get(QStringLiteral("name")).to_text().trimmed(), c.get(QStringLiteral("depot_group")).to_text().trimmed()});
    selected_courier.reset();
    if (!courier_at_opening_.is_null())
        for (const courier &k : couriers)
            if (k.id == courier_at_opening_.to_int())
                selected_courier = k.id;
    return true;
}

// The depot group follows the courier. An id that is not among the loaded couriers changes
// nothing, and choosing the present courier again still raises the flag, so save() counts a pickup
// for it too.
void arufelvetel_szerkesztes_rules::pick_courier(int courier_id)
{
    for (const courier &k : couriers)
        if (k.id == courier_id) {
            selected_courier = k.id;
            depot_group = k.depot_group;
            ujfelvevofutar_ = true;
        }
}

// The day itself is left as open() set it; raising the change flag is what gets it written.
void arufelvetel_szerkesztes_rules::reveal_pickup_date()
{
    has_pickup_date = true;
    pickupdate_changed_ = true;
}

void arufelvetel_szerkesztes_rules::set_pickup_date(const QDate &day)
{
    pickup_date = day;
    has_pickup_date = true;
    pickupdate_changed_ = true;
}

// Works in stages: check, look up, set the fields, commit, then update the list. Each failure
// returns false before the list row or the result is touched.
bool arufelvetel_szerkesztes_rules::save()
{
    refused_at_ = field::none;
    // With no order there is nothing to write, yet this counts as success, so the dialog can
    // close.
    if (!order_found) {
        result_ = true;
        return true;
    }
    // What the server would refuse ("value too long") is told at its box, before anything is set.
    const struct {
        const char *caption;
        QString text;
        const char *column;
        field at;
    } typed[] = {
        {"Mettől", time_text(pickup_from), "pickup_from", field::from},
        {"Meddig", time_text(pickup_until), "pickup_until", field::until},
        {"Kapcsolattartó", contact.trimmed(), "contact_phone_call", field::contact},
        {"Megjegyzés", note.trimmed(), "note", field::note},
    };
    // The first refused text ends the check, so one message is shown and refused_at_ names one box
    // to focus.
    for (const auto &t : typed)
        if (const QString why = services::text_refusal(QString::fromUtf8(t.caption), t.text, QStringLiteral("phone_call"),
                                                       QString::fromLatin1(t.column));
            !why.isEmpty()) {
            platform::current_messages().box(icon::warning, QStringLiteral("HIBA"), why, buttons::ok);
            refused_at_ = t.at;
            return false;
        }
    const services::program_globals &g = services::globals();
    adapters::table_adapter *adapter = ca_.pophone_call();
    core::Cursor &order = adapter->cursor();
    order.go_top();

    // Stays null when no courier was picked, the order has no tracking number or the lookup finds
    // nothing. The lookup comes before any field is set, so its early return has nothing to
    // revert.
    Value pickup;
    if (ujfelvevofutar_) {
        const QString number = stored_text(order, "tracking_number");
        if (!number.isEmpty()) {
            const int found = ca_.get_pickup_id(Value(number));
            if (found < 0)
                return false;   // the lookup's box has been shown; nothing is written
            if (found > 0)
                pickup = Value(found);
        }
    }

    // One moment is used for every stamp, so the order, its history and the list row agree.
    const QDateTime now = g.now();
    bool stamped = false;
    bool note_changed = false;
    auto box = [](const QString &why) {
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("Nem sikerült a hívás adatainak mentése!\n") + why, buttons::ok);
    };
    try {
        order.set(QStringLiteral("assigned_date"), Value(now));
        order.set(QStringLiteral("assigned_by"), Value(g.alk_kod));
        order.set(QStringLiteral("assigned"), Value(true));
        if (selected_courier) {
            order.set(QStringLiteral("courier_id"), Value(*selected_courier));
            // A missing courier is compared as 0: going from none to 5 stamps the assignment,
            // while 5 to 5 leaves the earlier stamp alone.
            if (*selected_courier != courier_at_opening_.to_int(0)) {
                order.set(QStringLiteral("courier_assigned_date"), Value(now));
                order.set(QStringLiteral("courier_assigned_by"), Value(g.alk_kod));
                stamped = true;
            }
        } else {
            order.set(QStringLiteral("courier_id"), Value());
        }
        if (ujfelvevofutar_)
            order.set(QStringLiteral("depot_group"), depot_group.isEmpty() ? Value() : Value(depot_group));
        // The column takes a datetime, so the day is stored at midnight.
        if (pickupdate_changed_)
            order.set(QStringLiteral("pickup_date"), Value(QDateTime(pickup_date, QTime(0, 0))));
        // Compares trimmed texts and leaves the column alone when they match; a text that was
        // emptied is stored as null. Only the note's answer is kept, for the list row below.
        auto write_if_changed = [&](const char *column, const QString &typed) {
            if (stored_text(order, column) == typed.trimmed())
                return false;
            order.set(QString::fromLatin1(column), typed.trimmed().isEmpty() ? Value() : Value(typed.trimmed()));
            return true;
        };
        write_if_changed("contact_phone_call", contact);
        note_changed = write_if_changed("note", note);
        write_if_changed("pickup_from", time_text(pickup_from));
        write_if_changed("pickup_until", time_text(pickup_until));
        if (ujfelvevofutar_)
            order.set(QStringLiteral("pickup_counted"), Value(true));
    } catch (const core::value_error &e) {
        // Some fields may already be set when a later one throws; reverting keeps half an edit
        // from being saved by the next attempt.
        adapter->revert(true);
        box(e.message());
        return false;
    }

    // The order and its new history are one step: a failure leaves both as
    // they were, so no order is marked counted without its pickup row.
    db::Connection &conn = ca_.connection();
    QString failure;
    bool failed = false;
    try {
        conn.begin();
        // save() reports failure by its return value; throwing sends it down the same rollback
        // path as a failing procedure.
        if (!adapter->save(true, true))
            throw db::error(adapter->last_error_kind(), adapter->last_error());
        if (ujfelvevofutar_) {
            // selected_courier surely has a value here, because pick_courier() sets it together
            // with the flag. The parameters go by position, so their order must match the
            // procedure's.
            std::vector<db::proc_param> p = {Value(id_), pickup, Value(*selected_courier), Value(depot_group), Value(now),
                                             Value(g.alk_kod), Value(1), {{}, true}};
            conn.call_procedure(QStringLiteral("dbo.count_phone_call_pickup"), p);
        }
        conn.commit();
    } catch (const db::error &e) {
        // A failing begin() leaves no transaction to roll back.
        if (conn.in_transaction())
            conn.rollback();
        failure = e.message();
        failed = true;
    }
    // The message box waits for the user, so it comes only after the transaction has ended and the
    // cursor is back to its loaded values.
    if (failed) {
        adapter->revert(true);
        box(failure);
        return false;
    }

    // Reached only after the commit, so the caller's list shows the saved state without being
    // loaded again. This cursor takes its dates as formatted text, unlike the order's.
    if (list_ && list_->recno() >= 0) {
        list_->set(QStringLiteral("depot_group"), Value(depot_group));
        if (selected_courier) {
            for (const courier &k : couriers)
                if (k.id == *selected_courier)
                    list_->set(QStringLiteral("pickup_courier_name"), Value(k.name));
            // An order that has a courier no longer counts as active in the list.
            list_->set(QStringLiteral("aktiv"), Value(false));
            if (stamped)
                list_->set(QStringLiteral("courier_assigned"), Value(now.toString(QStringLiteral("yyyy.MM.dd hh:mm"))));
        }
        if (pickupdate_changed_)
            list_->set(QStringLiteral("pickup_date"), Value(pickup_date.toString(QStringLiteral("yyyy.MM.dd"))));
        if (note_changed)
            list_->set(QStringLiteral("note"), Value(note.trimmed()));
    }
    result_ = true;
    return true;
}

// Releases only the two cursors opened here; the list belongs to the caller, and the result
// remains readable.
void arufelvetel_szerkesztes_rules::close()
{
    ca_.close_phone_call();
    ca_.close_courier();
}

} // namespace depot
