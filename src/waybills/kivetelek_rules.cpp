/*
 * Holds the state and the rules behind the exceptions dialog, without any widget. After open has
 * loaded the cursors, changes are made on the current row of the shared exception cursor, written
 * through its table adapter, and taken back when the server refuses them. What the user sees is a
 * separate list cursor that load_list rebuilds from the shared one, setting the list or the empty
 * page as it goes. Public fields such as code, courier and edit_notes carry the page contents
 * between the form and these methods. close undoes just what open did, so the caller's own cursors
 * survive.
 */
#include "waybills/kivetelek_rules.h"

#include "adapters/table_adapter.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"

#include <algorithm>

namespace waybills {

using core::Value;

// The cursor under this alias is a derived copy that load_list closes and creates again. Ask
// list() for it each time rather than keeping a pointer across a reload.
const QString kivetelek_rules::list_alias = QStringLiteral("ckivetelek_lista");

namespace {

const QString exception_alias = QStringLiteral("cException");
const QString code_alias = QStringLiteral("cException_code");
const QString courier_alias = QStringLiteral("cCourier");
const QString pickup_alias = QStringLiteral("cPickup");

// Null becomes an empty string and outer blanks are dropped, so codes and names can be compared
// and shown without regard to padding.
QString trimmed(const Value &v)
{
    return v.is_null() ? QString() : v.to_text().trimmed();
}

// Callers look an index up once before their loop, instead of searching by name for each row.
int column(const core::Cursor &c, const char *name)
{
    return c.schema().index_of(QString::fromLatin1(name));
}

// A refused write: the server's text, so that nothing fails unseen.
void write_refused(const QString &what, const QString &message)
{
    platform::current_messages().warning(QStringLiteral("HIBA"), what + QStringLiteral(" A hibaüzenet: \n") + message);
}

} // namespace

kivetelek_rules::kivetelek_rules(services::catables &ca) : ca_(ca) {}

kivetelek_rules::~kivetelek_rules() = default;

// Looked up by alias on each call, as the session owns the cursor; the callers test the result
// before using it.
core::Cursor *kivetelek_rules::exceptions() const
{
    return ca_.session().find(exception_alias);
}

core::Cursor *kivetelek_rules::exception_codes() const
{
    return ca_.session().find(code_alias);
}

core::Cursor *kivetelek_rules::list() const
{
    return ca_.session().find(list_alias);
}

// Refuses an argument that is neither integer nor decimal before anything is opened. Otherwise it
// opens the cursors that are not open yet and notes which ones those were, for close.
bool kivetelek_rules::open(const Value &arg)
{
    if (arg.type() != Value::kind::integer && arg.type() != Value::kind::decimal)
        return false;
    pickup_id_ = static_cast<int>(arg.to_int(0));
    const services::program_globals &g = services::globals();
    core::Cursor *selected = ca_.session().selected();
    // Remembered before the loading starts, so that close can give the caller back the cursor that
    // was selected. The alias is kept, not the pointer.
    caller_selected_ = selected ? selected->alias() : QString();
    // Deleting needs level 2 or higher. The form disables its button by this value, and remove
    // checks it again.
    delete_enabled_ = g.alk_jog >= 2;
    // Only this shipment's exceptions are read: years of them are not needed for one.
    if (!ca_.exception_opened()) {
        ca_.open_exception(db::filter("where pickup_id = ?", {Value(pickup_id_)}));
        // A cursor that the caller had open is used as it stands, unfiltered by us, and must stay
        // open afterwards. It may hold other shipments, which is why load_list compares pickup_id
        // too.
        opened_exception_ = true;
    }
    if (!ca_.exception_code_opened()) {
        ca_.open_exception_code();
        opened_code_ = true;
    }
    // The caller's rule when the caller has not loaded the couriers.
    if (!ca_.courier_opened()) {
        // Levels 0 and 1 with a depot see that depot's active couriers; a higher level, or a
        // missing or blank depot, sees all active ones. Both sides of the comparison are trimmed,
        // so a depot held as "A  " still matches a group "A".
        if (g.alk_jog <= 1 && g.alk_depo && !g.alk_depo->trimmed().isEmpty())
            ca_.open_courier(db::filter("where active = 1 and rtrim(depot_group) = ?", {Value(g.alk_depo->trimmed())}));
        else
            ca_.open_courier(db::filter("where active = 1"));
        opened_courier_ = true;
    }
    load_list();
    return true;
}

// Closes the list and then just those cursors that open opened itself. The flags are cleared
// afterwards, so a repeated call does not close cursors that someone else has opened since.
void kivetelek_rules::close()
{
    ca_.close_table(list_alias);
    if (opened_exception_)
        ca_.close_exception();
    if (opened_code_)
        ca_.close_exception_code();
    if (opened_courier_)
        ca_.close_courier();
    opened_exception_ = opened_code_ = opened_courier_ = false;
    if (!caller_selected_.isEmpty())
        ca_.session().select(caller_selected_);
}

// Rebuilds the list cursor from the exception cursor and sets page_ to list or empty. Call it
// after each change, since the list holds copies that do not follow the exception cursor.
void kivetelek_rules::load_list()
{
    ca_.close_table(list_alias);
    core::Cursor *e = exceptions();
    core::Cursor *couriers_c = ca_.session().find(courier_alias);
    std::vector<std::vector<Value>> rows;
    if (e) {
        const int id = column(*e, "exception_id"), pickup = column(*e, "pickup_id"), date = column(*e, "exception_date"),
                  code_col = column(*e, "exception_code"), notes_col = column(*e, "notes"), courier_col = column(*e, "courier_id");
        for (int r : e->visible_rows()) {
            if (e->value(r, pickup).to_int(0) != pickup_id_)
                continue;
            // A courier that the caller did not load shows an empty cell.
            Value name;
            const Value &courier_id = e->value(r, courier_col);
            // Without a courier, or with one outside the loaded couriers, the name stays null
            // while the id is still kept in the row. The first match ends the search.
            if (couriers_c && !courier_id.is_null()) {
                const int cid = column(*couriers_c, "courier_id"), cname = column(*couriers_c, "name");
                for (int cr : couriers_c->visible_rows())
                    if (couriers_c->value(cr, cid) == courier_id) {
                        name = couriers_c->value(cr, cname);
                        break;
                    }
            }
            rows.push_back({e->value(r, id), e->value(r, date), e->value(r, code_col), e->value(r, notes_col), courier_id, name});
        }
    }
    // Orders by date and, for equal dates, by id; a[1] and a[0] follow the order of the push_back
    // above. Exceptions 7 and 5 at 10:00 and 9 at 09:00 come out as 9, 5, 7.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        const auto c = a[1].compare(b[1]);
        return c < 0 || (c == 0 && a[0].compare(b[0]) < 0);
    });
    // Must be taken before the rows are moved into the cursor, because a moved-from vector no
    // longer tells whether there were any.
    const bool any = !rows.empty();
    // The columns must stand in the same order as the values pushed into rows, since load gets
    // them without names.
    core::Cursor &l = ca_.session().create(
        list_alias, core::Schema({{QStringLiteral("exception_id"), core::type::I},
                                  {QStringLiteral("exception_date"), core::type::T},
                                  {QStringLiteral("exception_code"), core::type::V(2)},
                                  {QStringLiteral("notes"), core::type::V(50)},
                                  {QStringLiteral("courier_id"), core::type::I},
                                  {QStringLiteral("courier_name"), core::type::V(50)}}));
    l.load(std::move(rows));
    l.go_top();
    page_ = any ? page::list : page::empty;
}

