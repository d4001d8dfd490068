/*
 * Implements the stored procedure backup_database, which writes a full copy of the connected
 * database into the configured folder. The connection type picks the way: SQLite's online backup
 * API, or an external pg_dump process for PostgreSQL. Either fills the temporary file of a
 * backup_file, which is then renamed and recorded in backup_log. Errors are thrown as db::error,
 * and until the log row is committed the unwinding removes the file. The folder and the pg_dump
 * path come from process-wide settings that must be set before the first backup.
 */
#include "server/procedures/backup_procedure.h"

#include "db/postgres_connection.h"
#include "db/procedures.h"
#include "db/sqlite_connection.h"
#include "server/procedures/procedure_args.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <sqlite3.h>

namespace server {
namespace {

using core::Value;

// One copy for the whole process, made on first use; set_backup_settings replaces it as a whole.
backup_settings &settings()
{
    static backup_settings s;
    return s;
}

// Leaves by exception, so the destructors of backup_file, the SQLite closer and the password file
// do the cleaning up.
[[noreturn]] void fail(const QString &message)
{
    throw db::error(db::error::kind::general, message);
}

constexpr QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file of one backup: written under a temporary name beside its final one
// and renamed when whole; removed again on every failure.
class backup_file {
public:
    backup_file(const QString &folder, const QString &extension)
    {
        // An empty path would make QDir mean the current directory, and the backup would land
        // there unnoticed.
        if (folder.trimmed().isEmpty())
            fail(QStringLiteral("Nincs megadva a mentések mappája."));
        QDir dir(folder);
        if (!dir.mkpath(QStringLiteral(".")))
            fail(QStringLiteral("A mentések mappája nem hozható létre: %1").arg(QDir::toNativeSeparators(folder)));
        // The milliseconds keep backups made within the same second apart, and the order of the
        // parts makes names sort by time.
        const QString name = QStringLiteral("pakroz_%1.%2")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")), extension);
        final_ = QFileInfo(dir.filePath(name)).absoluteFilePath();
        // Placed in the same folder so that the rename stays within one file system and need not
        // copy the data.
        temporary_ = QFileInfo(dir.filePath(QStringLiteral(".") + name + QStringLiteral(".tmp"))).absoluteFilePath();
        // Made empty and private first: the copy holds every password hash.
        QFile f(temporary_);
        // NewOnly makes the open fail if the file exists, so an earlier file is not overwritten.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !f.setPermissions(owner_only))
            fail(QStringLiteral("A mentés fájlja nem írható (%1): %2").arg(QDir::toNativeSeparators(temporary_), f.errorString()));
    }
    // Failure can come before or after the rename, so both names are tried; removing a file that
    // does not exist does nothing.
    ~backup_file()
    {
        if (!kept_) {
            QFile::remove(temporary_);
            QFile::remove(final_);
        }
    }
    backup_file(const backup_file &) = delete;
    backup_file &operator=(const backup_file &) = delete;

    const QString &temporary() const { return temporary_; }
    const QString &path() const { return final_; }

