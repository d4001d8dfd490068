#include "db/procedures.h"
#include "server/procedures/procedure_args.h"

namespace server {
namespace {

using core::Value;
using params = std::vector<db::proc_param>;

bool flag_of(const Value &v)
{
    return !v.is_null() && v.to_bool();
}

// The write-back of one delivery result in one transaction: the shipment's
// columns, the live or final return's exception row with its event (27 or 28),
// and the event "delivery result written back" (12). A shipment whose receiver
// was set meanwhile (another workstation) is left as it is; the result tells.
// A refused exception row takes the shipment's changes and the events back
// with it; its error names the statement "INSERT INTO exception", so that the
// form can say which part failed (see docs/server-procedures.md).
db::proc_result save_write_back(db::Connection &c, params &p)
{
    procedure_args a("save_write_back", p);
    const int pickup_id = a.required_integer(0, "@pickup_id");
    const int kind = a.required_integer(1, "@result_kind");  // 0 delivery, 1 live return, 2 final return
    const Value receiver = a.text(2, "@receiver", 50);
    const Value receipt = a.moment(3, "@receipt_date");
    const Value typed_note = a.text(4, "@note", 100);
    const bool replacement = flag_of(a.flag(5, "@replacement_enabled"));
    const Value replacement_receiver = a.text(6, "@replacement_receiver", 50);
    const Value replacement_date = a.moment(7, "@replacement_date");
    const Value return_number = a.text(8, "@return_tracking_number", 20);
    const Value return_packs = a.integer(9, "@return_packs");
    const Value code = a.text(10, "@exception_code", 2);
    const Value exception_courier = a.integer(11, "@exception_courier_id");
    const Value final_courier = a.integer(12, "@final_return_courier_id");
    const Value user = a.integer(13, "@user_id");
    const Value scan_date = a.moment(14, "@scan_date");
    if (kind < 0 || kind > 2)
        a.refuse(QStringLiteral("A(z) save_write_back eljárás @result_kind paramétere 0, 1 vagy 2 lehet (most %1).").arg(kind));
    const bool delivery = kind == 0;
    const QString code_text = code.is_null() ? QString() : code.as_text().trimmed();
    if (!delivery && code_text.isEmpty())
        a.refuse(QStringLiteral("A(z) save_write_back eljárás: a kivételkódot meg kell adni."));

    const db::result_set found =
        c.query(QStringLiteral("SELECT receiver, delivery_pay_at_delivery, shipment_pay_at_delivery_amount, note, "
                               "final_return_courier_id, prepared_for_delivery_courier_id FROM pickup WHERE pickup_id = ?") +
                    c.for_update(),
                {Value(pickup_id)});
    if (found.rows.empty())
        a.refuse(QStringLiteral("Nincs %1 azonosítójú küldemény.").arg(pickup_id));
    const auto &row = found.rows.front();
    if (!row[0].is_null() && !row[0].to_text().trimmed().isEmpty()) {
        db::proc_result r;
        r.return_value = Value(2);
        return r;
    }

    // A final return takes the cash on delivery off the shipment; what is left
    // of it counts as collected, on a delivery and on a live return alike.
    const bool cod = flag_of(row[1]) && kind != 2;
    QStringList sets;
    std::vector<Value> values;
    auto set = [&](const char *column, Value v) {
        sets << QString::fromLatin1(column) + QStringLiteral(" = ?");
        values.push_back(std::move(v));
    };
    if (kind == 2 && flag_of(row[1]))
        set("delivery_pay_at_delivery", Value(0));
    if (cod) {
        set("pay_at_delivery_collected", Value(1));
        set("pay_at_delivery_colletion_date", receipt);
        set("pay_at_delivery_collected_amount", row[2]);
    }
    const QString typed = typed_note.is_null() ? QString() : typed_note.as_text().trimmed();
    if (delivery && !typed.isEmpty()) {
        const QString own = row[3].is_null() ? QString() : row[3].to_text().trimmed();
        set("note", Value((own + QStringLiteral(", ") + typed).left(100)));
    }
    if (replacement) {
        set("delivery_replacement_receiver_date", replacement_date);
        set("delivery_replacement_receiver", replacement_receiver);
    }
    if (delivery) {
        set("receiver_date", receipt);
        set("receiver", receiver);
    }
    if (!return_number.is_null() && !return_number.as_text().trimmed().isEmpty()) {
        set("return_shipment_tracking_number", return_number);
        set("return_shipment_packs", return_packs);
    }
    if (kind == 2) {
        if (row[4].is_null())
            set("final_return_courier_id", row[5]);
        set("delivery_courier_id", final_courier);
    }
    if (!sets.isEmpty()) {
        values.emplace_back(pickup_id);
        c.execute(QStringLiteral("UPDATE pickup SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE pickup_id = ?"), values);
    }

    static const QString event_sql =
        QStringLiteral("INSERT INTO package_history (pickup_id, scan_type, scan_date, user_id) VALUES (?, ?, ?, ?)");
    if (!delivery) {
        static const char *const insert_exception = "INSERT INTO exception";
        try {
            c.execute(QString::fromLatin1(insert_exception) +
                          QStringLiteral(" (exception_code, exception_date, notes, pickup_id, courier_id) VALUES (?, %1, ?, ?, ?)")
                              .arg(server_now_sql(c)),
                      {Value(code_text), Value(typed), Value(pickup_id), exception_courier});
        } catch (const db::error &e) {
            throw db::error(e.what_kind(), e.message(), QString::fromLatin1(insert_exception), e.sqlstate());
        }
        c.execute(event_sql, {Value(pickup_id), Value(kind == 1 ? 27 : 28), scan_date, user});
    }
    c.execute(event_sql, {Value(pickup_id), Value(12), scan_date, user});
    db::proc_result r;
    r.return_value = Value(1);
    return r;
}

} // namespace

void register_write_back_procedures()
{
    db::register_procedure(QStringLiteral("save_write_back"), save_write_back);
}

} // namespace server
