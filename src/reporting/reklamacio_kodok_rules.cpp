/*
 * Edits the claim codes in the shared cursor cclaim_code and writes them to the server. Typing
 * goes through `set_text` into the current row and waits there, while adding and removing a code
 * run their SQL at once and then reread the whole list. Because of that reread, the cursor is
 * looked up by its alias whenever it is needed and not kept as a member. Failures come back as
 * false.
 */
#include "reporting/reklamacio_kodok_rules.h"

#include "platform/messages.h"
#include "services/catables.h"
#include "services/field_checks.h"

namespace reporting {

namespace {

using icon = platform::messages::icon;
using core::Value;

} // namespace

reklamacio_kodok_rules::reklamacio_kodok_rules(services::catables &ca) : ca_(ca) {}

core::Cursor *reklamacio_kodok_rules::codes() const
{
    return ca_.session().find(QStringLiteral("cclaim_code"));
}

// Shared by both fields: the column picks the label used in the message, and any column but
// claim_code is labelled "Leírás:".
bool reklamacio_kodok_rules::set_text(const char *column, const QString &text)
{
    core::Cursor *c = codes();
    if (!c || c->eof())
        return false;
    const QString why = services::text_refusal(QString::fromLatin1(column) == u"claim_code" ? QStringLiteral("Kód:") : QStringLiteral("Leírás:"),
                                               text, QStringLiteral("claim_code"), QString::fromLatin1(column));
    if (!why.isEmpty()) {
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"), why);
        return false;
    }
    // The cursor can still refuse a text that passed the check above; its own message is then
    // shown and false is returned.
    try {
        c->set(QString::fromLatin1(column), Value(text));
    } catch (const core::value_error &e) {
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"), e.message());
        return false;
    }
    return true;
}

bool reklamacio_kodok_rules::set_code(const QString &text)
{
    return set_text("claim_code", text);
}

bool reklamacio_kodok_rules::set_description(const QString &text)
{
    return set_text("description", text);
}

void reklamacio_kodok_rules::reread()
{
    try {
        ca_.refresh_and_reindex_claim_code();
    } catch (const db::error &e) {
        platform::current_messages().box(icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("A reklamációs kódok nem olvashatók újra: ") + e.message());
    }
}

bool reklamacio_kodok_rules::add(const QString &answer)
{
    // Trimming comes before cutting, so " ab12 " gives "ab" and an answer of blanks gives nothing
    // to insert.
    const QString code = answer.trimmed().left(2);
    core::Cursor *c = codes();
    if (code.isEmpty() || !c)
        return false;
    // The row being edited is written first, as moving off it would write it.
    if (!c->flush_current())
        return false;
    // Only the code is inserted, the description is typed later. A null result is taken as a
    // failed insert, and the list is then left as it was.
    const Value id = ca_.execute_sql_command_ex(QStringLiteral("INSERT INTO claim_code (claim_code) VALUES (?)"), {Value(code)});
    if (id.is_null())
        return false;
    reread();
    // Looked up again, since the pointer taken before the reread may no longer be valid.
    if ((c = codes()) == nullptr)
        return false;
    // The new code has the highest key: the last row.
    c->go_bottom();
    return true;
}

bool reklamacio_kodok_rules::save()
{
    if (!codes())
        return false;
    if (!ca_.table_update(QStringLiteral("cclaim_code")))
        return false;
    platform::current_messages().box(icon::information, QString(), QStringLiteral("A mentés sikeresen megtörtént."));
    return true;
}

bool reklamacio_kodok_rules::remove()
{
    core::Cursor *c = codes();
    if (!c || c->eof())
        return false;
    if (platform::current_messages().box(icon::question, QStringLiteral("FONTOS"),
                                         QStringLiteral("Biztos, hogy törölni akarod a kijelölt kódot?"),
                                         platform::messages::buttons::yes_no) != platform::messages::answer::yes)
        return false;
    // The key is read now because the steps below still need it after the row has been reverted,
    // deleted and reread.
    const Value id = c->get(QStringLiteral("claim_code_id"));
    // An edit of the row that is going away is not written first.
    if (adapters::table_adapter *a = ca_.poclaim_code(); a && a->has_cursor())
        a->revert(false);
    // One statement decides: a code that a claim uses is not deleted, whichever
    // workstation is first.
    if (!ca_.execute_sql_command(QStringLiteral("DELETE FROM claim_code WHERE claim_code_id = ? "
                                                "AND NOT EXISTS (SELECT 1 FROM claim WHERE claim.claim_code_id = ?)"),
                                 {id, id}))
        return false;
    // Success of the DELETE says only that the statement ran; it also succeeds when the NOT EXISTS
    // condition spared the row. Counting the key tells the two apart: 0 means deleted, 1 means
    // still in use.
    const Value left = ca_.execute_scalar_sql_command(QStringLiteral("SELECT count(*) FROM claim_code WHERE claim_code_id = ?"), {id});
    // A null count means the check itself could not be read: the result is false, but the message
    // about claims using the code is not shown.
    const bool deleted = !left.is_null() && left.to_int() == 0;
    if (!deleted && !left.is_null()) {
        const Value users = ca_.execute_scalar_sql_command(QStringLiteral("SELECT count(*) FROM claim WHERE claim_code_id = ?"), {id});
        platform::current_messages().box(
            icon::warning, QStringLiteral("HIBA"),
            QStringLiteral("A kód nem törölhető, mert %1 reklamáció használja.").arg(users.to_int()));
    }
    // Reread in either case, so the list also shows what other workstations changed meanwhile.
    reread();
    if ((c = codes()) != nullptr)
        c->go_top();
    return deleted;
}

} // namespace reporting
