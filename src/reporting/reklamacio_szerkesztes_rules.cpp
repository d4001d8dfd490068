/*
 * Holds one claim for editing: its row in cclaim, its first detail row in cclaim_detail and its
 * comments in History. Choices change the cursors only, and `save` writes claim and detail in one
 * transaction, then reloads the window's list. Comments are the exception and go to the server at
 * once. The list page reads through the same detail cursor and closes it, so `read_details`
 * rebuilds that row whenever this page needs it, and `pending_file_` carries an unsaved file
 * choice across.
 */
#include "reporting/reklamacio_szerkesztes_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"
#include "services/globals.h"

#include <QTime>

namespace reporting {

namespace {

using icon = platform::messages::icon;

const QString history_alias = QStringLiteral("History");

struct person_columns {
    const char *person;
    const char *stamp;
};

// Pairs each role with the column of its time stamp, so the two are written and read together.
person_columns columns_of(claim_person p)
{
    switch (p) {
    case claim_person::handler: return {"assigned_to", "assigned"};
    case claim_person::closer: return {"closed_by", "closed"};
    case claim_person::approver: return {"approved_by", "approved"};
    }
    return {"assigned_to", "assigned"};
}

// The present moment to the second, as the stamps keep it.
Value present_moment()
{
    QDateTime now = services::globals().now();
    const QTime t = now.time();
    // Rebuilding the time without milliseconds turns 10:15:30.482 into 10:15:30.
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return Value(now);
}

// The box of a write-back that failed, as the facade's table_update shows it.
void tell_save_failed(const QString &server_text)
{
    platform::current_messages().box(icon::warning, QStringLiteral("HIBA"),
                                     QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + server_text);
}

} // namespace

reklamacio_szerkesztes_rules::reklamacio_szerkesztes_rules(reklamacio_rules &window) : window_(window), ca_(window.ca()) {}

core::Cursor *reklamacio_szerkesztes_rules::claim() const
{
    return ca_.session().find(QStringLiteral("cclaim"));
}

core::Cursor *reklamacio_szerkesztes_rules::detail() const
{
    return ca_.session().find(QStringLiteral("cclaim_detail"));
}

// Both parts are needed: a key that was found and a cursor that still has a row. The methods below
// test this before they use `claim()` without a null check.
bool reklamacio_szerkesztes_rules::loaded() const
{
    const core::Cursor *c = claim();
    return !claim_id_.is_null() && c && !c->eof();
}

void reklamacio_szerkesztes_rules::drop_edits()
{
    for (adapters::table_adapter *a : {ca_.poclaim(), ca_.poclaim_detail()})
        if (a && a->has_cursor())
            a->revert(true);
    pending_file_.reset();
}

void reklamacio_szerkesztes_rules::load(const Value &claim_id)
{
    // Edits are dropped before the cursors are closed, so nothing typed for the previous claim is
    // written or carried over to this one.
    drop_edits();
    ca_.close_claim();
    ca_.close_claim_detail();
    claim_id_ = {};
    detail_id_ = {};
    if (!claim_id.is_null()) {
        ca_.open_claim(db::filter("where claim_id = ?", {claim_id}));
        ca_.open_claim_detail(db::filter("where claim_id = ?", {claim_id}));
        // The key is kept only when the row was really read. A claim deleted elsewhere leaves
        // `claim_id_` null and the page not loaded.
        if (const core::Cursor *c = claim(); c && !c->eof())
            claim_id_ = claim_id;
        if (core::Cursor *d = detail(); d && d->count() > 0) {
            d->go_top();
            detail_id_ = d->get(QStringLiteral("claim_detail_id"));
        }
    }
    // Runs for a null key too, which closes the old comments and tells the page about it.
    load_history();
}

void reklamacio_szerkesztes_rules::read_details()
{
    if (adapters::table_adapter *a = ca_.poclaim_detail(); a && a->has_cursor())
        a->revert(true);
    ca_.close_claim_detail();
    detail_id_ = {};
    if (claim_id_.is_null())
        return;
    ca_.open_claim_detail(db::filter("where claim_id = ?", {claim_id_}));
    core::Cursor *d = detail();
    if (!d || d->count() == 0)
        return;
    d->go_top();
    detail_id_ = d->get(QStringLiteral("claim_detail_id"));
    // Puts the unsaved file choice back into the freshly read row, so that the next save still
    // writes it. If the cursor refuses the value, the choice is given up.
    if (pending_file_) {
        try {
            d->set(QStringLiteral("scanned_document"), Value(*pending_file_));
        } catch (const core::value_error &) {
            pending_file_.reset();
        }
    }
}

void reklamacio_szerkesztes_rules::show_page()
{
    read_details();
    // Comments are read only when `leave_page` or a failed read left the cursor closed.
    if (!ca_.session().used(history_alias))
        load_history();
}

// The claim's own cursor stays open, so a person or code chosen before leaving is still there on
// return. Only the detail row and the comments are released.
void reklamacio_szerkesztes_rules::leave_page()
{
    // The chosen file stays in pending_file_ until a save or another claim.
    if (adapters::table_adapter *a = ca_.poclaim_detail(); a && a->has_cursor())
        a->revert(true);
    ca_.close_claim_detail();
    ca_.close_table(history_alias);
    if (history_loaded)
        history_loaded();
}

Value reklamacio_szerkesztes_rules::person(claim_person p) const
{
    return loaded() ? claim()->get(QString::fromLatin1(columns_of(p).person)) : Value();
}

QString reklamacio_szerkesztes_rules::stamp_text(claim_person p) const
{
    return loaded() ? moment_text(claim()->get(QString::fromLatin1(columns_of(p).stamp))) : QString();
}

Value reklamacio_szerkesztes_rules::code() const
{
    return loaded() ? claim()->get(QStringLiteral("claim_code_id")) : Value();
}

QString reklamacio_szerkesztes_rules::attached() const
{
    // A pending choice wins over the stored value, even when it is an empty path.
    if (pending_file_)
        return *pending_file_;
    if (const core::Cursor *d = detail(); loaded() && d && !d->eof())
        return d->get(QStringLiteral("scanned_document")).to_text().trimmed();
    return {};
}

// Any level may choose the handler; the other two roles follow the rights fixed when the window
// opened.
bool reklamacio_szerkesztes_rules::may_choose(claim_person p) const
{
    switch (p) {
    case claim_person::handler: return true;
    case claim_person::closer: return window_.access().closer;
    case claim_person::approver: return window_.access().approver;
    }
    return false;
}

bool reklamacio_szerkesztes_rules::choose_person(claim_person p, const Value &user_id)
{
    if (!loaded() || user_id.is_null() || !may_choose(p))
        return false;
    const person_columns cols = columns_of(p);
    core::Cursor *c = claim();
    c->set(QString::fromLatin1(cols.person), user_id);
    // Choosing a person stamps the moment as well, even when the same person is chosen again. Both
    // values wait in the cursor until `save`.
    c->set(QString::fromLatin1(cols.stamp), present_moment());
    return true;
}

// A null code is passed on to the row, unlike a null user in `choose_person`, which is refused.
bool reklamacio_szerkesztes_rules::choose_code(const Value &claim_code_id)
{
    if (!loaded())
        return false;
    claim()->set(QStringLiteral("claim_code_id"), claim_code_id);
    return true;
}

bool reklamacio_szerkesztes_rules::set_attached(const QString &path)
{
    if (!loaded())
        return false;
    core::Cursor *d = detail();
    // The file name is stored in the detail row, so a claim without one has nowhere to keep it.
    if (detail_id_.is_null() || !d || d->eof()) {
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("A reklamációnak nincs részletes adata, ezért a csatolt fájl "
                                                        "nem rögzíthető."));
        return false;
    }
    if (const QString why = services::text_refusal(QStringLiteral("Csatolt fájl:"), path, QStringLiteral("claim_detail"),
                                                   QStringLiteral("scanned_document"));
        !why.isEmpty()) {
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"), why);
        return false;
    }
    try {
        d->set(QStringLiteral("scanned_document"), Value(path));
    } catch (const core::value_error &e) {
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"), e.message());
        return false;
    }
    // Remembered only after the row took the value, so a refused path leaves the earlier choice in
    // place.
    pending_file_ = path;
    return true;
}

