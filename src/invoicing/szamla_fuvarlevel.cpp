/*
 * Finds or creates the consignee record that receives a buyer's invoices, and makes the shipment
 * that carries a paper invoice. The caller gets the key from szamlazasi_cimzett first and passes
 * it on in consignee_id, where -1 makes fuvarlevelletrehozasa refuse. Both jobs do their writing
 * inside a unit_of_work, whose destructor turns an early return or an exception into a rollback.
 * Messages about a failed write are shown after that scope has ended, and the courier scan follows
 * only a successful commit.
 */
#include "invoicing/szamla_fuvarlevel.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

namespace invoicing {

using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

namespace {

const QString hiba = QStringLiteral("HIBA");
constexpr int default_house_customer = 354098;

// Rolls back on every way out that did not commit.
class unit_of_work {
public:
    explicit unit_of_work(services::catables &ca) : ca_(ca) { ca_.begin_work(); }
    ~unit_of_work()
    {
        if (open_)
            ca_.rollback_work();
    }
    // The flag is cleared before the attempt, so a commit that returns false is not followed by
    // rollback_work from the destructor. The caller only has to treat false as not saved.
    bool commit()
    {
        open_ = false;
        return ca_.commit_work();
    }

private:
    services::catables &ca_;
    bool open_ = true;
};

// min() returns one row even without a match, so scalar() then yields NULL, meaning not found. If
// several records share the code, the lowest key is taken each time.
Value find_consignee(db::Connection &conn, int customer_id)
{
    return conn
        .query(QStringLiteral("SELECT min(consignee_id) FROM consignee WHERE customer_id = ? AND code = ?"),
               {Value(customer_id), Value(szamlazasi_cimzett_kod(customer_id))})
        .scalar();
}

// The code column holds 10 characters: a longer code is refused, never cut.
constexpr int code_width = 10;

int prepare(services::catables &ca, int customer_id, QString &error)
{
    // "PKR" leaves room for seven digits: 1234567 gives 10 characters and passes, 12345678 gives
    // 11 and is refused. Nothing has been started yet, so there is nothing to roll back.
    if (szamlazasi_cimzett_kod(customer_id).size() > code_width) {
        error = QStringLiteral("A címzett kódja legfeljebb %1 karakter lehet: %2").arg(code_width).arg(szamlazasi_cimzett_kod(customer_id));
        return -1;
    }
    db::Connection &conn = ca.connection();
    // Must be opened before the locking SELECT, because a row lock lasts only as long as its
    // transaction. Each early return below releases the lock through the rollback.
    unit_of_work work(ca);
    // The buyer's row is held until the commit: a second workstation waits and then finds the record.
    const db::result_set buyer = conn.query(
        QStringLiteral("SELECT invoicewaybill_name, invoicewaybill_contact, invoicewaybill_postal_code, invoicewaybill_city, "
                       "invoicewaybill_street, invoicewaybill_phone, invoicewaybill_fax, invoicewaybill_mobile_phone, "
                       "invoicewaybill_email FROM customer WHERE customer_id = ?") +
            conn.for_update(),
        {Value(customer_id)});
    if (buyer.rows.empty())
        return -1;
    Value key = find_consignee(conn, customer_id);
    // insert_address gets no code, so the code follows in a second statement of the same unit. The
    // name, address and phone values passed here are only fillers: the UPDATE further down
    // overwrites them for new and existing records alike.
    if (key.is_null()) {
        const QString empty;
        const int made = ca.insert_address(Value(0), Value(customer_id), Value(empty), Value(empty), Value(empty), Value(8200),
                                           Value(empty), Value(empty), Value(empty), Value(empty), Value(empty), Value(false),
                                           Value(services::globals().now()));
        if (made < 0)
            return -1;
        conn.execute(QStringLiteral("UPDATE consignee SET code = ? WHERE consignee_id = ?"),
                     {Value(szamlazasi_cimzett_kod(customer_id)), Value(made)});
        // Searched again by code instead of using the returned key, which confirms that the record
        // can be found the way the next call will look for it.
        key = find_consignee(conn, customer_id);
        if (key.is_null())
            return -1;
    }
    // The nine selected columns are bound by position to the nine SET marks, and the key becomes
    // the tenth value, for the WHERE. Reordering one list alone would put, say, the fax number
    // into phone.
    std::vector<Value> values = buyer.rows.front();
    values.push_back(key);
    conn.execute(QStringLiteral("UPDATE consignee SET name = ?, contact = ?, postal_code = ?, city = ?, street = ?, phone = ?, "
                                "fax = ?, mobile_phone = ?, email = ? WHERE consignee_id = ?"),
                 values);
    if (!work.commit())
        return -1;
    return static_cast<int>(key.to_int(-1));
}

} // namespace

QString szamlazasi_cimzett_kod(int customer_id)
{
    return QStringLiteral("PKR") + QString::number(customer_id);
}

int szamlazasi_cimzett(services::catables &ca, int customer_id)
{
    int key = -1;
    QString error;
    try {
        key = prepare(ca, customer_id, error);
    } catch (const db::error &e) {
        error = e.message();
    } catch (const core::value_error &e) {
        error = e.message();
    }
    // prepare has returned by now, so its transaction is over and the buyer's row is not kept
    // locked while the box below waits for the user.
    ca.close_consignee();
    ca.close_customer();
    if (key < 0)
        current_messages().box(icon::warning, hiba,
                               QStringLiteral("Nem sikerült a címzett rekordot létrehozni!") +
                                   (error.isEmpty() ? QString() : u'\r' + error));
    return key;
}

bool fuvarlevelletrehozasa(services::catables &ca, const szamla_fuvarlevel &w)
{
    // A negative result ends the call without a box here, a positive one is shown as the title of
    // the refusal, and 0 lets the work go on.
    const int existing = ca.waybill_exists(Value(w.number));
    if (existing < 0)
        return false;
    if (existing > 0) {
        current_messages().box(icon::warning, QString::number(existing), QStringLiteral("A fuvarlevélszám már rögzítve lett!"));
        return false;
    }
    if (w.consignee_id == -1) {
        current_messages().box(icon::warning, hiba,
                               QStringLiteral("Nem lehet a fuvarlevelet létrehozni, mert a címzett nem hozható létre!"));
        return false;
    }

    services::program_globals &g = services::globals();
    db::Connection &conn = ca.connection();
    current_messages().passing(QStringLiteral("Fuvarlevél létrehozása..."));
    QString save_error;
    bool saved = false;
    // Copied out of the cursor inside the block, because the hand-over at the end needs them after
    // the pickup table has been closed.
    Value courier, depot;
    {
        unit_of_work work(ca);
        try {
            // min() over no matching settings row is NULL, so COALESCE then supplies 354098, the
            // default house customer.
            const Value house = conn.query(QStringLiteral("SELECT COALESCE(min(house_customer_id), ?) FROM global_settings "
                                                          "WHERE COALESCE(zub, 0) = ?"),
                                           {Value(default_house_customer), Value(w.zub ? 1 : 0)})
                                    .scalar();
            const int id = ca.insert_pickup(house, {}, {}, Value(w.number), {}, {}, {}, {}, {}, {}, Value(1));
            if (id < 0) {
                current_messages().passing(QString());
                return false;
            }
            // Reopened by the new key so that the cursor holds just the inserted row, which is
            // then completed and saved within the same unit.
            ca.close_pickup();
            ca.open_pickup(db::filter("where pickup_id = ?", {Value(id)}));
            core::Cursor *p = ca.session().find(QStringLiteral("cPickup"));
            if (!p || p->count() == 0) {
                ca.close_pickup();
                current_messages().passing(QString());
                return false;
            }
            p->go_top();
            // Has to run before delivery_courier_id and depot_group are read below, since the
            // postal code decides both.
            ca.FutarKorzetBeallitasKiszallitashoz(Value(w.postal_code));
            // The shipper is the only payer flag set to true. The waybill number also goes into
            // invoice_header_id as an integer, so the list of unbilled shipments, which asks for
            // NULL there, leaves this one out.
            auto set = [&](const char *column, const Value &v) { p->set(QString::fromLatin1(column), v); };
            set("service_id", Value(15));
            set("shipment_type_id", Value(1));
            set("online", Value(false));
            set("invoice_header_id", Value(w.number.toLongLong()));
            set("consignee_id", Value(w.consignee_id));
            set("expense_incuring_shipper", Value(true));
            set("expense_incuring_consignee", Value(false));
            set("expense_incuring_third_party", Value(false));
            set("expense_incuring_partner", Value(false));
            set("inserted_by", Value(g.alk_kod));
            set("note", Value(QStringLiteral("számla")));
            set("zub", Value(w.zub));
            courier = p->get(QStringLiteral("delivery_courier_id"));
            depot = p->get(QStringLiteral("depot_group"));
            adapters::table_adapter *a = ca.holder(QStringLiteral("pickup"));
            saved = a && a->save(true, true);
            if (!saved && a)
                save_error = a->last_error();
        } catch (const db::error &e) {
            save_error = e.message();
        } catch (const core::value_error &e) {
            save_error = e.message();
        }
        // A refused commit turns saved back to false with save_error still empty, so the box then
        // appears without a detail line.
        if (saved)
            saved = work.commit();
    }
    // Pending edits are dropped before the table is closed, so that closing has nothing left to
    // write from a shipment that was rolled back.
    if (!saved)
        if (adapters::table_adapter *a = ca.holder(QStringLiteral("pickup")))
            a->revert(true);
    ca.close_pickup();
    current_messages().passing(QString());
    if (!saved) {
        current_messages().box(icon::warning, hiba,
                               QStringLiteral("Nem sikerült a fuvarlevél adatait menteni!") +
                                   (save_error.isEmpty() ? QString() : u'\r' + save_error));
        return false;
    }
    // The hand-over shows its own box when it fails; the shipment is made either way.
    ca.delivery_package_scan(Value(w.number), courier, Value(core::wall_clock(w.datum, QTime(0, 0))), Value(g.alk_kod),
                             Value(1), depot, Value(1));
    return true;
}

} // namespace invoicing
