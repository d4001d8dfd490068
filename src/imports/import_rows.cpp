/*
 * Turns loaded work-table rows into addresses and shipments on the server and marks locally which
 * ones were saved. The shipment importers build a row_plan per row for run_row, which inserts
 * address and shipment, reopens the shipment in a cursor and fills in its columns and, if asked,
 * its fee. Each such row has a savepoint inside a larger chunk, so a bad row falls out alone.
 * Local marks wait in chunk_marks_ until end_chunk has committed the server side, so importers
 * call end_chunk before they read their count. import_cimzett inserts addresses directly, without
 * chunks.
 */
#include "imports/importalas_rules.h"

#include "platform/messages.h"
#include "platform/spreadsheet.h"
#include "services/catables.h"
#include "services/globals.h"

#include <algorithm>

namespace imports {

using core::Value;
using platform::current_messages;
using icon = platform::messages::icon;

namespace {

const QString hiba = QStringLiteral("HIBA");
const QString pickup_cursor = QStringLiteral("cPickup");

// One row's unit of work on the server: a savepoint in the open chunk. The
// shipment cursor is closed before the unit ends, so that nothing of it is
// written outside the unit.
class row_unit {
public:
    explicit row_unit(services::catables &ca) : ca_(ca) { ca_.connection().begin_savepoint(); }
    // Leaving the scope without a commit closes the shipment cursor and rolls the row back, so
    // run_row can return at a failed step without cleaning up itself.
    ~row_unit()
    {
        if (open_) {
            ca_.close_pickup();
            ca_.rollback_work();
        }
    }
    row_unit(const row_unit &) = delete;
    row_unit &operator=(const row_unit &) = delete;
    bool commit()
    {
        ca_.close_pickup();
        // Cleared before the commit is tried, so that the destructor does not roll back as well
        // when commit_work fails.
        open_ = false;
        return ca_.commit_work();
    }

private:
    services::catables &ca_;
    bool open_ = true;
};

Value trimmed(const Value &v)
{
    // The result is text whatever type the field had, with the blanks cut at both ends.
    return Value(v.to_text().trimmed());
}

// A postal code written as text: its integer value, none when it is blank.
Value postal_of(const Value &v)
{
    // A value that is not text is passed on unchanged; the blank test and ToInt are for text.
    if (v.type() != Value::kind::text)
        return v;
    if (v.as_text().trimmed().isEmpty())
        return Value();
    return services::catables::ToInt(v);
}

QString upper_trimmed(const Value &v)
{
    // Codes are compared in this form, so " 24h" matches "24H".
    return v.to_text().trimmed().toUpper();
}

// Trailing blanks aside, letter case kept.
QString right_trimmed(const Value &v)
{
    QString s = v.to_text();
    // Blanks at the front stay, so "X " comes out equal to "X" but " X" does not.
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

bool is_true(const Value &v)
{
    // Any other content counts as false, including a blank field, "1" and "IGEN".
    return upper_trimmed(v) == u"TRUE";
}

// "24H", "12H", "08H" (and Holtan's "HMK"); 0 for any other code.
int service_of(const QString &code, bool holtan)
{
    // The comparison is exact, so the caller passes a code that upper_trimmed has already
    // prepared.
    if (code == u"24H")
        return 3;
    if (code == u"12H")
        return 2;
    if (code == u"08H")
        return 1;
    if (holtan && code == u"HMK")
        return 14;
    // A pickup request gets the same service as "24H"; import_holtan sets a separate flag on it to
    // keep the two apart.
    if (holtan && code == u"ARU")
        return 3;
    return 0;
}

void unknown_service(const QString &code)
{
    // Warns without stopping the row: the shipment is still saved, with no service_id set by the
    // import.
    current_messages().box(icon::warning, hiba, QStringLiteral("Ismeretlen szolgáltatáskód: ") + code);
}

// The one flag that a Holtan option code sets.
const char *option_flag(const QString &code)
{
    // Whole codes are compared, so "B" and "B+" stay apart, and a field holding two codes at once
    // matches none of them and gives nullptr.
    static const std::pair<const char *, const char *> options[] = {
        {"DOK", "delivery_document_handling"},
        {"GAR", "delivery_guaranteed"},
        {"B", "delivery_insurance"},
        {"B+", "delivery_insurance_plus"},
        {"BIZ", "delivery_confidential"},
        {"VA", "delivery_return"},
        {"TOR", "delivery_fragile"},
        {"TET", "delivery_one_by_one"},
        {"MAF", "delivery_pickup_failed"},
        {"UV", "delivery_pay_at_delivery"},
        {"UA", "delivery_fuel_surcharge"},
        {"CSOM", "delivery_improper_packaging"},
        {"CSERE", "delivery_replacement_shipment"},
        {"FV", "delivery_pay_refused"},
        {"TF", "delivery_distance_surcharge"},
        {"ERT", "delivery_notification"},
        {"SMS", "delivery_sms_notification"},
        {"EMAIL", "delivery_email_notification"},
        {"VV", "delivery_final_return"},
        {"EV", "delivery_live_return"},
        {"AF", "delivery_pickup_request"},
    };
    for (const auto &[c, flag] : options)
        if (code == QLatin1String(c))
            return flag;
    return nullptr;
}

// A number written as text, 0 when blank or not a number.
core::Decimal number_of(const Value &v)
{
    if (v.type() != Value::kind::text)
        return v.to_decimal();
    // Text such as "abc" gives 0 without a warning. A caller that must tell a blank from a zero
    // tests the text before it comes here.
    return core::Decimal::parse(v.as_text()).value_or(core::Decimal());
}

// Facade's Fuvardij keeps -1 for a call that failed outright; the server's own
// codes are other negative numbers.
bool fee_call_failed(const Value &fee)
{
    // A fee of -1 makes run_row give the row up. Null or another negative number, such as -2,
    // leaves the row saved but unpriced.
    return !fee.is_null() && fee.to_decimal() == core::Decimal::from_int(-1);
}

} // namespace

// The book picks the procedure in insert_address: 0 for a consignee, 1 for a shipper. The
// importers fill the members by position, so their order cannot change without changing the
// importers too. The semicolon layouts leave number_for_message empty, and an address failure is
// then shown without a waybill number.
struct importalas_rules::address_args {
    int book = 0;
    Value customer, name, contact, city, postal, street, phone, fax, mobile, email;
    QString number_for_message;
};

// Filled by position as well; the empty braces in the importers leave payment, courier and the
// time window at their default values.
struct importalas_rules::pickup_args {
    Value tracking, customer, contact, payment, weight, note, courier, date, from, until, packs;
};

// Describes one row to run_row. Its functions run after the inserts, so they must read
// consignee_id from the importing object at that moment and not copy it while the plan is being
// made.
struct importalas_rules::row_plan {
    QString number;  // the trimmed waybill number of the messages
    address_args address;
    pickup_args pickup;
    // The columns of the first write-back (the new address is consignee_id).
    std::function<void(core::Cursor &, int pickup_id)> complete;
    // Heads the message of an error up to and including the first write-back; second_failure takes
    // over for the steps after it.
    QString first_failure;
    // Varnik's courier and delivery date before the fee; none for the others.
    std::function<void(core::Cursor &)> second;
    QString second_failure;
};

// Calls the insert procedure of the chosen book and returns the new id, or -1. Database and value
// errors end here as one warning, so a caller just tests the result. insert_pickup overwrites
// row_id too, which is why run_row copies this result to consignee_id.
int importalas_rules::insert_address(int record_type, const Value &customer_id, const Value &name, const Value &contact,
                                     const Value &city, const Value &postal_code, const Value &street, const Value &phone,
                                     const Value &fax, const Value &mobile_phone, const Value &email, bool online,
                                     const Value &last_activity, const QString &tracking_number)
{
    static const char *const books[] = {"dbo.insert_consignee", "dbo.insert_shipper", "dbo.insert_third_party"};
    row_id = -1;
    // Guards the index into books; a type outside 0 to 2 returns -1 without a message.
    if (record_type < 0 || record_type > 2)
        return row_id;
    // The procedure takes last_activity before online, the reverse of this method's own order. The
    // thirteenth parameter, p[12], is the output that brings back the new id.
    std::vector<db::proc_param> p = {customer_id, name,  contact, city,          postal_code,   street,          phone,
                                     fax,         mobile_phone, email, last_activity, Value(online), {Value(), true}};
    QString failure;
    try {
        ca_.connection().call_procedure(QString::fromLatin1(books[record_type]), p);
        row_id = static_cast<int>(p[12].value.to_int(-1));
        // A call that raises no error but brings back no positive id counts as failed too.
        if (row_id <= 0)
            failure = QStringLiteral("A cím nem jött létre.");
    } catch (const db::error &e) {
        failure = e.message();
    } catch (const core::value_error &e) {
        failure = e.message();
    }
    if (!failure.isEmpty()) {
        row_id = -1;
        const QString number = tracking_number.trimmed();
        // With a waybill number the message names the shipment, so the user can find the row;
        // without one it shows the failure alone.
        current_messages().box(icon::warning, hiba,
                               number.isEmpty() ? failure
                                                : QStringLiteral("Hiba történt a ") + number +
                                                      QStringLiteral(" fuvarlevélszámú küldemény címének mentésekor!\n") + failure);
    }
    return row_id;
}

int importalas_rules::insert_pickup(const Value &tracking_number, const Value &customer_id, const Value &contact,
                                    const Value &payment_type, const Value &weight, const Value &note,
                                    const Value &pickup_courier_id, const Value &pickup_date, const Value &pickup_from,
                                    const Value &pickup_until, const Value &packs)
{
    // The tracking number is first in this method's parameters but fourth in the call, so the two
    // lists must not be lined up by position.
    row_id = ca_.insert_pickup(customer_id, contact, payment_type, tracking_number, weight, note, pickup_courier_id, pickup_date,
                               pickup_from, pickup_until, packs);
    // Any result that is not a positive id becomes -1, which leaves callers one failure value.
    if (row_id <= 0)
        row_id = -1;
    return row_id;
}

// Saves the edits of the open shipment cursor. When the save fails it drops them and shows the
// caller's text with the adapter's error; undoing the row on the server is left to the row_unit in
// run_row. With no cursor open it returns false without a message.
bool importalas_rules::write_back(const QString &failure) const
{
    adapters::table_adapter *a = ca_.popickup();
    if (!a || !a->has_cursor())
        return false;
    if (a->save(true, true))
        return true;
    // Fetched before the revert, which works on the same adapter and could replace the text.
    const QString message = a->last_error();
    a->revert(true);
    current_messages().box(icon::warning, hiba, failure + u'\n' + message);
    return false;
}

void importalas_rules::when_committed(std::function<void()> mark)
{
    // The marks run in end_chunk after the server's commit. Set at once, a mark could claim a row
    // that a later rollback of the chunk had taken off the server.
    chunk_marks_.push_back(std::move(mark));
}

void importalas_rules::end_chunk()
{
    if (!chunk_open_)
        return;
    // The chunk state is reset before the commit is tried, so that after a failed commit the next
    // row still opens a new chunk. chunks_done_ therefore counts failed chunks too.
    chunk_open_ = false;
    chunk_run_ = 0;
    ++chunks_done_;
    std::vector<std::function<void()>> marks = std::move(chunk_marks_);
    chunk_marks_.clear();
    // A failed commit drops the marks with it: the rows stay unmarked in the work table, are not
    // counted as imported and are taken again by a later run.
    if (!ca_.commit_work())
        return;
    // The marks of one chunk are written to the local database as one transaction, not row by row.
    db::in_transaction(local_, [&] {
        for (auto &m : marks)
            m();
    });
}

// Gives up the open chunk on the server together with its waiting marks, so that no work-table row
// claims to be saved. Chunks that were committed before stay as they are.
void importalas_rules::rollback_chunk()
{
    chunk_marks_.clear();
    chunk_run_ = 0;
    if (chunk_open_) {
        chunk_open_ = false;
        ca_.rollback_work();
    }
}

// Takes one row from its plan to the server. A return before the commit reports the row as not
// saved, and the destructor of unit undoes its address and shipment while the earlier rows of the
// chunk remain.
importalas_rules::row_outcome importalas_rules::run_row(const row_plan &p)
{
    row_outcome out;
    // The chunk limit doubles with the chunks done: 1 row at 0, 2 rows at 1, 8 rows at 3, until
    // chunk_lines caps it. The inner min holds the shift at 16, that is 65536, so it cannot
    // overflow an int.
    if (chunk_open_ && chunk_run_ >= std::min(chunk_lines, 1 << std::min(chunks_done_, 16)))
        end_chunk();
    if (!chunk_open_) {
        ca_.begin_work();
        chunk_open_ = true;
    }
    // Raised before the outcome is known, so failed rows use up the chunk's limit too.
    ++chunk_run_;
    // Has to follow begin_work, because its savepoint lies inside the chunk's transaction.
    row_unit unit(ca_);
    const address_args &a = p.address;
    consignee_id = insert_address(a.book, a.customer, a.name, a.contact, a.city, a.postal, a.street, a.phone, a.fax, a.mobile,
                                  a.email, false, Value(services::globals().now()), a.number_for_message);
    if (consignee_id <= 0)
        return out;
    const pickup_args &k = p.pickup;
    const int pickup_id =
        insert_pickup(k.tracking, k.customer, k.contact, k.payment, k.weight, k.note, k.courier, k.date, k.from, k.until, k.packs);
    if (pickup_id <= 0)
        return out;

    bool priced = false;
    // Switched to the second text as the work moves on, so that the catch blocks name the step
    // that was under way.
    QString failure = p.first_failure;
    try {
        // Closes a shipment cursor that may still be open, so that the one found below holds the
        // row just inserted.
        ca_.close_pickup();
        ca_.open_pickup(db::filter("where pickup_id = ?", {Value(pickup_id)}));
        core::Cursor *c = ca_.session().find(pickup_cursor);
        // Exactly one row must come back: the plan's functions write to the current row and need
        // it to be this shipment.
        if (!c || c->count() != 1)
            throw db::error(db::error::kind::not_found, QStringLiteral("A létrehozott küldemény nem olvasható vissza."));
        c->go_top();
        p.complete(*c, pickup_id);
        // The first columns are stored before the fee is asked for, since Fuvardij is handed the
        // id alone and not the cursor with its edits.
        if (!write_back(p.first_failure))
            return out;
        // Skipped when the plan has no second function and no fee is wanted; the row is then
        // complete after one write-back.
        if (p.second || tarifalassal) {
            failure = p.second_failure;
            if (p.second)
                p.second(*c);
            if (tarifalassal) {
                const Value fee = ca_.Fuvardij(Value(pickup_id));
                // The failed call has been told and took the unit with it.
                if (fee_call_failed(fee))
                    return out;
                // A fee of 0 is accepted as a price. Null or a negative code leaves the cost
                // column alone and priced false, but the row is still saved.
                if (!fee.is_null() && !fee.to_decimal().is_negative()) {
                    c->set(QStringLiteral("transportation_cost"), fee);
                    priced = true;
                }
            }
            if (!write_back(p.second_failure))
                return out;
        }
    } catch (const db::error &e) {
        // The unsaved edits are dropped here, before the destructor of unit closes the cursor, so
        // that closing finds nothing left to write.
        if (core::Cursor *c = ca_.session().find(pickup_cursor))
            c->revert_all();
        current_messages().box(icon::warning, hiba, failure + u'\n' + e.message());
        return out;
    } catch (const core::value_error &e) {
        // A value the plan refuses, such as Tarvo's unreadable amount, arrives here and costs just
        // this row, not the chunk.
        if (core::Cursor *c = ca_.session().find(pickup_cursor))
            c->revert_all();
        current_messages().box(icon::warning, hiba, failure + u'\n' + e.message());
        return out;
    }
    // This ends the row's own unit. The row becomes final on the server when end_chunk commits the
    // chunk around it.
    out.saved = unit.commit();
    out.priced = out.saved && priced;
    return out;
}

// The marker of a saved row, and its star when the fee was asked for and failed.
void importalas_rules::import_semicolon_row(work_table &t, int recno, const row_plan &p, const QString &marker, int &count)
{
    const row_outcome o = run_row(p);
    if (!o.saved)
        return;
    const Value saved(tarifalassal && !o.priced ? marker_saved_unpriced : marker_saved);
    // The table and the count are held by reference and used as late as end_chunk, so both must
    // outlive the chunk. The marker's name and its value are copied.
    when_committed([&t, recno, marker, saved, &count] {
        ++count;
        t.set(recno, marker, saved);
    });
}

namespace {

QString waybill_message(const QString &number, const char *what)
{
    // The second part brings its own leading space, which separates it from the number.
    return QStringLiteral("Hiba történt a ") + number + QString::fromUtf8(what);
}

// The fields of a work table's loaded rows, by name.
struct row_fields {
    const core::Cursor &c;
    Value operator()(int recno, const char *name) const
    {
        // The column is found by name at each call, so the importers do not depend on the column
        // order of the work table.
        return c.value(recno, c.schema().index_of(QString::fromLatin1(name)));
    }
};

// Rows that an earlier run saved before it was cut short are not imported again.
bool already_saved(const core::Cursor &c, int recno, int marker)
{
    // A starred row counts as saved, so a later run does not import it a second time just to get
    // its fee.
    const QString m = c.value(recno, marker).to_text();
    return m == marker_saved || m == marker_saved_unpriced;
}

} // namespace

// Imports Varnik's rows for the customer held in customerid_. Courier and delivery date wait for
// the plan's second function, so this layout has two write-backs per row even when no fee is
// wanted.
void importalas_rules::import_varnik(bool)
{
    work_table &t = table_of(layout::varnik);
    core::Cursor &c = t.load();
    const core::Schema &s = c.schema();
    const row_fields f{c};
    const int marker = s.index_of(QStringLiteral("divizio"));
    const std::vector<int> rows = c.visible_rows();
    int count = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        show_progress(i + 1, rows.size());
        if (already_saved(c, r, marker))
            continue;
        row_plan p;
        p.number = f(r, "kiszallitas_azonosito").to_text().trimmed();
        const Value postal = postal_of(f(r, "iranyitoszam"));
        // The layout fills no fax, mobile number or email: they go in as empty text. The empty
        // braces at the end leave number_for_message blank.
        p.address = {0, Value(customerid_), trimmed(f(r, "vevonev0")), trimmed(f(r, "vevonev1")), trimmed(f(r, "varos")), postal,
                     trimmed(f(r, "cim")), trimmed(f(r, "telefonszam")), Value(QString()), Value(QString()), Value(QString()), {}};
        p.pickup = {Value(p.number), Value(customerid_), trimmed(f(r, "vevonev1")), {}, f(r, "suly"), trimmed(f(r, "megjegyzes")),
                    {}, Value(services::globals().today()), {}, {}, f(r, "csomagszam")};
        const QString code = upper_trimmed(f(r, "kiszallitas_tipusa"));
        const Value cod_flag = f(r, "utanvet_flag"), cod = f(r, "utanvet_osszeg"), doc = f(r, "okmanykezeles_flag"),
                    document = f(r, "egyeb_okmanyszam");
        p.complete = [this, code, cod_flag, cod, doc, document](core::Cursor &k, int) {
            k.set(QStringLiteral("consignee_id"), Value(consignee_id));
            if (const int service = service_of(code, false))
                k.set(QStringLiteral("service_id"), Value(service));
            else
                unknown_service(code);
            // The flag decides, not the amount: 1 sets both columns even for a zero amount, and
            // with any other flag the amount is ignored.
            if (cod_flag.to_int() == 1) {
                k.set(QStringLiteral("delivery_pay_at_delivery"), Value(true));
                k.set(QStringLiteral("shipment_pay_at_delivery_amount"), cod);
            }
            if (doc.to_int() == 1)
                k.set(QStringLiteral("delivery_document_handling"), Value(true));
            k.set(QStringLiteral("registration_number"), document);
            k.set(QStringLiteral("shipment_type_id"), Value(2));
        };
        p.first_failure = waybill_message(p.number, " fuvarlevélszám mellékadatainak mentésekor!");
        p.second = [this, postal](core::Cursor &k) {
            ca_.FutarKorzetBeallitasKiszallitashoz(postal);
            // The delivery day is the date KovetkezoMunkanap gives without a start date, stored
            // with the time 0:00.
            k.set(QStringLiteral("delivery_date"), Value(core::wall_clock(ca_.KovetkezoMunkanap(), QTime(0, 0))));
        };
        p.second_failure = waybill_message(p.number, " fuvarlevélszám kiszállítási futár és fuvardíj mentésekor!");
        import_semicolon_row(t, r, p, QStringLiteral("divizio"), count);
    }
    // Commits the last chunk, which may be only partly filled, and runs its marks. The marks raise
    // count, so it is complete only after this call.
    end_chunk();
    imported_ = count;
    finish_semicolon(t, QStringLiteral("divizio"));
}

// Imports Rumpa's rows without a customer chosen beforehand: the code in "valami3" finds the
// customer by its import_code. customerid_ and customer_name_ are overwritten on the way and keep
// the last customer found.
void importalas_rules::import_rumpa(bool)
{
    work_table &t = table_of(layout::rumpa);
    core::Cursor &c = t.load();
    const core::Schema &s = c.schema();
    const row_fields f{c};
    const int marker = s.index_of(QStringLiteral("valami1"));
    // Equal client codes follow each other, so that each customer is looked up once.
    std::vector<int> rows = c.visible_rows();
    // The sort is stable, so rows with the same code keep their loaded order among themselves.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](int a, int b) { return f(a, "valami3").to_text().trimmed() < f(b, "valami3").to_text().trimmed(); });
    QString found_code;
    int count = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        show_progress(i + 1, rows.size());
        if (already_saved(c, r, marker))
            continue;
        const QString code = f(r, "valami3").to_text().trimmed();
        // A row without a client code stays in the work table unmarked, and so does a row whose
        // code belongs to no customer.
        if (code.isEmpty())
            continue;
        // found_code changes together with customerid_, and only when a customer is found, so it
        // names the customer now held. For the known codes A, A, B the query runs at the first and
        // the third row.
        if (code != found_code) {
            ca_.close_customer();
            ca_.open_customer(db::filter("where import_code = ?", {Value(code)}));
            core::Cursor *customer = ca_.session().find(QStringLiteral("cCustomer"));
            // The answer is kept in a flag because the cursor is closed before it is used.
            const bool found = customer && customer->count() > 0;
            if (found) {
                customer->go_top();
                found_code = code;
                customerid_ = static_cast<int>(customer->get(QStringLiteral("customer_id")).to_int());
                customer_name_ = customer->get(QStringLiteral("name")).to_text().trimmed();
            }
            ca_.close_customer();
            if (!found)
                continue;
        }
        row_plan p;
        p.number = f(r, "fuvarleveleszam").to_text().trimmed();
        const Value postal = postal_of(f(r, "iranyitoszam"));
        p.address = {0, Value(customerid_), trimmed(f(r, "cimzett")), Value(QString()), trimmed(f(r, "varos")), postal,
                     trimmed(f(r, "utca")), trimmed(f(r, "telefonszam")), Value(QString()), Value(QString()), Value(QString()), {}};
        // Grams become kilograms with one decimal, so 2500 gives 2.5. A blank or unreadable weight
        // gives 0.
        const core::Decimal kg = number_of(f(r, "gramm")).divided(core::Decimal::from_int(1000), 1);
        p.pickup = {Value(p.number), Value(customerid_), {}, {}, Value(kg), f(r, "valami0"),
                    {}, Value(services::globals().today()), {}, {}, Value(1)};
        // The field that selected the customer is stored as the charge code too, here as the work
        // table holds it, without trimming.
        const Value cod = services::catables::ToInt(f(r, "utanvet")), invoice = f(r, "szamlaszam"), charge = f(r, "valami3");
        p.complete = [this, postal, cod, invoice, charge](core::Cursor &k, int) {
            k.set(QStringLiteral("consignee_id"), Value(consignee_id));
            // The service is fixed for this layout; it is the id that service_of gives for "12H".
            k.set(QStringLiteral("service_id"), Value(2));
            // No flag is read here: the amount itself decides, and zero leaves both columns alone.
            if (cod.to_int() != 0) {
                k.set(QStringLiteral("delivery_pay_at_delivery"), Value(true));
                k.set(QStringLiteral("shipment_pay_at_delivery_amount"), cod);
            }
            k.set(QStringLiteral("registration_number"), invoice);
            k.set(QStringLiteral("charge_code"), charge);
            k.set(QStringLiteral("shipment_type_id"), Value(2));
            // Courier and date are set in the first step, unlike Varnik's, so the plan needs no
            // second function, and without a fee one write-back is enough.
            ca_.FutarKorzetBeallitasKiszallitashoz(postal);
            k.set(QStringLiteral("delivery_date"), Value(core::wall_clock(ca_.KovetkezoMunkanap(), QTime(0, 0))));
        };
        p.first_failure = waybill_message(p.number, " fuvarlevélszám mellékadatainak mentésekor!");
        p.second_failure = waybill_message(p.number, " fuvarlevélszám fuvardíjának mentésekor!");
        import_semicolon_row(t, r, p, QStringLiteral("valami1"), count);
    }
    end_chunk();
    imported_ = count;
    finish_semicolon(t, QStringLiteral("valami1"));
}

