/*
 * Records pickups, addresses, dispatches and package scans in the database, mostly by calling dbo
 * procedures with positional parameter lists. The catables methods take loosely typed Values and
 * run their database call inside failure_of, which turns a db::error or core::value_error into a
 * message text. After such a failure the user sees a message box and the caller gets -1, false or
 * a default result instead of the exception. add_package_scan differs in writing its row with its
 * own INSERT, after fitting the values to the package_history columns.
 */
#include "adapters/package_tables.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

namespace services {
namespace {

using platform::current_messages;
using icon = platform::messages::icon;

QString line_field(const std::source_location &where)
{
    return QString::number(where.line()).rightJustified(10, u' ');
}

// A pickup_id the key column cannot hold: 2147483647 and above, also as text.
bool beyond_key_range(const Value &v)
{
    // Text that does not parse as a decimal leaves d empty and counts as in range, so it is left
    // to the later conversion to deal with. The limit itself is refused: 2147483646 passes,
    // 2147483647 does not.
    std::optional<core::Decimal> d;
    switch (v.type()) {
    case Value::kind::integer: return v.as_int() >= 2147483647;
    case Value::kind::decimal: d = v.as_decimal(); break;
    case Value::kind::text: d = core::Decimal::parse(v.as_text()); break;
    default: return false;
    }
    return d && *d >= core::Decimal::from_int(2147483647);
}

// Converts a value to the type that package_history declares for the column, so the table
// definition decides the types and not the caller. The column must exist in that definition,
// because its index goes straight into the columns array. The name is also handed to conform.
Value fitted(const Value &v, const char *column)
{
    const adapters::table_def &t = adapters::package_history;
    const int i = t.column_index(column);
    return core::conform(v, t.columns[static_cast<size_t>(i)].type, QString::fromLatin1(column));
}

// Cuts the seconds off by rebuilding the time from hour and minute: 14:37:52 becomes 14:37:00,
// with no rounding up. A null stays null and has to return early, since there is no datetime to
// take apart.
Value to_the_minute(const Value &when)
{
    const Value t = core::conform(when, core::type::T, QStringLiteral("scan_date"));
    if (t.is_null())
        return t;
    const QDateTime &dt = t.as_datetime();
    return Value(core::wall_clock(dt.date(), QTime(dt.time().hour(), dt.time().minute())));
}

// Strips white space at both ends of text; numbers, dates and nulls pass through unchanged.
Value trimmed(const Value &v)
{
    return v.type() == Value::kind::text ? Value(v.as_text().trimmed()) : v;
}

// The message of a failed call, whatever layer refused it.
template <typename F>
std::optional<QString> failure_of(F &&call)
{
    // An empty optional means success. Just these two exception types are turned into a message;
    // anything else, such as std::bad_alloc, goes on to the caller.
    try {
        call();
        return std::nullopt;
    } catch (const db::error &e) {
        return e.message();
    } catch (const core::value_error &e) {
        return e.message();
    }
}

} // namespace

// Inserts one scan row and returns its new id, or -1 when nothing was stored. A pickup_id beyond
// the key range is turned away before any conversion and without a message box, while other
// failures show a warning that carries the line number from where.
int catables::add_package_scan(const Value &pickup_id, const Value &scan_type, const Value &scan_date, const Value &package_id,
                               const Value &weight, const Value &shipment_packs, const Value &courier_id, const Value &depot_group,
                               const Value &phone_call_id, const Value &exception_id, const Value &note, std::source_location where)
{
    if (beyond_key_range(pickup_id))
        return -1;
    int id = -1;
    const auto failed = failure_of([&] {
        // The conversions run inside the guarded lambda, so a value that does not fit its column
        // ends in the same message box as a database error. The order must match the twelve
        // columns and placeholders of the INSERT below. A note that is not text is stored as null.
        const std::vector<Value> values = {
            fitted(pickup_id, "pickup_id"),
            fitted(scan_type, "scan_type"),
            to_the_minute(scan_date),
            fitted(package_id, "package_id"),
            fitted(weight, "weight"),
            fitted(shipment_packs, "shipment_packs"),
            fitted(courier_id, "courier_id"),
            fitted(depot_group, "depot_group"),
            fitted(phone_call_id, "phone_call_id"),
            fitted(exception_id, "exception_id"),
            fitted(note.type() == Value::kind::text ? note : Value(), "note"),
            Value(globals().alk_kod),
        };
        // The row set is handed out of the transaction, so id is assigned after in_transaction has
        // returned. If it throws, id is still -1.
        const db::result_set r = db::in_transaction(conn_, [&] {
            return conn_.query(QStringLiteral("INSERT INTO package_history (pickup_id, scan_type, scan_date, package_id, weight, "
                                              "shipment_packs, courier_id, depot_group, phone_call_id, exception_id, note, user_id) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                               values);
        });
        id = static_cast<int>(r.scalar().to_int(-1));
    });
    if (failed) {
        current_messages().box(icon::warning, QStringLiteral("add_package_scan HIBA"),
                               QStringLiteral("Hiba történt!\nLine: ") + line_field(where) + u'\n' + *failed);
        return -1;
    }
    return id;
}

// Returns the number the procedure writes to its output parameter, or -1 after a failed call. The
// parameters are positional, so their order here is part of the contract with dbo.insert_pickup.
int catables::insert_pickup(const Value &customer_id, const Value &contact, const Value &payment_type, const Value &tracking_number,
                            const Value &shipment_weight, const Value &note, const Value &pickup_courier_id, const Value &pickup_date,
                            const Value &pickup_from, const Value &pickup_until, const Value &shipment_packs)
{
    // Eleven inputs fill indexes 0 to 10; the last entry, flagged true, is the output read back as
    // p[11]. A parameter added before it shifts that index.
    std::vector<db::proc_param> p = {customer_id, contact,           payment_type, tracking_number, shipment_weight, note,
                                     pickup_courier_id, pickup_date, pickup_from,  pickup_until,    shipment_packs,  {{}, true}};
    if (const auto failed = failure_of([&] { conn_.call_procedure(QStringLiteral("dbo.insert_pickup"), p); })) {
        current_messages().box(icon::none, QStringLiteral("insert_pickup HIBA"), *failed);
        return -1;
    }
    return static_cast<int>(p[11].value.to_int(-1));
}

// Stores an address in one of three books picked by record_type, and returns the output parameter
// of the procedure or -1. A type that is null, not convertible or outside 0 to 2 gives a warning
// and no database call.
int catables::insert_address(const Value &record_type, const Value &customer_id, const Value &name, const Value &contact,
                             const Value &city, const Value &postal_code, const Value &street, const Value &phone, const Value &fax,
                             const Value &mobile_phone, const Value &email, const Value &online, const Value &last_activity_date)
{
    // The position is the record_type: 0 consignee, 1 shipper, 2 third party. The range check and
    // the message text below rely on this order and on there being three entries.
    static const char *const books[] = {"dbo.insert_consignee", "dbo.insert_shipper", "dbo.insert_third_party"};
    // Starting from -1 lets a null and a failed conversion fall into the same range check as an
    // unknown number, which is why the catch block can stay empty.
    std::int64_t book = -1;
    try {
        if (const Value b = core::conform(record_type, core::type::I); !b.is_null())
            book = b.as_int();
    } catch (const core::value_error &) {
    }
    if (book < 0 || book > 2) {
        current_messages().box(icon::warning, QStringLiteral("HIBA"),
                               QStringLiteral("Ismeretlen címjegyzék: %1. (0 címzett, 1 feladó, 2 harmadik fél)").arg(record_type.to_text()));
        return -1;
    }
    // last_activity_date comes before online here, the reverse of the method's own argument order.
    // The output parameter is the thirteenth entry, hence p[12].
    std::vector<db::proc_param> p = {customer_id, name,  contact,        city,   postal_code, street,     phone,
                                     fax,         mobile_phone, email, last_activity_date, online, {{}, true}};
    if (const auto failed = failure_of([&] { conn_.call_procedure(QString::fromLatin1(books[book]), p); })) {
        current_messages().box(icon::warning, QStringLiteral("HIBA"), *failed);
        return -1;
    }
    return static_cast<int>(p[12].value.to_int(-1));
}

// Looks up a tracking number through the output parameter of dbo.waybill_exists. A failed call
// returns -1, whereas 0 is the fallback when the call succeeds, so callers can tell the two apart.
int catables::get_pickup_id(const Value &tracking_number)
{
    std::vector<db::proc_param> p = {tracking_number, {{}, true}};
    if (const auto failed = failure_of([&] { conn_.call_procedure(QStringLiteral("dbo.waybill_exists"), p); })) {
        current_messages().box(icon::none, QString(), *failed);
        return -1;
    }
    return static_cast<int>(p[1].value.to_int(0));
}

// Gives the same number as get_pickup_id, not a bool: a failed call yields -1, which would count
// as true in a plain condition.
int catables::waybill_exists(const Value &tracking_number)
{
    return get_pickup_id(tracking_number);
}

// True means that the procedure ran without an error; no result is read from it. A refusal raised
// by the procedure is shown to the user and returned as false.
bool catables::warehouse_check(const Value &tracking_number, const Value &courier_id, const Value &date)
{
    std::vector<db::proc_param> p = {trimmed(tracking_number), courier_id, date};
    if (const auto failed = failure_of([&] { conn_.call_procedure(QStringLiteral("dbo.warehouse_check"), p); })) {
        current_messages().box(icon::none, QString(), *failed);
        return false;
    }
    return true;
}

// Works like warehouse_check, with the depot group trimmed as well as the tracking number. The
// seven parameters are matched by position.
bool catables::delivery_package_scan(const Value &tracking_number, const Value &courier_id, const Value &date, const Value &prepared_by,
                                     const Value &number, const Value &depot_group, const Value &update_shipment)
{
    std::vector<db::proc_param> p = {trimmed(tracking_number), courier_id, date, prepared_by, number, trimmed(depot_group), update_shipment};
    if (const auto failed = failure_of([&] { conn_.call_procedure(QStringLiteral("dbo.delivery_package_scan"), p); })) {
        current_messages().box(icon::none, QString(), *failed);
        return false;
    }
    return true;
}

// Passes the arrival to dbo.record_arrival together with the current alk_kod and translates the
// first row it returns into a result structure. After a failed call the structure comes back with
// its default values.
catables::arrival_scan_result catables::save_arrival_scan(const Value &identifier, const Value &arrival_date, const Value &weight,
                                                          const Value &packs, const Value &dimension_x, const Value &dimension_y,
                                                          const Value &dimension_z, const Value &dweight, const Value &depot_group,
                                                          const Value &shipment_type_id, const Value &pallet_type)
{
    std::vector<db::proc_param> p = {trimmed(identifier), arrival_date, weight, packs, dimension_x, dimension_y, dimension_z,
                                     dweight, trimmed(depot_group), shipment_type_id, pallet_type, Value(globals().alk_kod)};
    arrival_scan_result out;
    // Declared outside the lambda because the rows are read after the guarded call has ended.
    db::result_set r;
    if (const auto failed = failure_of([&] { r = conn_.call_procedure(QStringLiteral("dbo.record_arrival"), p).rows; })) {
        current_messages().box(icon::none, QString(), *failed);
        return out;
    }
    // Reads by column name from the first row, so the procedure may reorder its columns but must
    // keep their names.
    auto get = [&](const char *column) { return r.rows.front()[static_cast<size_t>(r.column_index(QString::fromLatin1(column)))]; };
    using outcome = arrival_scan_result::outcome;
    // 0 is recorded and 1 is unexpected; whatever other number arrives is taken as written_back.
    switch (get("outcome").to_int()) {
    case 0: out.result = outcome::recorded; break;
    case 1: out.result = outcome::unexpected; break;
    default: out.result = outcome::written_back; break;
    }
    out.pickup_id = static_cast<int>(get("pickup_id").to_int());
    out.parcel = static_cast<int>(get("parcel").to_int());
    out.history_id = static_cast<int>(get("history_id").to_int(-1));
    out.already_arrived = get("already_arrived").to_int() != 0;
    out.extra_parcel = get("extra_parcel").to_int() != 0;
    out.invoice_header_id = static_cast<int>(get("invoice_header_id").to_int());
    out.email_notice = get("delivery_email_notification").to_int() != 0;
    out.sms_notice = get("delivery_sms_notification").to_int() != 0;
    return out;
}

// Reports success as soon as the procedure returns without an error, and no id is handed back.
bool catables::insert_dispatch(const Value &pickup_id, const Value &dispatch_date, const Value &dispatch_type, const Value &courier_id)
{
    std::vector<db::proc_param> p = {pickup_id, dispatch_date, dispatch_type, courier_id};
    if (const auto failed = failure_of([&] { conn_.call_procedure(QStringLiteral("dbo.insert_dispatch"), p); })) {
        current_messages().box(icon::none, QString(), *failed);
        return false;
    }
    return true;
}

} // namespace services
