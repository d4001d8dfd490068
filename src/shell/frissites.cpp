/*
 * Brings the local database up to the tables and columns the program expects, then records a
 * release note. frissites finds the database's folder, creates missing staging tables, calls
 * ensure_local_log and adds later column groups to importalas_fuvarlevel. Each piece runs inside
 * step, so one failure does not hold up the pieces after it, while program_ended stops the
 * upgrade. The release note goes through catables, outside step, and deals with its own failures.
 */
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "shell/error_handler.h"
#include "shell/local_tables.h"
#include "shell/shell_steps.h"
#include "ui/unhandled_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace shell {
namespace {

using core::Value;
using platform::current_messages;

const QString program_name = QStringLiteral("frissites");

// SQLite gives an empty file name for a database held in memory. The folder is then empty too, and
// remove_stray_files takes that as nothing to do.
QString local_folder(db::Connection &local)
{
    const auto r = local.query(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'"));
    const QString file = r.scalar().to_text();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

// Files of the table's name with any extension, left in the folder by the
// original's free tables.
void remove_stray_files(const QString &folder, const QString &table)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // baseName ends at the first dot, so for a table named abc both ABC.dbf and abc.old.txt
        // match, while abcd.dbf does not.
        if (f.baseName().compare(table, Qt::CaseInsensitive) != 0)
            continue;
        QFile file(f.absoluteFilePath());
        if (!file.remove())
            throw file_error(file_error::kind::access_denied,
                             QStringLiteral("A fájl nem törölhető: %1").arg(file.errorString()), f.absoluteFilePath());
    }
}

void add_missing_columns(db::Connection &local, const QString &table, const std::vector<local_column> &columns)
{
    const auto have = local_table_columns(local, table);
    // The lookup is done with lower-case names, so it relies on local_table_columns returning them
    // in lower case.
    const QSet<QString> present(have.begin(), have.end());
    for (const local_column &c : columns)
        if (!present.contains(QString::fromUtf8(c.name).toLower()))
            local.execute(added_column_sql(table, c));
}

// One statement of the upgrade: a lock or a file failure is retried through the
// handler, anything else is logged there and the upgrade goes on.
template <typename F>
void step(F &&f, std::source_location where = std::source_location::current())
{
    try {
        with_retry(program_name, std::forward<F>(f), where);
    } catch (const program_ended &) {
        // Must stand before the catch-all, which would otherwise log the end of the program as an
        // ordinary error and let the upgrade go on.
        throw;
    } catch (...) {
        ui::report_unhandled(std::current_exception(), program_name, static_cast<int>(where.line()));
    }
}

QString release_note_3_2_70()
{
    // Lines of the note are parted by a bare carriage return, with no line feed.
    const QChar cr = u'\r';
    return QStringLiteral("Riportok") + cr + QString(41, u'_') + cr + cr +
           QStringLiteral("  1.  4-es szinten az üzletkötői fülön látszik egy grafikon a naponta feladott küldemények számáról.") +
           cr + cr + cr;
}

void insert_release_note(services::catables &ca)
{
    const QString build = QStringLiteral("3.2.70");
    try {
        ca.open_versions(db::filter("where build = ?", {Value(build)}));
        adapters::table_adapter *a = ca.poversions();
        // The filter asks for this build alone, so a count of zero means the note is not there
        // yet. Later starts find the row and add no second one.
        if (a && a->has_cursor() && a->cursor().count() == 0) {
            core::Cursor &c = a->cursor();
            c.append_blank();
            c.set(QStringLiteral("build"), Value(build));
            c.set(QStringLiteral("actual_date"), Value(core::wall_clock(services::globals().today(), QTime(0, 0))));
            c.set(QStringLiteral("critical"), Value(false));
            c.set(QStringLiteral("description"), Value(release_note_3_2_70()));
            if (!ca.table_update(a->alias()))
                current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"),
                                       QStringLiteral("A frissítési rekord beszúrása nem sikerült!"));
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "frissites: a kiadási megjegyzés nem írható:" << e.what();
    }
    // Closing has its own try, so it is also attempted when the insert threw, and a failure here
    // is logged without reaching the caller.
    try {
        ca.close_versions();
    } catch (const std::exception &e) {
        qWarning().noquote() << "frissites:" << e.what();
    }
}

} // namespace

void frissites(db::Connection &local, services::catables &ca)
{
    current_messages().passing(QStringLiteral("Táblák ellenőrzése..."));
    try {
        QString folder;
        step([&] { folder = local_folder(local); });
        for (const local_table &t : staging_tables()) {
            const QString name = QString::fromUtf8(t.name);
            step([&] {
                // A table that exists is left as it is. Stray files are looked for just before a
                // missing table is created.
                if (local_table_exists(local, name))
                    return;
                if (t.clear_stray_files)
                    remove_stray_files(folder, name);
                local.execute(create_local_table_sql(t));
            });
        }
        step([&] { ensure_local_log(local); });
        const QString fuvarlevel = QStringLiteral("importalas_fuvarlevel");
        for (const auto &group : fuvarlevel_groups()) {
            step([&] {
                const auto have = local_table_columns(local, fuvarlevel);
                if (have.empty())
                    return;
                // The first column stands for its whole group: when it is present the group counts
                // as added. When it is absent, add_missing_columns still skips those columns that
                // are already there.
                if (std::find(have.begin(), have.end(), QString::fromUtf8(group.front().name)) != have.end())
                    return;
                add_missing_columns(local, fuvarlevel, group);
            });
        }
    } catch (const program_ended &) {
        // The program is ending: the passing message is cleared and the release note is not
        // attempted.
        current_messages().passing(QString());
        return;
    }
    insert_release_note(ca);
    current_messages().passing(QString());
}

} // namespace shell