// Finds or makes the consignee record that stands for the customer itself. It is recognised by the
// customer's id written as its code, so customer 57 has a record with code "57". A true result
// means that own_consignee_id is set.
bool importalas_rules::make_own_consignee()
{
    const QString code = QString::number(customerid_);
    try {
        // The search comes first so that repeated runs share one record; if there are several, the
        // lowest id is taken.
        const db::result_set found = ca_.connection().query(
            QStringLiteral("SELECT consignee_id FROM consignee WHERE customer_id = ? AND code = ? ORDER BY consignee_id"),
            {Value(customerid_), Value(code)});
        if (!found.rows.empty()) {
            own_consignee_id = static_cast<int>(found.scalar().to_int());
            return true;
        }
        const db::result_set customer = ca_.connection().query(
            QStringLiteral("SELECT name, contact, city, postal_code, street, phone, fax, mobile_phone, email "
                           "FROM customer WHERE customer_id = ?"),
            {Value(customerid_)});
        if (customer.rows.empty()) {
            current_messages().box(icon::warning, hiba,
                                   QStringLiteral("A(z) %1 azonosítójú ügyfél nem található, az árufelvételi (ARU) sorok nem "
                                                  "importálhatók.")
                                       .arg(customerid_));
            return false;
        }
        const auto &v = customer.rows.front();
        // The record is made in a transaction of its own before the first row opens a chunk, so a
        // later rollback of rows cannot take it away.
        ca_.begin_work();
        // The values are passed in the column order of the SELECT above, so the two have to change
        // together.
        const int id = insert_address(0, Value(customerid_), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], false,
                                      Value(services::globals().now()));
        // insert_address has no parameter for the code, so a second statement writes it. A record
        // without the code would be missed by the next search, hence both steps are kept or both
        // are rolled back.
        if (id <= 0 || !ca_.execute_sql_command(QStringLiteral("UPDATE consignee SET code = ? WHERE consignee_id = ?"),
                                                {Value(code), Value(id)})) {
            ca_.rollback_work();
            return false;
        }
        if (!ca_.commit_work())
            return false;
        // Set after the commit, so the member does not point to a record that was rolled back.
        own_consignee_id = id;
        return true;
    } catch (const db::error &e) {
        current_messages().box(icon::warning, hiba, e.message());
        return false;
    }
}