bool reklamacio_szerkesztes_rules::save()
{
    if (!loaded())
        return false;
    // Held apart from `claim_id_`, because the reload below runs the window's callbacks, and these
    // could load another claim.
    const Value key = claim_id_;
    adapters::table_adapter *claim_adapter = ca_.poclaim();
    adapters::table_adapter *detail_adapter = ca_.poclaim_detail();
    if (!claim_adapter || !claim_adapter->has_cursor())
        return false;

    // Unforced: the claim row is found by its key and the old values of the
    // changed columns, so that a change from another workstation is not overwritten.
    ca_.begin_work();
    if (!claim_adapter->save(true, false)) {
        // The error text is fetched before the rollback and the revert, which could replace it.
        const QString message = claim_adapter->last_error();
        ca_.rollback_work();
        claim_adapter->revert(true);
        tell_save_failed(message);
        return false;
    }
    bool stored = true;
    // The claim has been written by now but not committed, so a failing detail row takes the
    // claim's change back with it on the server.
    if (detail_adapter && detail_adapter->has_cursor() && !detail_adapter->save(true, false)) {
        const QString message = detail_adapter->last_error();
        ca_.rollback_work();
        detail_adapter->revert(true);
        pending_file_.reset();
        tell_save_failed(message);
        stored = false;
    } else {
        stored = ca_.commit_work();
    }
    // Cleared before `read_details` runs, which would otherwise set the saved path again as a new,
    // unsaved edit. After a failed commit it stays and is put back into the row.
    if (stored)
        pending_file_.reset();

    // The order is fixed: the reload selects the first row, `make_current` returns to the saved
    // claim, and `show_current` closes the detail cursor that `read_details` then reopens. A claim
    // that has just been approved leaves the active list, so none is current there afterwards.
    window_.load_claims();
    window_.make_current(key);
    window_.show_current();
    read_details();
    if (stored)
        platform::current_messages().box(icon::information, QString(), QStringLiteral("A mentés sikeresen megtörtént."));
    return stored;
}

