/*
 * Holds the SQL behind the two SMS forms, both working on notification_log rows of type 2. ment()
 * inserts a row that waits; load() later lists the rows whose processed is null or 0 and counts
 * those where it is 1. The list lives in the session under cursor_name, so close() must follow
 * once the grid has let go of it.
 */
#include "shell/sms_rules.h"

#include "services/utils.h"

namespace shell {

using core::Value;

namespace {

QString cleaned(const QString &text)
{
    return services::cutils::SafeString(Value(text.trimmed())).to_text();
}

} // namespace

sms_kuldes_rules::outcome sms_kuldes_rules::ment(const QString &number, const QString &message)
{
    const QString mobile = cleaned(number);
    const QString text = cleaned(message);
    // The test comes after trimming and cleaning, so a number or message made of blanks alone
    // stores nothing.
    if (mobile.isEmpty() || text.isEmpty())
        return outcome::nothing;
    // Every other column keeps the table's default: the row waits, with no set time.
    const bool ok = ca_.execute_sql_command(
        QStringLiteral("INSERT INTO notification_log (notification_type, pickup_id, mobile, sms_text) VALUES (?, ?, ?, ?)"),
        {Value(2), Value(0), Value(mobile), Value(text)});
    return ok ? outcome::queued : outcome::failed;
}

bool sms_ertesitesek_rules::load()
{
    // Emptied first, so that a repeated load does not append to the old line. With 3 waiting and
    // 12 delivered it becomes "Összesen várakozó SMS: 3 db., Eddig kézbesített SMS-ek száma
    // összesen: 12 db."; if the list failed, the second half stands alone.
    info_.clear();
    const bool listed = ca_.sql_query_to_cursor(
        QStringLiteral("SELECT id, insert_date AS letrehozva, mobile AS mobil, delivery_date AS kezbesiteni, "
                       "substr(trim(sms_text), 1, 254) AS szoveg FROM notification_log "
                       "WHERE notification_type = 2 AND (processed IS NULL OR processed = 0)"),
        QString::fromLatin1(cursor_name));
    if (listed)
        info_ = QString::fromUtf8("Összesen várakozó SMS: ") + QString::number(list()->count()) + QStringLiteral(" db.");
    const Value delivered = ca_.execute_scalar_sql_command(
        QStringLiteral("SELECT count(*) FROM notification_log WHERE notification_type = 2 AND processed = 1"));
    // A failed count has shown its box; a line with no number in it would say nothing.
    if (!delivered.is_null()) {
        if (!info_.isEmpty())
            info_ += QStringLiteral(", ");
        info_ += QString::fromUtf8("Eddig kézbesített SMS-ek száma összesen: ") + QString::number(delivered.to_int()) +
                 QStringLiteral(" db.");
    }
    return listed;
}

// Looked up by name on each call, so this class keeps no pointer that close() could leave
// dangling.
core::Cursor *sms_ertesitesek_rules::list() const
{
    return ca_.session().find(QString::fromLatin1(cursor_name));
}

void sms_ertesitesek_rules::close()
{
    ca_.close_table(QString::fromLatin1(cursor_name));
}

} // namespace shell