std::vector<kivetelek_rules::choice> kivetelek_rules::codes() const
{
    std::vector<choice> out;
    if (core::Cursor *c = exception_codes()) {
        const int code_col = column(*c, "exception_code"), desc = column(*c, "description");
        // Each choice carries the stored value, the trimmed code and the trimmed description.
        // save_code compares against the trimmed code, so padding in the column does not hide a
        // duplicate.
        for (int r : c->visible_rows())
            out.push_back({c->value(r, code_col), trimmed(c->value(r, code_col)), trimmed(c->value(r, desc))});
        std::sort(out.begin(), out.end(), [](const choice &a, const choice &b) { return a.text < b.text; });
    }
    return out;
}

std::vector<kivetelek_rules::choice> kivetelek_rules::couriers() const
{
    std::vector<choice> out;
    if (core::Cursor *c = ca_.session().find(courier_alias)) {
        const int id = column(*c, "courier_id"), name = column(*c, "name");
        for (int r : c->visible_rows())
            out.push_back({c->value(r, id), trimmed(c->value(r, name)), {}});
        // Sorted by name for the box; the stable sort leaves couriers of the same name in the
        // cursor's order.
        std::stable_sort(out.begin(), out.end(), [](const choice &a, const choice &b) { return a.text < b.text; });
    }
    return out;
}