void reklamacio_szerkesztes_rules::load_history()
{
    ca_.close_table(history_alias);
    // The left join keeps comments whose writer is no longer among the users; their name is null.
    if (!claim_id_.is_null())
        ca_.sql_query_to_cursor(QStringLiteral("SELECT h.insert_date, h.description, u.name FROM claim_history h "
                                               "LEFT JOIN [user] u ON u.user_id = h.created_by "
                                               "WHERE h.claim_id = ? ORDER BY h.claim_history_id"),
                                history_alias, {claim_id_});
    if (history_loaded)
        history_loaded();
}

core::Cursor *reklamacio_szerkesztes_rules::history() const
{
    return ca_.session().find(history_alias);
}

// Writes the comment immediately, independent of `save`, so dropping the page's edits does not
// take it back. The length check is made on the trimmed text, which is also what is stored.
bool reklamacio_szerkesztes_rules::add_comment(const QString &text)
{
    const QString comment = text.trimmed();
    if (comment.isEmpty() || !loaded())
        return false;
    if (const QString why = services::text_refusal(QStringLiteral("Megjegyzés hozzáadása:"), comment, QStringLiteral("claim_history"),
                                                   QStringLiteral("description"));
        !why.isEmpty()) {
        platform::current_messages().box(icon::warning, QString(), why);
        return false;
    }
    // `detail_id_` is null for a claim without a detail row, and the comment then belongs to the
    // claim alone.
    if (!ca_.execute_sql_command(QStringLiteral("INSERT INTO claim_history (claim_id, claim_detail_id, created_by, description) "
                                                "VALUES (?, ?, ?, ?)"),
                                 {claim_id_, detail_id_, Value(services::globals().alk_kod), Value(comment)}))
        return false;
    load_history();
    return true;
}

} // namespace reporting
