/*
 * Reads where and with what program the database backup is made, and starts that backup through a
 * server procedure. The settings come from the installation's store and are handed to the server
 * side just before the call.
 */
#include "shell/adatbazis_mentes.h"

#include "platform/messages.h"
#include "ui/base_form.h"

#include <QDir>
#include <QSettings>

namespace shell {

server::backup_settings backup_settings_of(QSettings &installation, const QString &home)
{
    server::backup_settings s;
    s.folder = installation.value(QStringLiteral("backup/folder")).toString().trimmed();
    if (s.folder.isEmpty())
        s.folder = QDir(home).filePath(QStringLiteral("mentes"));
    // A missing or blank entry leaves the value that backup_settings starts with.
    const QString pg_dump = installation.value(QStringLiteral("backup/pg_dump")).toString().trimmed();
    if (!pg_dump.isEmpty())
        s.pg_dump = pg_dump;
    return s;
}

void adatbazis_mentes(services::catables &ca, const server::backup_settings &settings)
{
    if (!ui::alap::access_allowed(4))
        return;
    // The log decides nothing; a log that cannot be loaded ends the program, as every such load does.
    ca.open_backup_log();
    if (!ca.backup_log_opened())
        return;
    ca.close_backup_log();

    platform::messages &m = platform::current_messages();
    m.passing(QStringLiteral("Adatbázis mentés..."));
    // The procedure call carries no folder or program, so the settings must be in place before it.
    server::set_backup_settings(settings);
    try {
        std::vector<db::proc_param> params{core::Value(1)};
        ca.connection().call_procedure(QStringLiteral("dbo.backup_database"), params);
    } catch (const db::error &e) {
        m.box(platform::messages::icon::none, QString(), e.message());
    }
    // Reached after success and after a db::error alike, so the notice text is emptied either way.
    m.passing(QString());
}

} // namespace shell
