/*
 * Sets up a new working folder so that the program can start without an existing installation.
 * is_first_start tells whether there is anything to keep; create_working_folder then makes the
 * data folder, the installation key, the database and the settings files, and fills in the
 * starting values. The order matters: the settings record is opened from the two files written
 * just before. The connection string used to create the database is also the one stored in the
 * settings. Errors of the key, database and settings layers are passed on as std::runtime_error.
 */
#include "shell/first_start.h"

#include "db/connection.h"
#include "platform/file_replacement.h"
#include "platform/installation_key.h"
#include "server/schema.h"
#include "services/settings_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace shell {
namespace {

namespace type = core::type;

// Gives the caller one exception type for the different layers' errors; the message travels as
// UTF-8.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!platform::write_whole_file(path, bytes, &error))
        fail(error);
}

} // namespace

// The column list behind the schema file of the settings record. The names must match those set in
// create_working_folder, which addresses the fields by name.
core::Schema shipped_settings_schema()
{
    std::vector<core::column> cols = {
        // The connection string grows by the sealed password, hence no width.
        {"sqlcs", type::M},
        {"tavoliverziofajl", type::V(128)},
        {"helyiverziofajl", type::V(128)},
        {"tel2", type::V(25)},
        {"kereses", type::V(5)},
        {"backup", type::V(254)},
        {"sql_pickup_date_from", type::D},
        {"report_path", type::V(128)},
        {"comport", type::I},
        {"comsettings", type::V(20)},
        {"comrthreshold", type::I},
        {"comsthreshold", type::I},
        {"merleg_tipus", type::I},
        {"pickupfrom", type::I},
        {"pickupuntil", type::I},
        // The installation's own: a device path of the scale in place of the port
        // number, the raw label port, the scanner, the connection editor's presets.
        {"comdevice", type::V(128)},
        {"label_port", type::V(128)},
        {"scanner_device", type::V(128)},
        {"sql_preset_irodai", type::V(250)},
        {"sql_preset_internet", type::V(250)},
        {"sql_preset_teszt", type::V(250)},
    };
    // Fills the record up to settings_field_count with spare text fields numbered in two digits.
    // There are 21 named columns, so a total of 25 would give tartalek01 to tartalek04. A new
    // named column takes the place of the last spare one and the total stays the same.
    for (int i = 1; static_cast<int>(cols.size()) < settings_field_count; ++i)
        cols.push_back({QStringLiteral("tartalek%1").arg(i, 2, 10, QChar(u'0')), type::V(254)});
    return core::Schema(std::move(cols));
}

bool is_first_start(const QString &home)
{
    const QDir dir(home);
    // All three must be missing. A single one left over means there may be data here, and the
    // set-up must not write over it.
    return !QFileInfo::exists(dir.filePath(QString::fromLatin1(services::settings_record::xml_name))) &&
           !QFileInfo::exists(dir.filePath(QString::fromLatin1(services::settings_record::xsd_name))) &&
           !QFileInfo::exists(dir.filePath(QStringLiteral("adatok")));
}

QString embedded_database_string(const QString &home)
{
    db::connection_string cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    cs.set(QStringLiteral("Initial Catalog"), QStringLiteral("PAKROZ"));
    // The path contains home, so the stored string points to the place the folder had at set-up.
    cs.set(QStringLiteral("Data Source"), QDir(home).filePath(QStringLiteral("adatok/pakroz.db")));
    return cs.text();
}

void create_working_folder(const QString &home)
{
    const QDir dir(home);
    // mkpath also creates home itself and its missing parents, and succeeds when the folder is
    // already there.
    if (!QDir().mkpath(dir.filePath(QStringLiteral("adatok"))))
        fail(QStringLiteral("A munkakönyvtár nem hozható létre: %1").arg(home));
    try {
        // The only place in this code where the key may be created; the mail and upload code opens
        // an existing one.
        platform::installation_key::open_or_create(home);
    } catch (const platform::secret_error &e) {
        fail(e.message());
    }
    const QString text = embedded_database_string(home);
    try {
        // The string is parsed back from its text form, so the database is created through exactly
        // the text that goes into sqlcs below.
        auto conn = db::open(*db::connection_string::parse(text));
        server::init_db(*conn);
    } catch (const db::error &e) {
        fail(QStringLiteral("Az adatbázis nem hozható létre: %1").arg(e.message()));
    }

    // Both files have to be on disk before the settings record is opened further down.
    write_file(dir.filePath(QString::fromLatin1(services::settings_record::xsd_name)),
               services::settings_schema_text(shipped_settings_schema()));
    // A single empty ini element: one record without values, whose fields are set through the
    // cursor below.
    write_file(dir.filePath(QString::fromLatin1(services::settings_record::xml_name)),
               QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<VFPData><ini/></VFPData>\n"));
    core::DataSession session;
    services::settings_record ini(session, home);
    try {
        // The values are set between open and close, while the cursor belongs to the open record.
        // Columns not named here, such as backup or report_path, get no starting value.
        ini.open();
        core::Cursor &c = *ini.cursor();
        c.set(QStringLiteral("sqlcs"), core::Value(text));
        c.set(QStringLiteral("tavoliverziofajl"), core::Value(QString::fromLatin1(default_manifest_path)));
        c.set(QStringLiteral("kereses"), core::Value(QStringLiteral("false")));
        c.set(QStringLiteral("comport"), core::Value(1));
        c.set(QStringLiteral("comsettings"), core::Value(QStringLiteral("2400,n,7,1")));
        c.set(QStringLiteral("comrthreshold"), core::Value(1));
        c.set(QStringLiteral("comsthreshold"), core::Value(1));
        c.set(QStringLiteral("merleg_tipus"), core::Value(1));
        // Inside the try block, so a settings error raised on closing also stops the set-up with a
        // message.
        ini.close();
    } catch (const services::settings_error &e) {
        fail(e.message());
    }
}

} // namespace shell
