/*
 * Empties the local error log into the server's one, matching rows by their error text. For each
 * local row it asks the server whether the text is known, inserts a new row or adds to the
 * existing count, and then deletes the local row. The first failed server command shows a box and
 * stops the run, leaving that row and the later ones for the next call.
 */
#include "platform/messages.h"
#include "services/globals.h"
#include "shell/local_tables.h"
#include "shell/shell_steps.h"
#include "shell/workstation.h"

#include <QStringList>

namespace shell {
namespace {

using core::Value;
using icon = platform::messages::icon;
using platform::current_messages;

QString shown_values(const std::vector<Value> &values)
{
    QStringList out;
    for (const Value &v : values)
        out << (v.is_null() ? QStringLiteral("NULL") : v.to_text());
    return out.join(QStringLiteral(", "));
}

} // namespace

// bug_feltoltes: each local row is merged into the server row of its text and
// leaves the local log right after its own upload, so that a failure half way
// neither loses a row nor counts the uploaded ones twice at the next start.
void upload_error_log(db::Connection &local, services::catables &ca)
{
    try {
        // The table must exist before the statements below; when it is new, the query returns no
        // rows and nothing is sent.
        ensure_local_log(local);
        // Apostrophes never reach the server's log, nor stay in the local one.
        local.execute(QStringLiteral("UPDATE bug SET muvelet = replace(muvelet, '''', ''), "
                                     "megjegyzes = replace(megjegyzes, '''', '') "
                                     "WHERE muvelet LIKE '%''%' OR megjegyzes LIKE '%''%'"));
        // The loop reads the columns by position, row[0] to row[6], so any change to this list
        // must be carried over there.
        const db::result_set rows = local.query(QStringLiteral(
            "SELECT rowid, datum, muvelet, megjegyzes, szamlalo, alkalmazot, verzio FROM bug ORDER BY rowid"));
        const QString gepnev = machine_name(services::globals().workstation);
        for (const auto &row : rows.rows) {
            const Value rowid = row[0];
            const Value datum = row[1];
            const Value muvelet(row[2].to_text().trimmed());
            // The trimmed text is the key on the server, so local rows that differ only in outer
            // blanks merge: counts 2 and 3 become an insert of 2 and then an update to 5.
            const Value megjegyzes(row[3].to_text().trimmed());
            const Value szamlalo(row[4].to_int());
            const Value alkalmazott = row[5];
            const Value verzio = row[6].is_null() ? Value() : Value(row[6].to_text().trimmed());

            const QString count = QStringLiteral("SELECT count(*) FROM bug WHERE megjegyzes = ?");
            const Value found = ca.execute_scalar_sql_command(count, {megjegyzes});
            // count(*) gives a number even for no match, 0, so null can only mean that the command
            // failed.
            if (found.is_null()) {
                current_messages().box(icon::information, QStringLiteral("HIBA"), count + u'\n' + shown_values({megjegyzes}));
                return;
            }
            QString command;
            std::vector<Value> values;
            if (found.to_int() == 0) {
                command = QStringLiteral("INSERT INTO bug (datum, muvelet, megjegyzes, szamlalo, alkalmazott, verzio, gepnev) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
                values = {datum, muvelet, megjegyzes, szamlalo, alkalmazott, verzio, Value(gepnev)};
            } else {
                // A NULL count on the server is taken as 0; a server count of 4 and a local 3 give
                // 7. The text is bound last here, for the WHERE, and muvelet keeps the value of
                // the first insert.
                command = QStringLiteral("UPDATE bug SET datum = ?, szamlalo = COALESCE(szamlalo, 0) + ?, alkalmazott = ?, "
                                         "verzio = ?, gepnev = ? WHERE megjegyzes = ?");
                values = {datum, szamlalo, alkalmazott, verzio, Value(gepnev), megjegyzes};
            }
            if (!ca.execute_sql_command(command, values)) {
                current_messages().box(icon::information, QStringLiteral("HIBA"), command + u'\n' + shown_values(values));
                return;
            }
            // Goes by rowid because the stored text may still carry the blanks that were trimmed
            // from the key.
            local.execute(QStringLiteral("DELETE FROM bug WHERE rowid = ?"), {rowid});
        }
    } catch (const std::exception &e) {
        // Stops a database error from reaching the caller; rows not yet deleted remain in the
        // local log.
        current_messages().box(icon::warning, QString(), QString::fromUtf8(e.what()));
    }
}

} // namespace shell