// ---------------------------------------------------------------- page 3

void kivetelek_rules::new_exception()
{
    // -1 means that no courier is chosen. save_exception refuses it, so each new exception needs a
    // choice of its own.
    courier = -1;
    page_ = page::new_exception;
}

// Checks the code, then the courier, and returns the box to go to when one is missing; nothing has
// been touched by then. focus::none means that the attempt is over and page_ has been set anew.
kivetelek_rules::focus kivetelek_rules::save_exception()
{
    auto &m = platform::current_messages();
    if (code.trimmed().isEmpty()) {
        m.warning(QStringLiteral("Oppsz"), QStringLiteral("A kivételt előbb ki kell választani!"));
        return focus::code_list;
    }
    if (courier < 0) {
        m.warning(QStringLiteral("Oppsz"), QStringLiteral("A futárt előbb ki kell választani!"));
        return focus::courier_list;
    }
    m.passing(QStringLiteral("Mentés..."));
    core::Cursor *e = exceptions();
    adapters::table_adapter *a = ca_.poexception();
    if (e && a) {
        try {
            // The new row becomes the current one, and the set calls and the save below work on
            // it.
            e->append_blank();
            e->set(QStringLiteral("exception_code"), Value(code.trimmed()));
            // The moment of saving counts, not the moment the page was opened.
            e->set(QStringLiteral("exception_date"), Value(services::globals().now()));
            // Empty notes are stored as null, not as an empty string; apply_edits does the same.
            e->set(QStringLiteral("notes"), notes.isEmpty() ? Value() : Value(notes));
            e->set(QStringLiteral("courier_id"), Value(courier));
            e->set(QStringLiteral("pickup_id"), Value(pickup_id_));
            if (a->save(false, false)) {
                // The key the server gave comes with the reload.
                a->refresh();
                ca_.reindex_exception();
            } else {
                // The error text is fetched before the revert, so that the revert cannot change
                // what is reported.
                const QString message = a->last_error();
                a->revert(true);
                write_refused(QStringLiteral("A kivétel nem menthető."), message);
            }
        } catch (const core::value_error &err) {
            // A value that its column does not take ends up here, with the appended row half
            // filled. The revert removes it, so that load_list does not show it and a later save
            // does not send it.
            a->revert(true);
            write_refused(QStringLiteral("A kivétel nem menthető."), err.message());
        }
    }
    courier = -1;
    notes.clear();
    code.clear();
    // Besides refreshing the list this moves page_ away from the new exception page.
    load_list();
    return focus::none;
}

// Adds a code to the code table while the new exception page stays open. True means that the code
// is stored and already chosen in the field code; false comes without a message only when the
// cursor or its adapter is not there.
bool kivetelek_rules::save_code(const QString &new_code, const QString &description)
{
    auto &m = platform::current_messages();
    const QString c = new_code.trimmed();
    const QString d = description.trimmed();
    if (c.isEmpty()) {
        m.warning(QStringLiteral("HIBA"), QStringLiteral("Az új kivétel kódot nem lehet elmenteni, mert üres maga a kód!"));
        return false;
    }
    if (d.isEmpty()) {
        m.warning(QStringLiteral("HIBA"), QStringLiteral("Az új kivétel kódot nem lehet elmenteni, mert üres a leírása!"));
        return false;
    }
    const auto existing = codes();
    // Compares the trimmed codes exactly, with upper and lower case kept apart: with "AB" loaded,
    // "AB " is refused and "ab" goes on to the server.
    if (std::any_of(existing.begin(), existing.end(), [&](const choice &x) { return x.text == c; })) {
        m.warning(QStringLiteral("HIBA"), QStringLiteral("Az új kivétel kódot nem lehet elmenteni, mert már létezik!"));
        return false;
    }
    core::Cursor *codes_c = exception_codes();
    adapters::table_adapter *a = ca_.poexception_code();
    if (!codes_c || !a)
        return false;
    // Just the filling of the row is guarded here; a refusal by the server comes back as false
    // from save below. Both ways take the appended row back before reporting.
    try {
        codes_c->append_blank();
        codes_c->set(QStringLiteral("exception_code"), Value(c));
        codes_c->set(QStringLiteral("description"), Value(d));
    } catch (const core::value_error &err) {
        a->revert(true);
        write_refused(QStringLiteral("Az új kivétel kód nem menthető."), err.message());
        return false;
    }
    if (!a->save(false, false)) {
        const QString message = a->last_error();
        a->revert(true);
        write_refused(QStringLiteral("Az új kivétel kód nem menthető."), message);
        return false;
    }
    a->refresh();
    // fill_codes selects the entry equal to this field, so the user can go on with the new code at
    // once.
    code = c;
    return true;
}