// Imports Holtan's deliveries and its pickup requests, the rows with code "ARU", in one pass. For
// a request the roles turn round: the address in the file goes into the shipper book and the
// customer's own record becomes the consignee.
void importalas_rules::import_holtan(bool)
{
    work_table &t = table_of(layout::holtan);
    core::Cursor &c = t.load();
    const core::Schema &s = c.schema();
    const row_fields f{c};
    const int marker = s.index_of(QStringLiteral("ok"));
    const std::vector<int> rows = c.visible_rows();

    // Cleared first, so that an id left by an earlier run, perhaps for another customer, is not
    // used.
    own_consignee_id = 0;
    // Rows that are already saved do not count, so the own record is not made when no pickup
    // request is left to import.
    const bool has_pickup_requests = std::any_of(rows.begin(), rows.end(), [&](int r) {
        return upper_trimmed(f(r, "sztip")) == u"ARU" && !already_saved(c, r, marker);
    });
    // Without the customer's own record a pickup request has nowhere to go: those rows stay.
    const bool own_record = has_pickup_requests && make_own_consignee();

    int count = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        show_progress(i + 1, rows.size());
        if (already_saved(c, r, marker))
            continue;
        const QString service_code = upper_trimmed(f(r, "sztip"));
        const bool pickup_request = service_code == u"ARU";
        // Skipped without a mark, so the row remains in the work table after the run.
        if (pickup_request && !own_record)
            continue;
        row_plan p;
        p.number = f(r, "fuvszam").to_text().trimmed();
        const Value postal = postal_of(f(r, "irsz"));
        p.address = {pickup_request ? 1 : 0, Value(customerid_), trimmed(f(r, "ceg")), trimmed(f(r, "neve")), trimmed(f(r, "varos")),
                     postal, trimmed(f(r, "cim")), trimmed(f(r, "tel")), Value(QString()), Value(QString()), Value(QString()), {}};
        // Ten characters hold a year-month-day date with its separators; a time written after it
        // is cut off before parsing.
        const QString day_text = f(r, "datum").to_text().trimmed().left(10);
        const std::optional<QDate> day = day_text.isEmpty() ? std::nullopt : core::parse_date(day_text);
        const QString weight_text = f(r, "suly").to_text().trimmed();
        // A blank weight stays empty, while text that is not a number becomes 0.
        const Value weight = weight_text.isEmpty() ? Value() : Value(number_of(Value(weight_text)));
        const QString note = f(r, "megj").to_text().trimmed();
        // The note given here is provisional: the plan's complete function writes a longer one
        // over it.
        p.pickup = {Value(p.number), Value(customerid_), trimmed(f(r, "ceg")), {}, weight, Value(note), {},
                    day ? Value(*day) : Value(), {}, {}, services::catables::ToInt(f(r, "csomagdb"))};
        const QString option = upper_trimmed(f(r, "spec"));
        const QString option_text = f(r, "spec").to_text().trimmed();
        const QString customer_code = f(r, "vevokod").to_text().trimmed();
        const bool cod = is_true(f(r, "utanvetjel")), doc = is_true(f(r, "okmkez")), pallet = is_true(f(r, "raklap")),
                   back = is_true(f(r, "vissz"));
        const Value cod_amount = services::catables::ToInt(f(r, "utanvet")), invoice = f(r, "szlaszam");
        const QString value_text = f(r, "aruertek").to_text().trimmed();
        const Value goods_value = value_text.isEmpty() ? Value() : Value(number_of(Value(value_text)));
        // The row's values are copied into the function, while consignee_id and own_consignee_id
        // are reached through this and read when it runs, after the address has been inserted.
        p.complete = [=, this](core::Cursor &k, int) {
            if (pickup_request) {
                // In this branch consignee_id holds a shipper's id, because the address was
                // inserted with book 1.
                k.set(QStringLiteral("shipper_id"), Value(consignee_id));
                k.set(QStringLiteral("consignee_id"), Value(own_consignee_id));
                ca_.FutarKorzetBeallitas(postal);
            } else {
                k.set(QStringLiteral("consignee_id"), Value(consignee_id));
                ca_.FutarKorzetBeallitasKiszallitashoz(postal);
            }
            if (const int service = service_of(service_code, true)) {
                k.set(QStringLiteral("service_id"), Value(service));
                if (pickup_request)
                    k.set(QStringLiteral("delivery_pickup_request"), Value(true));
            } else {
                unknown_service(service_code);
            }
            if (!option.isEmpty()) {
                // A known option sets a single flag. An unknown one is reported, and the row is
                // still saved without it.
                if (const char *flag = option_flag(option))
                    k.set(QString::fromLatin1(flag), Value(true));
                else
                    current_messages().box(icon::warning, hiba, QStringLiteral("Ismeretlen addicionális szolgáltatáskód: ") + option);
            }
            if (cod) {
                k.set(QStringLiteral("delivery_pay_at_delivery"), Value(true));
                k.set(QStringLiteral("shipment_pay_at_delivery_amount"), cod_amount);
            }
            if (doc)
                k.set(QStringLiteral("delivery_document_handling"), Value(true));
            k.set(QStringLiteral("registration_number"), invoice);
            // A pallet gets type 3; other rows get 2, as in the other semicolon layouts.
            k.set(QStringLiteral("shipment_type_id"), Value(pallet ? 3 : 2));
            // Option "SMS", client code "A12" and note "gyorsan" give "SMS, Vevőkód: A12,
            // gyorsan". With a blank option the text starts at "Vevőkód".
            QString full_note = option_text;
            if (!full_note.isEmpty())
                full_note += QStringLiteral(", ");
            full_note += QStringLiteral("Vevőkód: ") + customer_code + QStringLiteral(", ") + note;
            // A free text: what the column cannot hold is cut, as the file's own note is.
            k.set(QStringLiteral("note"), Value(core::left_characters(full_note, 100)));
            k.set(QStringLiteral("shipment_value"), goods_value);
            if (back)
                k.set(QStringLiteral("delivery_return"), Value(true));
            // The day counts from the file's own date; when that is blank or unreadable, a null
            // QDate is passed in its place.
            k.set(QStringLiteral("delivery_date"),
                  Value(core::wall_clock(ca_.KovetkezoMunkanap(day.value_or(QDate())), QTime(0, 0))));
        };
        p.first_failure = waybill_message(p.number, " fuvarlevélszám mellékadatainak mentésekor!");
        p.second_failure = waybill_message(p.number, " fuvarlevélszám fuvardíj mentésekor!");
        import_semicolon_row(t, r, p, QStringLiteral("ok"), count);
    }
    end_chunk();
    imported_ = count;
    finish_semicolon(t, QStringLiteral("ok"));
}

