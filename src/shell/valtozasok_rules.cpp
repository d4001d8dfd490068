/*
 * Loads the releases into a cursor of the shared session, lets editors change them there, and
 * reads or deletes the recorded logins with direct SQL. open must succeed first: it checks the
 * user's level, loads the releases and decides whether the user is an editor. The setters only
 * touch the cursor, and close ends the editing through the facade. The cursor is looked up by its
 * alias at each use, so after closing the getters fall back to empty values.
 */
#include "shell/valtozasok_rules.h"

#include "platform/messages.h"
#include "services/globals.h"

namespace shell {

using core::Value;

namespace {

const QString releases_alias = QStringLiteral("cversions");
const QString logins_alias = QStringLiteral("curLogins");

} // namespace

valtozasok_rules::valtozasok_rules(services::catables &ca) : ca_(ca) {}

bool valtozasok_rules::open()
{
    const auto &g = services::globals();
    if (g.alk_jog < 2)
        return false;
    // Drops a set of releases that may still be open, so that the filter below is applied to a
    // fresh load.
    ca_.close_versions();
    // The id decides between releases of the same moment, which keeps the last row well defined.
    ca_.open_versions(db::filter("where actual_date > ? order by actual_date, id",
                                 {Value(core::wall_clock(QDate(2013, 2, 1), QTime(0, 0)))}));
    if (!ca_.versions_opened())
        return false;
    // From here on close has something to close; the earlier returns leave it without effect.
    opened_ = true;
    if (adapters::table_adapter *a = ca_.poversions()) {
        a->write_failed = [](const QString &, const QString &message) {
            platform::current_messages().warning(QStringLiteral("HIBA"),
                                                 QStringLiteral("Hiba történt a rekord mentésekor. A hibaüzenet: \n") + message);
        };
    }
    const Value n = ca_.execute_scalar_sql_command(QStringLiteral("SELECT count(*) FROM release_note_editor WHERE user_id = ?"),
                                                   {Value(g.alk_kod)});
    // User code 0 is never an editor, even if the table has a row for it.
    editor_ = g.alk_kod != 0 && n.to_int() > 0;
    if (core::Cursor *c = releases())
        c->go_bottom();
    return true;
}

core::Cursor *valtozasok_rules::releases() const
{
    return ca_.session().find(releases_alias);
}

QString valtozasok_rules::description(int recno) const
{
    core::Cursor *c = releases();
    return c && recno >= 0 ? c->value(recno, c->column_index(QStringLiteral("description"))).to_text() : QString();
}

bool valtozasok_rules::critical(int recno) const
{
    core::Cursor *c = releases();
    return c && recno >= 0 && c->value(recno, c->column_index(QStringLiteral("critical"))).to_bool();
}

bool valtozasok_rules::set_description(int recno, const QString &text)
{
    core::Cursor *c = releases();
    // set writes to the current record, so the cursor must be moved to recno first; if it cannot
    // be, nothing is changed.
    if (!editor_ || !c || !c->go_to(recno))
        return false;
    c->set(QStringLiteral("description"), Value(text));
    return true;
}

bool valtozasok_rules::set_critical(int recno, bool on)
{
    core::Cursor *c = releases();
    if (!editor_ || !c || !c->go_to(recno))
        return false;
    c->set(QStringLiteral("critical"), Value(on));
    return true;
}

std::vector<QStringList> valtozasok_rules::logins(bool only_active)
{
    std::vector<QStringList> lines;
    const bool loaded =
        only_active ? ca_.sql_query_to_cursor(QStringLiteral("SELECT gep_nev, verzio, name, datum, aktiv FROM logins "
                                                             "WHERE aktiv = 1 ORDER BY verzio"),
                                              logins_alias)
                    : ca_.sql_query_to_cursor(QStringLiteral("SELECT gep_nev, verzio, name, datum, aktiv FROM logins "
                                                             "ORDER BY verzio"),
                                              logins_alias);
    core::Cursor *c = ca_.session().find(logins_alias);
    // A failed load gives no lines at all, not even the one with the names.
    if (!loaded || !c)
        return lines;
    QStringList names;
    const int columns = static_cast<int>(c->schema().columns().size());
    // Stays -1 when no column has this name, and then no value is converted.
    int active_col = -1;
    for (int i = 0; i < columns; ++i) {
        names << c->schema().at(i).name;
        if (c->schema().at(i).name.compare(u"aktiv", Qt::CaseInsensitive) == 0)
            active_col = i;
    }
    lines.push_back(names);
    for (int recno : c->visible_rows()) {
        QStringList line;
        for (int i = 0; i < columns; ++i) {
            // A null flag is left null, so it is not shown as false.
            Value v = c->value(recno, i);
            // The flag is kept as 0/1; it is shown as a flag.
            if (i == active_col && !v.is_null())
                v = Value(v.to_bool());
            line << services::catables::ToString(v).to_text();
        }
        lines.push_back(line);
    }
    // The lines are copies, so the cursor can go before they are returned, and the next call can
    // use the alias again.
    ca_.close_table(logins_alias);
    return lines;
}

bool valtozasok_rules::delete_old_logins()
{
    // On 31 March the limit is 1 March 00:00: a login of 1 March stays, one from the evening
    // before is deleted.
    const QDate cutoff = services::globals().today().addDays(-30);
    return ca_.execute_sql_command(QStringLiteral("DELETE FROM login_to WHERE datum < ?"),
                                   {Value(core::wall_clock(cutoff, QTime(0, 0)))});
}

// May be called repeatedly: only the first call after a successful open reaches the facade.
void valtozasok_rules::close()
{
    if (opened_) {
        opened_ = false;
        ca_.close_versions();
    }
}

} // namespace shell