    // The whole copy takes its name; returns its size.
    qint64 complete()
    {
        // The permissions are set again in case the writer changed or recreated the file.
        // QFile::rename does not replace an existing target but returns false, which ends in the
        // error below.
        QFile f(temporary_);
        f.setPermissions(owner_only);
        if (!f.rename(final_))
            fail(QStringLiteral("A mentés fájlja nem nevezhető át (%1): %2").arg(QDir::toNativeSeparators(final_), f.errorString()));
        return QFileInfo(final_).size();
    }
    // Called last: even a completed and renamed file is deleted if this was not reached.
    void keep() { kept_ = true; }

private:
    QString final_;
    QString temporary_;
    bool kept_ = false;
};

// When the open could not even allocate a handle there is no connection to ask, so the text comes
// from the result code.
QString sqlite_message(sqlite3 *db, int rc)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

// The database as it stood when the copy began: one step copies every page
// under one read transaction, and in WAL mode the other connections go on
// writing meanwhile.
void copy_sqlite(db::sqlite_connection &source, const QString &target)
{
    sqlite3 *dest = nullptr;
    // Without SQLITE_OPEN_CREATE the file must already exist, so the copy goes into the one
    // backup_file made with its restricted permissions.
    int rc = sqlite3_open_v2(target.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE, nullptr);
    // Refers to the handle itself and runs on every exit, because SQLite wants a handle closed
    // even after a failed open; closing a null one is a no-op.
    struct closer {
        sqlite3 *&db;
        ~closer() { sqlite3_close_v2(db); }
    } close_dest{dest};
    if (rc != SQLITE_OK)
        fail(QStringLiteral("A mentés fájlja nem nyitható meg: %1").arg(sqlite_message(dest, rc)));
    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", source.handle(), "main");
    if (!backup)
        fail(QStringLiteral("Az adatbázis mentése nem indítható: %1").arg(sqlite_message(dest, SQLITE_ERROR)));
    // The -1 asks for all pages in one step. SQLITE_DONE is the only success, so a busy or locked
    // source ends in the error. The finish call comes before the test so that the backup object is
    // released either way.
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("Az adatbázis mentése nem sikerült: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    // One self-contained file, whatever journal the shared database keeps.
    sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);

    // quick_check returns the single row "ok" for a sound database and a row per problem
    // otherwise. If the statement cannot be prepared the list stays empty, which also differs from
    // "ok" and fails the backup.
    sqlite3_stmt *check = nullptr;
    QStringList problems;
    if (sqlite3_prepare_v2(dest, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK) {
        while (sqlite3_step(check) == SQLITE_ROW)
            problems << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)));
    }
    sqlite3_finalize(check);
    if (problems != QStringList{QStringLiteral("ok")})
        fail(QStringLiteral("A mentés ellenőrzése hibát talált: %1").arg(problems.join(QStringLiteral("; "))));
}

// A field of a password file line: backslash and colon escaped.
QString passfile_field(const QString &v)
{
    QString out = v;
    // Backslashes go first, otherwise the ones added before colons would be doubled too. The value
    // a\b:c becomes a\\b\:c.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u':', QStringLiteral("\\:"));
    return out;
}

// Reads the number after "(PostgreSQL)" in the version output, so "pg_dump (PostgreSQL) 16.2"
// gives 16. A program that does not start, exits with an error or prints something else is
// refused.
int major_version_of_pg_dump(const QString &program)
{
    QProcess p;
    p.start(program, {QStringLiteral("--version")});
    if (!p.waitForStarted(10000))
        fail(QStringLiteral("A pg_dump program nem található: %1").arg(program));
    p.waitForFinished(30000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    static const QRegularExpression version(QStringLiteral(R"(\(PostgreSQL\)\s+(\d+))"));
    const auto m = version.match(out);
    if (p.exitCode() != 0 || !m.hasMatch())
        fail(QStringLiteral("A pg_dump program változata nem állapítható meg: %1").arg(program));
    return m.captured(1).toInt();
}

void dump_postgres(db::postgres_connection &conn, const QString &target)
{
    const backup_settings &s = settings();
    const int client = major_version_of_pg_dump(s.pg_dump);
    // The server reports its version as one number, so 160002 divided by 10000 gives 16. pg_dump
    // refuses a server of a newer major version than its own; testing it first gives the user a
    // clear message.
    const int server = static_cast<int>(conn.query(QStringLiteral("SHOW server_version_num")).scalar().to_text().toInt() / 10000);
    if (client < server)
        fail(QStringLiteral("A pg_dump program (%1) régebbi, mint az adatbázis-kiszolgáló (%2): a mentéshez legalább %2-es "
                            "pg_dump kell.")
                 .arg(client)
                 .arg(server));

    const db::connection_string &cs = conn.opened_with();
    // The password reaches pg_dump through a file only this user can read,
    // never on its command line or in its environment.
    QTemporaryFile passfile(QDir::temp().filePath(QStringLiteral("pakro-pgpass-XXXXXX")));
    if (!passfile.open())
        fail(QStringLiteral("A jelszófájl nem hozható létre: %1").arg(passfile.errorString()));
    // On Unix, libpq ignores a password file that group or others can access, so these permissions
    // are also needed for the login to work.
    passfile.setPermissions(owner_only);
    // The wildcards stand for host, port and database, so the line matches whatever the
    // environment below names; only the user has to agree.
    passfile.write((QStringLiteral("*:*:*:") + passfile_field(cs.value(QStringLiteral("Uid"))) + u':' +
                    passfile_field(cs.value(QStringLiteral("Pwd"))) + u'\n')
                       .toUtf8());
    // pg_dump reads the file by name, so the buffered line must be on disk before it starts. The
    // file is deleted when this function returns, after the process has ended.
    passfile.flush();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited values would interfere: PGPASSWORD takes precedence over the password file, a
    // service could supply other connection settings, and PGOPTIONS would alter the session.
    for (const char *k : {"PGPASSWORD", "PGSERVICE", "PGSERVICEFILE", "PGOPTIONS"})
        env.remove(QString::fromLatin1(k));
    if (!cs.host().isEmpty())
        env.insert(QStringLiteral("PGHOST"), cs.host());
    env.insert(QStringLiteral("PGPORT"), QString::number(cs.port()));
    env.insert(QStringLiteral("PGDATABASE"), cs.value(QStringLiteral("Initial Catalog")));
    env.insert(QStringLiteral("PGUSER"), cs.value(QStringLiteral("Uid")));
    env.insert(QStringLiteral("PGSSLMODE"), cs.encrypt() ? QStringLiteral("require") : QStringLiteral("disable"));
    env.insert(QStringLiteral("PGPASSFILE"), passfile.fileName());
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));

    // With --no-password a missing or wrong password ends in an error instead of a prompt that
    // nobody would answer.
    QStringList args = {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                        QStringLiteral("--file=") + target};
    const QString schema = cs.value(QStringLiteral("Schema"));
    // Without a schema in the connection string the dump covers the whole database.
    if (!schema.isEmpty())
        args << QStringLiteral("--schema=") + schema;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(s.pg_dump, args);
    if (!p.waitForStarted(10000))
        fail(QStringLiteral("A pg_dump program nem található: %1").arg(s.pg_dump));
    // No time limit, since the length of a dump depends on the size of the database.
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // The program's own error output explains most; the text from QProcess is used when it
        // printed nothing, as after a crash.
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        fail(QStringLiteral("A pg_dump nem sikerült: %1").arg(why.isEmpty() ? p.errorString() : why));
    }
}