// Ends the run of a semicolon layout by its marker column: rows with either marker are removed,
// and the starred ones are also listed for export if fees were asked for.
void importalas_rules::finish_semicolon(work_table &t, const QString &marker)
{
    const core::Cursor &c = *t.cursor();
    const int m = c.column_index(marker);
    auto saved = [&](int r) {
        const QString v = c.value(r, m).to_text();
        return v == marker_saved || v == marker_saved_unpriced;
    };
    end_of_import(
        t, [&](int r) { return tarifalassal && c.value(r, m).to_text() == marker_saved_unpriced; }, saved, false,
        QStringLiteral("Nem sikerült az összes importált rekordot tarifálni!\n"
                       "A nem tarifálható rekordokról Excel-be exportálhat most egy listát."),
        QStringLiteral("Importált rekordok száma: "));
}

// Closes a run for all importers. The two tests sort the rows: listed picks those for the export
// list and done those to remove, and a row can be both. Rows that are not done stay on show for
// another try.
void importalas_rules::end_of_import(work_table &t, const std::function<bool(int recno)> &listed,
                                     const std::function<bool(int recno)> &done, bool fit, const QString &warning,
                                     const QString &count_caption)
{
    const core::Cursor &c = *t.cursor();
    // The list holds copies, because a row that was saved without a fee has been removed from the
    // work table by the time the list is offered.
    core::Cursor list(QStringLiteral("tmpTarifalasiProblema"), c.schema());
    std::vector<int> saved;
    for (int r : c.visible_rows()) {
        // The first test may be empty, as import_cimzett passes it, and calling an empty
        // std::function would throw.
        if (listed && listed(r)) {
            std::vector<Value> row;
            for (int i = 0; i < c.schema().size(); ++i)
                row.push_back(c.value(r, i));
            list.append(row);
        }
        if (done(r))
            saved.push_back(r);
    }
    t.remove(saved);
    // Counted after the removal, so a retry is offered only when rows are left.
    retry_enabled_ = t.cursor()->count() > 0;
    shown_ = &t;
    fit_columns_ = fit;
    changed();
    if (list.count() > 0)
        offer_fee_failures(list, warning);
    current_messages().box(icon::information, QString(),
                           QStringLiteral("Az importálási műveletnek vége.\n") + count_caption + QString::number(imported_));
    show_status(QString());
}

