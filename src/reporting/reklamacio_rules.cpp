/*
 * Keeps the claim list, the current claim and the text of its detail panels in step. `load_claims`
 * fills the cursor Claims and picks its first row, `show_current` turns the current row into a
 * `claim_view`, and the two callbacks tell the window after each of these. `current_` is a record
 * number of Claims, so it has to be set anew after every reload. The facade's cursors for details,
 * types and couriers are shared with other pages, so they are opened only for the time of a read
 * and closed again.
 */
#include "reporting/reklamacio_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "services/utils.h"

namespace reporting {

namespace {

using icon = platform::messages::icon;

const QString claims_alias = QStringLiteral("Claims");

// The window's own cursors, closed with it.
const char *const local_aliases[] = {"Claims",  "Ugyintezok",    "Ugyintezok2",    "Jovahagyok", "Lezarok",
                                     "History", "tmpClaim_Code", "tmpClaim_Code2", "claim_type"};

QString text_of(const Value &v)
{
    return services::cutils::ToString(v, false, true).to_text();
}

// Reads by record number, so the cursor's current row does not move.
Value field(const core::Cursor &c, int recno, const char *column)
{
    return c.value(recno, c.column_index(QString::fromLatin1(column)));
}

} // namespace

QString moment_text(const Value &v)
{
    return text_of(v);
}

// The levels are not a plain ladder: 3 may close claims, 4 may do none of these, and 5 and above
// may do all four.
claim_access claim_access::for_level(int alk_jog)
{
    claim_access a;
    a.closer = alk_jog == 3 || alk_jog >= 5;
    a.approver = alk_jog >= 5;
    a.deletion = alk_jog >= 5;
    a.active_filter = alk_jog >= 5;
    return a;
}

reklamacio_rules::reklamacio_rules(services::catables &ca) : ca_(ca) {}

reklamacio_rules::~reklamacio_rules()
{
    // A window that was already closed by hand is not closed a second time.
    if (open_)
        close();
}

// The order matters: the person lists are read before Ugyintezok is copied, and cclaim_code is
// opened before its two copies are made. The active claims are loaded first, without looking at
// the access rights, because every level may see them.
void reklamacio_rules::open()
{
    open_ = true;
    active_ = true;
    load_claims();
    read_lists();
    access_ = claim_access::for_level(services::globals().alk_jog);
    ca_.open_claim_code();
    copy_local(QStringLiteral("cclaim_code"), QStringLiteral("tmpClaim_Code"));
    copy_local(QStringLiteral("cclaim_code"), QStringLiteral("tmpClaim_Code2"));
    copy_local(QStringLiteral("Ugyintezok"), QStringLiteral("Ugyintezok2"));
}

// The lists overlap: a user of level 2 is in Ugyintezok and Lezarok, one of level 4 in Ugyintezok
// and Jovahagyok, and one of level 5 in Ugyintezok alone.
void reklamacio_rules::read_lists()
{
    // The view users carries no login and no password hash.
    ca_.sql_query_to_cursor(QStringLiteral("SELECT user_id, name FROM users WHERE access_level > 1 ORDER BY name"),
                            QStringLiteral("Ugyintezok"));
    ca_.sql_query_to_cursor(QStringLiteral("SELECT user_id, name FROM users WHERE access_level IN (2, 3) ORDER BY name"),
                            QStringLiteral("Lezarok"));
    ca_.sql_query_to_cursor(QStringLiteral("SELECT user_id, name FROM users WHERE access_level = 4 ORDER BY name"),
                            QStringLiteral("Jovahagyok"));
    ca_.sql_query_to_cursor(QStringLiteral("SELECT claim_type_id, description FROM claim_type "
                                           "WHERE claim_type_id IN (1, 2, 7) ORDER BY description"),
                            QStringLiteral("claim_type"));
    // In Hungarian order on either server (Ü after U, before V).
    const std::pair<const char *, const char *> ordered[] = {
        {"Ugyintezok", "name"}, {"Lezarok", "name"}, {"Jovahagyok", "name"}, {"claim_type", "description"}};
    for (const auto &[alias, column] : ordered)
        if (core::Cursor *c = local(QString::fromLatin1(alias))) {
            c->add_tag({QString::fromLatin1(column), core::key::column(QString::fromLatin1(column))});
            c->set_order(QString::fromLatin1(column));
            c->go_top();
        }
}

// Makes an independent cursor with the same columns and the visible rows, so that two lists can
// stand on different rows. The rows are taken in the order the source shows them, which is how
// Ugyintezok2 gets the sorting set in `read_lists`.
void reklamacio_rules::copy_local(const QString &from, const QString &to)
{
    core::DataSession &s = ca_.session();
    // The old copy is closed before the source is looked for, so a missing source leaves no stale
    // copy behind.
    ca_.close_table(to);
    const core::Cursor *source = s.find(from);
    if (!source)
        return;
    std::vector<std::vector<Value>> rows;
    for (int recno : source->visible_rows()) {
        std::vector<Value> row;
        for (int i = 0; i < source->schema().size(); ++i)
            row.push_back(source->value(recno, i));
        rows.push_back(std::move(row));
    }
    core::Cursor &copy = s.create(to, source->schema());
    copy.load(std::move(rows));
    copy.go_top();
}

void reklamacio_rules::close()
{
    open_ = false;
    for (const char *alias : local_aliases)
        ca_.close_table(QString::fromLatin1(alias));
    // Edits that were not saved go with the window; they are never written unasked.
    for (adapters::table_adapter *a : {ca_.poclaim(), ca_.poclaim_detail()})
        if (a && a->has_cursor())
            a->revert(true);
    ca_.close_claim();
    ca_.close_claim_detail();
    ca_.close_claim_code();
    ca_.close_claim_type();
    current_ = -1;
}

void reklamacio_rules::set_active(bool on)
{
    // Without the right to filter, the argument is ignored and the list stays on active claims.
    active_ = access_.active_filter ? on : true;
    load_claims();
    show_current();
}

// Approval alone decides which list a claim is in: one that is closed but not yet approved still
// counts as active. `short_problem` holds the first 254 characters of the problem for the grid.
// The details are not shown here; callers follow with `show_current`, if needed after choosing
// another row.
void reklamacio_rules::load_claims()
{
    ca_.close_table(claims_alias);
    // The key order is the order the claims were recorded in.
    if (active_)
        ca_.sql_query_to_cursor(QStringLiteral("SELECT c.*, substr(c.problem_statement, 1, 254) AS short_problem "
                                               "FROM claims c WHERE c.approved_by_name IS NULL ORDER BY c.claim_id"),
                                claims_alias);
    else
        ca_.sql_query_to_cursor(QStringLiteral("SELECT c.*, substr(c.problem_statement, 1, 254) AS short_problem "
                                               "FROM claims c WHERE c.approved_by_name IS NOT NULL ORDER BY c.claim_id"),
                                claims_alias);
    // Reset first, so that a failed read leaves no record number from the previous list.
    current_ = -1;
    if (core::Cursor *c = claims()) {
        c->go_top();
        current_ = c->recno();
    }
    // Told even when the read failed, as the old Claims cursor is gone by then.
    if (list_reloaded)
        list_reloaded();
}

core::Cursor *reklamacio_rules::claims() const
{
    return ca_.session().find(claims_alias);
}

core::Cursor *reklamacio_rules::local(const QString &alias) const
{
    return ca_.session().find(alias);
}

Value reklamacio_rules::current_claim_id() const
{
    const core::Cursor *c = claims();
    // Record numbers count from 0: with 3 records, 0 to 2 are accepted, and -1 or 3 gives a null
    // key.
    if (!c || current_ < 0 || current_ >= c->physical_count())
        return {};
    return field(*c, current_, "claim_id");
}

void reklamacio_rules::set_current(int recno)
{
    if (recno == current_)
        return;
    // Set before the claim is shown, so a `claim_shown` handler that selects the same row again
    // returns at the check above and does not loop.
    current_ = recno;
    if (core::Cursor *c = claims(); c && recno >= 0)
        c->go_to(recno);
    show_current();
}

// Used after a reload to return to a claim by its key, since its record number may have changed.
// Only visible rows are searched. The details are not refreshed; that is left to the caller.
bool reklamacio_rules::make_current(const Value &claim_id)
{
    current_ = -1;
    core::Cursor *c = claims();
    if (!c || claim_id.is_null())
        return false;
    const int col = c->column_index(QStringLiteral("claim_id"));
    for (int recno : c->visible_rows())
        if (c->value(recno, col) == claim_id) {
            current_ = recno;
            c->go_to(recno);
            return true;
        }
    return false;
}

void reklamacio_rules::show_current()
{
    // The label outlives the reset, so an emptied list keeps the last label instead of jumping
    // back to the default one.
    const QString label = view_.reference_label;
    view_ = claim_view{};
    view_.reference_label = label;
    const core::Cursor *list = claims();
    const Value id = current_claim_id();
    if (id.is_null()) {
        if (claim_shown)
            claim_shown();
        return;
    }
    const Value problem = field(*list, current_, "problem_statement");

    // Only read here: an edit the edit page left in these rows is that page's to save.
    if (adapters::table_adapter *a = ca_.poclaim_detail(); a && a->has_cursor())
        a->revert(true);
    ca_.close_claim_detail();
    ca_.open_claim_detail(db::filter("where claim_id = ?", {id}));
    core::Cursor *details = ca_.session().find(QStringLiteral("cclaim_detail"));
    if (details && details->count() > 0) {
        details->go_top();  // ordered by its key: the first detail row
        const Value type = details->get(QStringLiteral("claim_type_id"));
        // cclaim_type is closed before and after this read, so it holds just the one type and no
        // other reader finds it filtered.
        ca_.close_claim_type();
        ca_.open_claim_type(db::filter("where claim_type_id = ?", {type}));
        QString type_text;
        if (const core::Cursor *t = ca_.session().find(QStringLiteral("cclaim_type")); t && !t->eof())
            type_text = t->get(QStringLiteral("description")).to_text().trimmed();
        ca_.close_claim_type();
        // The label is built from the type's description: "Fuvarlevél" gives "Fuvarlevélszám:". If
        // the type cannot be read, only "szám:" remains.
        view_.reference_label = type_text + QStringLiteral("szám:");
        view_.date = text_of(details->get(QStringLiteral("insert_date")));
        const QString description = details->get(QStringLiteral("description")).to_text();
        // A blank detail description falls back to the problem text of the claim itself.
        view_.description = description.trimmed().isEmpty() ? problem.to_text() : description;
        view_.attached = details->get(QStringLiteral("scanned_document")).to_text().trimmed();
        // The type decides which column holds the reference. Any id outside 1 to 6 leaves it
        // empty, including type 7, which the type list offers.
        switch (type.to_int(-1)) {
        case 1: view_.reference = details->get(QStringLiteral("tracking_number")).to_text().trimmed(); break;
        case 2: view_.reference = text_of(details->get(QStringLiteral("invoice_header_id"))); break;
        case 3: view_.reference = text_of(details->get(QStringLiteral("pickup_id"))); break;
        case 4: view_.reference = text_of(details->get(QStringLiteral("webshop_order_id"))); break;
        case 5: {
            // The courier's name as it stands now.
            const Value courier = details->get(QStringLiteral("courier_id"));
            ca_.close_courier();
            // A claim without a courier keeps an empty reference and costs no query.
            if (!courier.is_null()) {
                ca_.open_courier(db::filter("where courier_id = ?", {courier}));
                if (const core::Cursor *k = ca_.session().find(QStringLiteral("cCourier")); k && !k->eof())
                    view_.reference = k->get(QStringLiteral("name")).to_text().trimmed();
                ca_.close_courier();
            }
            break;
        }
        case 6: view_.reference = text_of(details->get(QStringLiteral("phone_call_id"))); break;
        default: break;
        }
        view_.customer_name = field(*list, current_, "customer_name").to_text().trimmed();
        view_.contact_name = field(*list, current_, "contact_name").to_text().trimmed();
        view_.contact_phone = field(*list, current_, "contact_phone").to_text().trimmed();
        view_.contact_email = field(*list, current_, "contact_email").to_text().trimmed();
        view_.online = field(*list, current_, "online").to_bool();
    } else {
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("Nincs részletes adat a reklamációról! Reklamáció típusa: ") +
                                             QStringLiteral("NULL"));
        // Without a detail row only the problem text is shown; the date, the contact fields and
        // the online mark keep their empty defaults.
        view_.reference_label.clear();
        view_.description = problem.to_text();
    }
    // The edit page uses this same cursor, so it has to open its detail rows again after this
    // method has run.
    ca_.close_claim_detail();
    if (claim_shown)
        claim_shown();
}

bool reklamacio_rules::delete_current()
{
    if (!access_.deletion)
        return false;
    const Value id = current_claim_id();
    if (id.is_null())
        return false;
    // The claim goes with its details and comments, or nothing goes.
    ca_.begin_work();
    // Rows that refer to others go first: comments carry the keys of a detail and a claim, details
    // the key of a claim. The chain stops at the first statement that fails, and the rollback then
    // restores what the earlier ones removed.
    const bool deleted = ca_.execute_sql_command(QStringLiteral("DELETE FROM claim_history WHERE claim_id = ?"), {id}) &&
                         ca_.execute_sql_command(QStringLiteral("DELETE FROM claim_detail WHERE claim_id = ?"), {id}) &&
                         ca_.execute_sql_command(QStringLiteral("DELETE FROM claim WHERE claim_id = ?"), {id});
    if (!deleted) {
        ca_.rollback_work();
        return false;
    }
    if (!ca_.commit_work())
        return false;
    // The reload makes the first remaining claim current, and the panels show it before the
    // message box appears.
    load_claims();
    show_current();
    platform::current_messages().box(icon::information, QString(), QStringLiteral("A törlés sikeresen végrehajtva."));
    return true;
}

} // namespace reporting
