// The shipment register's corrections and its final delete.
#include "customers/ugyfel_v.h"
#include "db/error.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "waybills/nyilvantartas_sql_rules.h"

namespace waybills {

using core::Value;

namespace {

// Must match the alias under which open_pickup leaves its cursor, because open_row looks the
// cursor up in the session by this name and table_update receives the same name.
const QString pickup_alias = QStringLiteral("cPickup");
const QString hiba = QStringLiteral("HIBA");
const QString not_modifiable = QStringLiteral("A rekord nem módosítható. A hibaüzenet: ");
// Said when a later step of a correction failed and the unit was rolled back.
const QString nothing_changed = QStringLiteral("A javítás nem történt meg, a küldemény adatai változatlanok maradtak.");

const QString phone_call_sender = QStringLiteral("UPDATE phone_call SET customer_id = ? WHERE tracking_number = ?");
// Limited to the events of scan_type 1 made by one courier, so scans of the same shipment by other
// couriers stay. The second parameter is therefore the courier the row held before the correction.
const QString pickup_courier_events =
    QStringLiteral("DELETE FROM package_history WHERE pickup_id = ? AND scan_type = 1 AND courier_id = ?");
// phone_call rows are found by tracking number, not by pickup_id, so the caller needs the opened
// cPickup row to supply the value.
const QString phone_call_courier = QStringLiteral(
    "UPDATE phone_call SET pickup_counted = NULL, courier_id = NULL, courier_assigned_by = NULL, courier_assigned_date = NULL "
    "WHERE tracking_number = ?");
const QString package_handover = QStringLiteral(
    "UPDATE package SET prepared_for_delivery = NULL, prepared_for_delivery_courier_id = NULL, depot_move_depot_group = NULL, "
    "depot_move_date = NULL WHERE pickup_id = ?");
// Finds its events through the exception rows, so it has to run before final_return_exceptions.
// Once those rows are gone the subselect returns nothing and the events would stay in
// package_history.
const QString final_return_events = QStringLiteral(
    "DELETE FROM package_history WHERE pickup_id = ? AND exception_id IN (SELECT e.exception_id FROM exception e "
    "JOIN exception_code ec ON ec.exception_code = e.exception_code WHERE ec.VV = 1)");
const QString final_return_exceptions = QStringLiteral(
    "DELETE FROM exception WHERE pickup_id = ? AND exception_code IN (SELECT exception_code FROM exception_code WHERE VV = 1)");
const QString final_return_flag = QStringLiteral("UPDATE pickup SET delivery_final_return = 0 WHERE pickup_id = ?");
const QString delete_pickup_row = QStringLiteral("DELETE FROM pickup WHERE pickup_id = ?");

bool ask(const QString &question)
{
    return platform::current_messages().ask(QString(), question);
}

// One correction as one unit of work; rolled back unless committed.
class unit_of_work {
public:
    // Begins the work at construction, so whatever must happen outside the transaction belongs
    // before the declaration. The object keeps only a reference, and the catables must outlive it.
    explicit unit_of_work(services::catables &ca) : ca_(ca) { ca_.begin_work(); }
    // Covers every early return and exception between begin and commit. After an explicit rollback
    // or a commit open_ is already false and nothing more happens.
    ~unit_of_work() { rollback(); }
    // Not copyable: two objects with open_ set would both try to end the same transaction.
    unit_of_work(const unit_of_work &) = delete;
    unit_of_work &operator=(const unit_of_work &) = delete;
    bool commit()
    {
        // Cleared before the call, so the destructor does not follow a commit with a rollback.
        open_ = false;
        return ca_.commit_work();
    }
    void rollback()
    {
        if (open_) {
            open_ = false;
            ca_.rollback_work();
        }
    }

private:
    services::catables &ca_;
    bool open_ = true;
};

} // namespace

// Loads one shipment into the cPickup cursor and places it on its first row. A null result means
// the user has been warned and the list reloaded, so the caller only has to leave. The pointer is
// usable until close_pickup runs, which discard_row also does.
core::Cursor *nyilvantartas_sql_rules::open_row(int pickup_id)
{
    ca_.close_pickup();
    ca_.open_pickup(db::filter("where pickup_id = ?", {Value(pickup_id)}));
    core::Cursor *row = ca_.session().find(pickup_alias);
    if (!row || row->count() == 0) {
        ca_.close_pickup();
        platform::current_messages().warning(hiba, QStringLiteral("A küldemény már nem található a szerveren, a lista frissül."));
        reload(pickup_id);
        return nullptr;
    }
    row->go_top();
    return row;
}

// The row's changes written back, forced over other changes (found by the key).
bool nyilvantartas_sql_rules::commit_row(QString &error)
{
    adapters::table_adapter *a = ca_.popickup();
    if (!a || !a->has_cursor()) {
        error = QStringLiteral("A cPickup tábla nincs nyitva!");
        return false;
    }
    if (a->save(true, true))
        return true;
    error = a->last_error();
    return false;
}

// After a rollback: the row's edits given back, so that closing writes nothing.
void nyilvantartas_sql_rules::discard_row()
{
    // The revert comes before the close, since edits still pending in the cursor could otherwise
    // be written by closing it. correct_row also calls this after a commit, where it serves to
    // close the cursor.
    if (adapters::table_adapter *a = ca_.popickup(); a && a->has_cursor())
        a->revert(true);
    ca_.close_pickup();
}

bool nyilvantartas_sql_rules::record_event(int pickup_id, int code)
{
    // A negative result from add_package_scan is the failure; 0 counts as success. The codes used
    // here run from 14 to 19, one for each kind of correction. Inside a unit of work a false
    // result makes the caller roll back, so a correction that records an event is not kept without
    // it.
    return ca_.add_package_scan(Value(pickup_id), Value(code), Value(services::globals().now()), {}, {}, {}, {}, {}) >= 0;
}

// The row corrections' sequence in one unit of work: the row opened and
// changed, its commit, then the steps that go with it (each says its own
// failure); on any failure everything is rolled back and the list stays.
// True when the correction was committed.
bool nyilvantartas_sql_rules::correct_row(int pickup_id, const row_change &change, const row_step &then, bool through_table_update)
{
    // Opened before the unit of work begins: when the row is gone, open_row's warning and reload
    // run with no transaction open.
    core::Cursor *row = open_row(pickup_id);
    if (!row)
        return false;
    auto &m = platform::current_messages();
    unit_of_work unit(ca_);
    change(*row);
    QString error;
    // Both ways write the same cursor but report differently: commit_row hands its text back in
    // error, while table_update shows its own and leaves error empty.
    const bool written = through_table_update ? ca_.table_update(pickup_alias) : commit_row(error);
    if (!written) {
        // The rollback precedes the warning, so the transaction is not held open while the message
        // is on screen.
        unit.rollback();
        discard_row();
        // table_update has shown the server's text itself.
        m.warning(hiba, through_table_update ? QStringLiteral("A visszaírás nem módosítható.") : not_modifiable + u'\n' + error);
        return false;
    }
    // The default text for a failed step. A step that knows more replaces it through its second
    // argument, as atadas_torlese does. An empty step is allowed and counts as success.
    QString failure = nothing_changed;
    if (then && !then(*row, failure)) {
        unit.rollback();
        discard_row();
        m.warning(hiba, failure);
        return false;
    }
    const bool committed = unit.commit();
    // Only now may the cursor be closed, because the step above still reads from the row, for
    // example its tracking_number.
    discard_row();
    return committed;
}

// ---------------------------------------------------------------- "Feladó csere"

void nyilvantartas_sql_rules::felado_csere()
{
    const int id = current_pickup_id();
    if (services::globals().alk_jog <= 1 || !id || view_ == view::deleted)
        return;
    // The choose_customer callback, when set, takes the place of the customer window. A result of
    // 0 or less means nothing was chosen, and then the question is not asked either.
    const int chosen = choose_customer ? choose_customer() : customers::ugyfel_v(ca_);
    if (chosen <= 0 || !ask(QStringLiteral("Tényleg ki kívánja cserélni a feladót a kiválasztottra?")))
        return;
    // Worked out before the correction, while the list still stands on the present row; the reload
    // after it is given this id instead of the corrected one.
    const int next = following_pickup_id();
    const bool done = correct_row(
        id, [&](core::Cursor &row) { row.set(QStringLiteral("customer_id"), Value(chosen)); },
        [&](core::Cursor &row, QString &) {
            return record_event(id, 17) &&
                   ca_.execute_sql_command(phone_call_sender, {Value(chosen), row.get(QStringLiteral("tracking_number"))});
        });
    if (done)
        reload(next);
}

// ---------------------------------------------------------------- "Visszaírás törlése"

void nyilvantartas_sql_rules::visszairas_torlese()
{
    const int id = current_pickup_id();
    if (services::globals().alk_jog <= 1 || !id || view_ == view::deleted)
        return;
    if (!ask(QStringLiteral("Tényleg törölni akarja a visszaírást?")))
        return;
    // The final true sends this correction through table_update, unlike the others, which use
    // commit_row.
    const bool done = correct_row(
        id,
        [](core::Cursor &row) {
            row.set(QStringLiteral("receiver"), Value());
            row.set(QStringLiteral("receiver_date"), Value());
        },
        [&](core::Cursor &, QString &) { return record_event(id, 18); }, true);
    if (done)
        reload(id);
}

// ---------------------------------------------------------------- the "X" buttons

void nyilvantartas_sql_rules::felvevo_futar_torlese()
{
    const int id = current_pickup_id();
    if (!id || view_ == view::deleted || !ask(QStringLiteral("Tényleg törölni akarja a kiválasztott felvevő futárt?")))
        return;
    // Carries the old courier from the change to the later step. By the time that step runs the
    // row has been saved with a null courier, so it could no longer be read there.
    Value courier;
    const bool done = correct_row(
        id,
        [&](core::Cursor &row) {
            courier = row.get(QStringLiteral("pickup_courier_id"));
            row.set(QStringLiteral("pickup_courier_id"), Value());
        },
        [&](core::Cursor &row, QString &) {
            // Null and 0 both mean that no courier was set. The event delete is then skipped, but
            // phone_call is still cleared and event 14 recorded. With courier 12, the scan_type 1
            // events of courier 12 for this shipment go first.
            const bool had_courier = !courier.is_null() && courier.to_int(0) != 0;
            return (!had_courier || ca_.execute_sql_command(pickup_courier_events, {Value(id), courier})) &&
                   ca_.execute_sql_command(phone_call_courier, {row.get(QStringLiteral("tracking_number"))}) && record_event(id, 14);
        });
    if (done)
        reload(id);
}

void nyilvantartas_sql_rules::kiszallito_futar_torlese()
{
    const int id = current_pickup_id();
    if (!id || view_ == view::deleted || !ask(QStringLiteral("Tényleg törölni akarja a kiválasztott kiszállító futárt?")))
        return;
    // The second question is asked only when alk_jog is above 2. At 2, handover is false without
    // asking: only delivery_courier_id is cleared and event 15 is not recorded. Answering no to
    // this question does not cancel the correction, it only leaves the hand-over in place.
    const bool handover = services::globals().alk_jog > 2 &&
                          ask(QStringLiteral("Töröljem a futárhoz rendelést is (futárra scan-t)?"));
    const bool done = correct_row(
        id,
        [&](core::Cursor &row) {
            row.set(QStringLiteral("delivery_courier_id"), Value());
            if (handover) {
                row.set(QStringLiteral("prepared_for_delivery_courier_id"), Value());
                row.set(QStringLiteral("prepared_for_delivery"), Value());
            }
        },
        // Removing the delivery courier alone is no event; the packages keep their hand-over.
        [&](core::Cursor &, QString &) { return !handover || record_event(id, 15); });
    if (done)
        reload(id);
}

void nyilvantartas_sql_rules::atadas_torlese()
{
    const int id = current_pickup_id();
    if (!id || view_ == view::deleted ||
        !ask(QStringLiteral("Töröljem a futárhoz rendelést (ezzel a kiszállítási listáról is eltűnik)?")))
        return;
    const bool done = correct_row(
        id,
        [](core::Cursor &row) {
            row.set(QStringLiteral("prepared_for_delivery_courier_id"), Value());
            row.set(QStringLiteral("prepared_for_delivery"), Value());
        },
        [&](core::Cursor &, QString &failure) {
            // Returns without touching failure, so the user sees the default nothing_changed text.
            if (!record_event(id, 16))
                return false;
            try {
                // Called on the connection itself, which throws, so that the server's text can be
                // put into the message. The exception is caught here and turned into false, and
                // correct_row then rolls back in its usual way.
                ca_.connection().execute(package_handover, {Value(id)});
                return true;
            } catch (const db::error &e) {
                failure = QStringLiteral("A csomagok adatainak frissítésekor hiba történt. A hibaüzenet: ") + u'\n' + e.message() + u'\n' +
                          nothing_changed;
                return false;
            }
        });
    if (done)
        reload(id);
}

// ---------------------------------------------------------------- "VV törlése"

void nyilvantartas_sql_rules::vv_torlese()
{
    const int id = current_pickup_id();
    if (services::globals().alk_jog < 3 || !id || view_ == view::deleted)
        return;
    if (!ask(QStringLiteral("Tényleg törölni akarja a VV-t?")))
        return;
    auto &m = platform::current_messages();
    unit_of_work unit(ca_);
    // The && chain fixes the order and stops at the first failure: events, then exceptions, then
    // the flag on pickup, then event 19. No cPickup cursor is opened, so correct_row is not used
    // here.
    const bool done = ca_.execute_sql_command(final_return_events, {Value(id)}) &&
                      ca_.execute_sql_command(final_return_exceptions, {Value(id)}) &&
                      ca_.execute_sql_command(final_return_flag, {Value(id)}) && record_event(id, 19);
    if (!done) {
        unit.rollback();
        m.warning(hiba, nothing_changed);
        return;
    }
    // The list is not reloaded: the row shows the final return until "Frissítés".
    if (unit.commit())
        m.info(QString(), QStringLiteral("A VV törlése befejeződött."));
}

// ---------------------------------------------------------------- "Végleg törlés"

bool nyilvantartas_sql_rules::vegleg_torles()
{
    const int id = current_pickup_id();
    if (!id || view_ == view::deleted)
        return false;
    if (!ask(QStringLiteral("Tényleg végleg törölni kívánja a rekordot?")))
        return false;
    if (!ask(QStringLiteral("Biztos? Ezt nem lehet visszavonni!")))
        return true;
    auto &m = platform::current_messages();
    // Must be asked for while the row is still in the list; after the delete there is no position
    // left to count from.
    const int next = following_pickup_id();
    // The copy and the delete in one unit: a refused delete leaves no copy behind.
    unit_of_work unit(ca_);
    try {
        std::vector<db::proc_param> p{db::proc_param(Value(id)), db::proc_param(Value(services::globals().alk_kod))};
        // Runs before the delete because the copy needs the row to exist. This call reports
        // failure by throwing, the delete below by returning false, hence the two separate error
        // branches.
        ca_.connection().call_procedure(QStringLiteral("dbo.save_pickup_record"), p);
    } catch (const db::error &e) {
        unit.rollback();
        m.warning(QStringLiteral("save_pickup_record HIBA"), QStringLiteral("Hiba történt!\n") + e.message());
        return true;
    }
    if (!ca_.execute_sql_command(delete_pickup_row, {Value(id)}) || !unit.commit()) {
        unit.rollback();
        m.warning(hiba, QStringLiteral("A rekord nem törölhető!"));
        return true;
    }
    reload(next);
    return true;
}

// ---------------------------------------------------------------- "Kivételek"

bool nyilvantartas_sql_rules::kivetelek_enabled() const
{
    return view_ != view::deleted && current_pickup_id() != 0;
}

void nyilvantartas_sql_rules::kivetelek()
{
    const int id = current_pickup_id();
    if (!kivetelek_enabled() || !open_exceptions)
        return;
    open_exceptions(id);
    // Reloads whatever happened in the window, since open_exceptions gives no result that would
    // tell whether something changed.
    reload(id);
}

} // namespace waybills