void importalas_rules::offer_fee_failures(core::Cursor &list, const QString &warning)
{
    current_messages().box(icon::warning, QString(), warning);
    // With no chooser set the path stays empty, which ends the offer just as an empty choice does.
    const QString path = choose_export_file ? choose_export_file() : QString();
    if (path.isEmpty())
        return;
    const platform::spreadsheet_write_result w = platform::write_xlsx(path, list, {}, list.alias());
    if (!w.ok()) {
        current_messages().box(icon::warning, QString(), QStringLiteral("Az exportálás nem sikerült!"));
        return;
    }
    if (open_file)
        open_file(path);
}

// Imports plain addresses for the customer in customerid_. There is no shipment to tie an address
// to, so it is inserted without run_row, and its mark can be set straight after the insert. A
// failed row keeps its "ok" unset and stays in the table.
void importalas_rules::import_cimzett(bool)
{
    // Cimzett.XLS and Cimzett.DBF name the same work table, so this one call serves both.
    work_table &t = table_of(layout::cimzett_xls);
    core::Cursor &c = t.load();
    const row_fields f{c};
    const std::vector<int> rows = c.visible_rows();
    int count = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        if (!f(r, "ok").to_bool()) {
            const int id = insert_address(0, Value(customerid_), trimmed(f(r, "name")), trimmed(f(r, "contact")),
                                          trimmed(f(r, "city")), postal_of(f(r, "postal_code")), trimmed(f(r, "street")),
                                          trimmed(f(r, "phone")), trimmed(f(r, "fax")), trimmed(f(r, "mobile_phone")),
                                          trimmed(f(r, "email")), false, Value(services::globals().now()));
            if (id > 0) {
                t.set(r, QStringLiteral("ok"), Value(true));
                ++count;
            }
        }
        show_progress(i + 1, rows.size());
    }
    imported_ = count;
    // The empty first test means that no fee list is made, and the true sets fit_columns_.
    end_of_import(t, {}, [&](int r) { return f(r, "ok").to_bool(); }, true, QString(), QStringLiteral("Importált rekordok száma: "));
}