// The log row comes only after the copy is whole; a row that cannot be written
// takes the file with it.
void write_row(db::Connection &c, backup_file &file, const QString &note)
{
    db::in_transaction(c, [&] {
        c.execute(QStringLiteral("INSERT INTO backup_log (file_name, note) VALUES (?, ?)"),
                  {Value(QDir::toNativeSeparators(file.path())), Value(note)});
    });
    // Reached only when the transaction has gone through. If the insert throws, the file is still
    // unkept and its destructor deletes it.
    file.keep();
}

// Accepts only kind 1, a full backup, and returns an empty result. In both branches complete() is
// evaluated as an argument of write_row, so the file has its final name and size before the log
// row is written.
db::proc_result backup_database(db::Connection &c, std::vector<db::proc_param> &p)
{
    const procedure_args a("backup_database", p);
    if (a.required_integer(0, "@kind") != 1)
        fail(QStringLiteral("A backup_database eljárás csak teljes mentést (1) készít."));

    if (auto *lite = dynamic_cast<db::sqlite_connection *>(&c)) {
        backup_file file(settings().folder, QStringLiteral("db"));
        copy_sqlite(*lite, file.temporary());
        write_row(c, file, QStringLiteral("Teljes mentés (SQLite másolat), %1 byte").arg(file.complete()));
    } else if (auto *pg = dynamic_cast<db::postgres_connection *>(&c)) {
        backup_file file(settings().folder, QStringLiteral("dump"));
        dump_postgres(*pg, file.temporary());
        write_row(c, file, QStringLiteral("Teljes mentés (pg_dump), %1 byte").arg(file.complete()));
    } else {
        fail(QStringLiteral("Ez az adatbázis nem menthető."));
    }
    return {};
}

} // namespace

void set_backup_settings(const backup_settings &s)
{
    settings() = s;
}

const backup_settings &current_backup_settings()
{
    return settings();
}

// Must run before the procedure can be called by name. It is registered with its own transaction
// handling because write_row opens one just for the log row, after the long copy is over.
void register_backup_procedure()
{
    db::register_procedure(QStringLiteral("backup_database"), backup_database, db::procedure_transaction::own);
}

} // namespace server