// ---------------------------------------------------------------- page 4

QString kivetelek_rules::time_shown(const Value &v)
{
    if (v.type() != Value::kind::datetime)
        return v.type() == Value::kind::date ? v.as_date().toString(QStringLiteral("yyyy.MM.dd")) : QString();
    // Shown to the minute, in a form that parse_time accepts, so a time left untouched on the page
    // can be read back. 14:07:31 appears as 14:07.
    return v.as_datetime().toString(QStringLiteral("yyyy.MM.dd hh:mm"));
}

QDateTime kivetelek_rules::parse_time(const QString &text)
{
    const QString t = text.trimmed();
    // The whole text must fit one of these forms, and the first that fits is taken. A date without
    // a time fits none of them, and the invalid result makes apply_edits refuse it.
    for (const char *f : {"yyyy.MM.dd hh:mm:ss", "yyyy.MM.dd hh:mm", "yyyy.MM.dd. hh:mm", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// Makes the row of this id current in the exception cursor. The get, set and delete_current calls
// of edit, apply_edits, unassign and remove depend on that position.
bool kivetelek_rules::find(int exception_id)
{
    core::Cursor *e = exceptions();
    if (!e)
        return false;
    const int id = column(*e, "exception_id");
    for (int r : e->visible_rows())
        if (e->value(r, id).to_int(0) == exception_id)
            return e->go_to(r);
    return false;
}

bool kivetelek_rules::edit(int exception_id)
{
    if (!find(exception_id))
        return false;
    core::Cursor *e = exceptions();
    // The id is kept instead of the row position, so that apply_edits can find the row again if
    // the cursor has moved in the meantime.
    editing_ = exception_id;
    time_text = time_shown(e->get(QStringLiteral("exception_date")));
    edit_notes = trimmed(e->get(QStringLiteral("notes")));
    const Value c = e->get(QStringLiteral("courier_id"));
    // There is something to take off only when the row has a courier; the form shows or hides its
    // button by this.
    unassign_shown = !c.is_null();
    edit_courier = c.is_null() ? -1 : static_cast<int>(c.to_int());
    page_ = page::correction;
    return true;
}

// The page's time and notes (and the chosen courier) onto the row; false with
// a message when the time is no date and time.
bool kivetelek_rules::apply_edits(bool take_courier)
{
    // The time is checked before the row is touched, so a refused time leaves nothing to take
    // back.
    const QDateTime when = parse_time(time_text);
    if (!when.isValid()) {
        platform::current_messages().warning(QStringLiteral("HIBA"),
                                             QStringLiteral("Az időpont nem érvényes dátum és idő (éééé.hh.nn óó:pp)!"));
        return false;
    }
    if (!find(editing_))
        return false;
    core::Cursor *e = exceptions();
    try {
        e->set(QStringLiteral("exception_date"), Value(when));
        const QString n = edit_notes.trimmed();
        e->set(QStringLiteral("notes"), n.isEmpty() ? Value() : Value(n));
        // With no courier chosen the stored one stays as it is. Emptying the column is left to
        // unassign, which passes false here and sets the null itself.
        if (take_courier && edit_courier >= 0)
            e->set(QStringLiteral("courier_id"), Value(edit_courier));
    } catch (const core::value_error &err) {
        // Takes back the current row alone, as the fields set before the failing one have already
        // changed it.
        ca_.poexception()->revert(false);
        write_refused(QStringLiteral("A kivétel nem menthető."), err.message());
        return false;
    }
    return true;
}

// Common write for ok, unassign and remove. all_rows goes to both save and revert, so a refused
// write takes back the same extent that was to be saved. The server's text is read before the
// revert and then shown.
bool kivetelek_rules::write_exception(bool all_rows)
{
    adapters::table_adapter *a = ca_.poexception();
    if (!a)
        return false;
    if (a->save(all_rows, false))
        return true;
    const QString message = a->last_error();
    a->revert(all_rows);
    write_refused(QStringLiteral("A kivétel nem menthető."), message);
    return false;
}

bool kivetelek_rules::ok()
{
    // Nothing has been written when this fails; page_ stays on the correction, and the false
    // result tells the form to keep its contents.
    if (!apply_edits(true))
        return false;
    if (write_exception(false)) {
        ca_.poexception()->refresh();
        ca_.reindex_exception();
    }
    mark_shipment();
    load_list();
    return true;
}

// The shipment's mark in the caller's cPickup, when it has one open.
void kivetelek_rules::mark_shipment()
{
    core::Cursor *p = ca_.session().find(pickup_alias);
    adapters::table_adapter *a = ca_.popickup();
    if (!p || !a)
        return;
    const int id = column(*p, "pickup_id");
    // The end and beginning tests come first, so that the id is read only when the cursor stands
    // on a row. The result also decides which message a refused save gives.
    bool was_current = !p->eof() && !p->bof() && p->get(id).to_int(0) == pickup_id_;
    if (!was_current) {
        bool found = false;
        // The caller may stand on another shipment, so this one is looked for among the visible
        // rows. If it is not there, nothing is marked and nothing is reported.
        for (int r : p->visible_rows())
            if (p->value(r, id).to_int(0) == pickup_id_) {
                found = p->go_to(r);
                break;
            }
        if (!found)
            return;
    }
    p->set(QStringLiteral("exception"), Value(true));
    p->set(QStringLiteral("exception_last"), Value(services::globals().now()));
    if (a->save(false, false))
        return;
    a->revert(false);
    // The number at the end of the message tells the two cases apart: (1) the shipment was already
    // the current row, (2) it had to be looked up.
    platform::current_messages().warning(QStringLiteral("Hiba"), was_current
                                                                     ? QStringLiteral("A kivételt sikerült, de a kivétel tényét nem sikerült menteni (1)!")
                                                                     : QStringLiteral("A kivételt sikerült, de a kivétel tényét nem sikerült menteni (2)!"));
}

// Takes back unsaved changes in the exception cursor and returns to the list. A courier already
// taken off by unassign stays off, since that was written at once; the rebuilt list shows it.
void kivetelek_rules::cancel()
{
    if (adapters::table_adapter *a = ca_.poexception())
        a->revert(true);
    load_list();
}

bool kivetelek_rules::unassign()
{
    // The whole row is written: the time and notes of the page go with it.
    if (!apply_edits(false))
        return false;
    // apply_edits has left the cursor on the edited row, so the null goes to the right exception.
    exceptions()->set(QStringLiteral("courier_id"), Value());
    if (!write_exception(false))
        return false;
    platform::current_messages().info(QString(), QStringLiteral("Futárról lehúzva."));
    // The page stays on the correction, so its fields must follow the stored row. With
    // edit_courier at -1 a later OK does not assign a courier again.
    unassign_shown = false;
    edit_courier = -1;
    return true;
}

// ---------------------------------------------------------------- deletion

void kivetelek_rules::remove(int exception_id)
{
    // The right is checked here as well as on the button. find also makes the row current, which
    // the question and the deletion below rely on.
    if (!delete_enabled_ || !find(exception_id))
        return;
    core::Cursor *e = exceptions();
    const QString question = QStringLiteral("Biztos, hogy törölhetem a ") + time_shown(e->get(QStringLiteral("exception_date"))) +
                             QStringLiteral("-kor rögzített ") + trimmed(e->get(QStringLiteral("exception_code"))) +
                             QStringLiteral(" kódot?");
    // The question names the time and code of the exception; without a yes the cursor's contents
    // are unchanged.
    if (!platform::current_messages().ask(QStringLiteral("Fontos"), question))
        return;
    e->delete_current();
    // The deletion is made in the cursor first and sent here. If the server refuses,
    // write_exception reverts it, and the list built next shows the exception again.
    write_exception(true);
    load_list();
}

} // namespace waybills