// Imports the waybills of three layouts that share one work table; chosen tells which of their
// differences apply. The customer comes from each row's "ugyfelkod", not from customerid_.
void importalas_rules::import_fuvarlevel(bool)
{
    const layout which = chosen;
    work_table &t = table_of(layout::fuvarlevelek_xls);
    core::Cursor &c = t.load();
    const row_fields f{c};
    const std::vector<int> rows = c.visible_rows();
    QString prefix;
    if (which == layout::zenobi) {
        // The prefix is needed for Zenobi's tracking numbers. Both returns here come before the
        // first row, so nothing has been written when they are taken.
        const auto loaded = load_partner_settings();
        if (!loaded)
            return;
        prefix = loaded->zenobi_prefix;
        if (prefix.isEmpty()) {
            current_messages().box(icon::warning, QString(),
                                   QStringLiteral("Nincs beállítva a Zenobi fuvarlevélszámainak előtagja!\n"
                                                  "A Beállítások képernyő Egyéb beállítások lapján adható meg."));
            return;
        }
    }
    // The provisional numbers of one run: the prefix, the moment and the row's place in the run.
    const QString moment = services::globals().now().toString(QStringLiteral("yyyyMMddHHmmss"));
    int count = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        show_progress(i + 1, rows.size());
        // A row that an earlier run saved before it was cut short is not made again.
        if (f(r, "ok").to_bool())
            continue;
        row_plan p;
        p.number = f(r, "fuvarlevelszam").to_text().trimmed();
        const Value customer = f(r, "ugyfelkod");
        const bool own = which == layout::fuvarlevelek_xls, tarvo = which == layout::tarvo, zenobi = which == layout::zenobi;
        const Value empty{QString()};
        auto safe = [](const Value &v) { return services::cutils::SafeString(Value(v.to_text().trimmed())); };
        // Zenobi's contact is left empty because its "kapcsolattarto" holds the sender's name. The
        // mobile number comes from "sms" or "mobil" depending on the layout. The last member puts
        // the waybill number into the message of a failed address.
        p.address = {0,
                     customer,
                     trimmed(f(r, "ceg")),
                     zenobi ? empty : trimmed(f(r, "kapcsolattarto")),
                     trimmed(f(r, "helyseg")),
                     f(r, "irsz"),
                     trimmed(f(r, "utca")),
                     tarvo ? trimmed(f(r, "telefon")) : empty,
                     empty,
                     own ? safe(f(r, "sms")) : tarvo ? trimmed(f(r, "mobil")) : empty,
                     own ? safe(f(r, "email")) : empty,
                     p.number};
        const QString note = f(r, "megjegyzes").to_text().trimmed();
        // The row's place is written in base 36 with four digits: the 36th row gives "0010" and
        // the 1000th "00RS". The number is needed only until complete replaces it with one built
        // from the pickup id, which is not known before the insert.
        const QString tracking = zenobi ? prefix + moment + QString::number(i + 1, 36).toUpper().rightJustified(4, u'0') : p.number;
        p.pickup = {Value(tracking), customer, {}, {}, f(r, "suly"), Value(note), {}, f(r, "feladas"), {}, {}, f(r, "db")};
        const Value service = f(r, "szolgaltatas"), type = f(r, "csomagtipus"), delivery = f(r, "kezbesites"),
                    contact = f(r, "kapcsolattarto"), postal = f(r, "irsz");
        // A filled email or sms field turns into a notification flag whatever it holds, while the
        // packaging mark must be a capital X.
        const bool email = !f(r, "email").to_text().trimmed().isEmpty(), sms = !f(r, "sms").to_text().trimmed().isEmpty(),
                   packaging = right_trimmed(f(r, "csomagolas")) == u"X";
        const QString cod_text = f(r, "utanvet").to_text().trimmed();
        const Value cod2 = f(r, "utanvet2"), back = f(r, "visszaru");
        const QString number = p.number;
        p.complete = [=, this](core::Cursor &k, int pickup_id) {
            k.set(QStringLiteral("consignee_id"), Value(consignee_id));
            ca_.FutarKorzetBeallitas(postal);
            k.set(QStringLiteral("service_id"), service);
            k.set(QStringLiteral("shipment_type_id"), type);
            k.set(QStringLiteral("delivery_date"), delivery);
            k.set(QStringLiteral("consignee_contact"), contact);
            if (email)
                k.set(QStringLiteral("delivery_email_notification"), Value(true));
            if (sms)
                k.set(QStringLiteral("delivery_sms_notification"), Value(true));
            if (packaging)
                k.set(QStringLiteral("delivery_improper_packaging"), Value(true));
            if (tarvo && !cod_text.isEmpty()) {
                // An amount that is not a number throws, and run_row turns that into a warning and
                // undoes the row, so no shipment is saved without its amount. Zero is treated like
                // a blank field.
                const std::optional<core::Decimal> amount = core::Decimal::parse(cod_text);
                if (!amount)
                    throw core::value_error(QStringLiteral("Az utánvét összege nem szám: \"%1\".").arg(cod_text));
                if (!amount->is_zero()) {
                    k.set(QStringLiteral("shipment_pay_at_delivery_amount"), Value(*amount));
                    k.set(QStringLiteral("delivery_pay_at_delivery"), Value(true));
                }
            }
            if (zenobi) {
                // The final number takes the place of the provisional one: prefix "Z" and pickup
                // id 4711 give "Z4711". The number from the file is kept in registration_number
                // instead.
                k.set(QStringLiteral("tracking_number"), Value(prefix + QString::number(pickup_id)));
                k.set(QStringLiteral("registration_number"), Value(number));
                k.set(QStringLiteral("note"), Value(note + u' ' + contact.to_text()));
                k.set(QStringLiteral("delivery_document_handling"), Value(true));
                if (!cod2.is_null() && !cod2.to_decimal().is_zero()) {
                    k.set(QStringLiteral("shipment_pay_at_delivery_amount"), cod2);
                    k.set(QStringLiteral("delivery_pay_at_delivery"), Value(true));
                }
                if (upper_trimmed(back) == u"IGEN")
                    k.set(QStringLiteral("delivery_return"), Value(true));
            }
        };
        p.first_failure = waybill_message(number, " fuvarlevélszám mentésekor!");
        p.second_failure = waybill_message(number, " fuvarlevélszám fuvardíj mentésekor!");
        const row_outcome o = run_row(p);
        if (!o.saved)
            continue;
        // The fee result is copied, since o ends with this pass of the loop; the table and the
        // count are references that last until end_chunk.
        when_committed([this, &t, r, &count, priced = o.priced] {
            ++count;
            t.set(r, QStringLiteral("ok"), Value(true));
            // Left untouched when no fee was asked for, so the column does not report a failure
            // that did not happen.
            if (tarifalassal)
                t.set(r, QStringLiteral("tarifalva"), Value(priced));
        });
    }
    // Has to come before count is read and the rows are sorted out, because the last chunk's "ok"
    // marks are set here.
    end_chunk();
    imported_ = count;
    end_of_import(
        t, [&](int r) { return tarifalassal && !f(r, "tarifalva").to_bool(); }, [&](int r) { return f(r, "ok").to_bool(); },
        false,
        QStringLiteral("Nem sikerült az összes importált fuvarlevelet tarifálni!\n"
                       "A nem tarifálható fuvarlevelekről Excel-be exportálhat most egy listát."),
        QStringLiteral("Importált fuvarlevelek száma: "));
}

} // namespace imports
