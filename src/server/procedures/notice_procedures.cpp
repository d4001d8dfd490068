/*
 * Stores an e-mail or SMS arrival notice for a shipment in the notification_log queue table;
 * nothing is sent from here. The arguments are read and checked before the first statement runs,
 * so a call with a bad argument writes nothing. The conditional stamp on the pickup row then
 * decides whether the call goes on: the call that fills the empty stamp inserts the history event
 * and the queue row, in that order. Both new ids go back in a result set of one row.
 */
#include "db/procedures.h"
#include "server/procedures/procedure_args.h"
#include "server/procedures/register.h"

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

// A long text parameter (the e-mail body, the SMS text): any text, null stays null.
Value long_text(const procedure_args &a, size_t i, const char *name)
{
    // The text() reader needs a maximum length, so an unbounded text is taken raw and checked by
    // its kind alone: a number is refused, not converted.
    const Value &v = a.raw(i);
    if (v.is_null() || v.type() == Value::kind::text)
        return v;
    // refuse() throws and is declared noreturn, so the function may end here without returning a
    // value.
    a.refuse(QStringLiteral("A(z) queue_arrival_notice eljárás %1 paramétere szöveg legyen.").arg(QString::fromLatin1(name)));
}

// The arrival notice of a shipment, queued at most once per kind: the stamp on
// the shipment (set only while it is empty, in the one statement that tests
// it), the event "e-mail queued" (30) or "SMS queued" (32) and the queue row,
// all or nothing. Answers queued 0 when the notice had been queued before.
db::proc_result queue_arrival_notice(db::Connection &c, params &p)
{
    procedure_args a("queue_arrival_notice", p);
    const int pickup_id = a.required_integer(0, "@pickup_id");
    const int kind = a.required_integer(1, "@notification_type");
    const Value scan_date = a.moment(2, "@scan_date");
    const Value user = a.integer(3, "@user_id");
    const Value subject = a.text(4, "@email_subject", 250);
    const Value address = a.text(5, "@email_address", 254);
    const Value body = long_text(a, 6, "@email_body");
    const Value mobile = a.text(7, "@mobile", 20);
    const Value sms_text = long_text(a, 8, "@sms_text");
    const Value send_at = a.moment(9, "@delivery_date");
    // The rest of the procedure tests for 1 alone and treats any other kind as SMS, so other
    // numbers have to stop here.
    if (kind != 1 && kind != 2)
        a.refuse(QStringLiteral("A(z) queue_arrival_notice eljárás @notification_type paramétere 1 vagy 2 lehet (most %1).").arg(kind));
    if (scan_date.is_null())
        a.refuse(QStringLiteral("A(z) queue_arrival_notice eljárás @scan_date paraméterét meg kell adni."));

    const bool email = kind == 1;
    // %1 stands twice, so the column that is set is also the one tested for null. The name comes
    // from two fixed literals, which keeps caller text out of the SQL; only the key is bound.
    const QString stamp = QStringLiteral("UPDATE pickup SET %1 = %2 WHERE pickup_id = ? AND %1 IS NULL")
                              .arg(email ? QStringLiteral("email_delivery_notification_sent") : QStringLiteral("sms_delivery_notification_sent"),
                                   server_now_sql(c));
    // The two ids are null when queued is 0, so the caller gets the same three columns in both
    // cases.
    auto answer = [](int queued, const Value &history, const Value &row) {
        db::result_set r;
        r.columns = {{QStringLiteral("queued"), core::type::I}, {QStringLiteral("history_id"), core::type::I},
                     {QStringLiteral("notification_id"), core::type::I}};
        r.rows.push_back({Value(queued), history, row});
        return db::proc_result{std::move(r), {}};
    };
    // No row changed has two possible causes: the stamp was already filled, or there is no such
    // shipment. The count below tells them apart, and only the missing shipment is an error.
    if (c.execute(stamp, {Value(pickup_id)}).rows_affected == 0) {
        if (c.query(QStringLiteral("SELECT COUNT(*) FROM pickup WHERE pickup_id = ?"), {Value(pickup_id)}).scalar().to_int() == 0)
            a.refuse(QStringLiteral("Nincs %1 azonosítójú küldemény.").arg(pickup_id));
        return answer(0, Value(), Value());
    }
    const QDateTime &at = scan_date.as_datetime();
    // The event keeps hours and minutes only: a scan at 14:37:52 is stored as 14:37.
    const Value minute(core::wall_clock(at.date(), QTime(at.time().hour(), at.time().minute())));
    const Value history = c.query(QStringLiteral("INSERT INTO package_history (pickup_id, scan_type, scan_date, user_id) "
                                                 "VALUES (?, ?, ?, ?) RETURNING id"),
                                  {Value(pickup_id), Value(email ? 30 : 32), minute, user})
                              .scalar();
    // Only the chosen branch of the conditional runs, so one queue row is inserted, with the
    // columns of its own kind.
    const Value row = email ? c.query(QStringLiteral("INSERT INTO notification_log (notification_type, pickup_id, email_subject, "
                                                     "email_address, email_body) VALUES (1, ?, ?, ?, ?) RETURNING id"),
                                      {Value(pickup_id), subject, address, body})
                                  .scalar()
                            : c.query(QStringLiteral("INSERT INTO notification_log (notification_type, pickup_id, mobile, sms_text, "
                                                     "delivery_date) VALUES (2, ?, ?, ?, ?) RETURNING id"),
                                      {Value(pickup_id), mobile, sms_text, send_at})
                                  .scalar();
    return answer(1, history, row);
}

} // namespace

void register_notice_procedures()
{
    db::register_procedure(QStringLiteral("queue_arrival_notice"), queue_arrival_notice);
}

} // namespace server
