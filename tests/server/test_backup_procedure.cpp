/*
 * Runs the stored procedure dbo.backup_database against a test database and checks what it leaves
 * behind: the backup file, its permissions and its row in backup_log. A test hands the folder and
 * the pg_dump program to set_backup_settings, calls backup(), keeps the text of a thrown
 * db::error, then looks at the folder and the log. The success case opens or restores the file and
 * compares row counts with the source. Two tests run on PostgreSQL alone and can put a shell
 * script in place of pg_dump. Settings do not travel with the connection, so they must be set
 * before backup() is called.
 */
#include "db/connection.h"
#include "server/procedures/backup_procedure.h"
#include "server/procedures/register.h"
#include "server/schema.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <map>
#include <thread>

using core::Value;

namespace {

void backup(db::Connection &c, const Value &kind = Value(1))
{
    std::vector<db::proc_param> p{kind};
    c.call_procedure(QStringLiteral("dbo.backup_database"), p);
}

// The table text is pasted into the SQL as it stands, so a name with capitals or a reserved word
// must arrive already quoted, as row_counts does it.
int count(db::Connection &c, const QString &table)
{
    return static_cast<int>(c.query(QStringLiteral("SELECT count(*) FROM ") + table).scalar().to_int());
}

// Hidden files are listed too, so a half-written dot file left by a backup would show. Subfolders
// are not listed, and a folder that does not exist gives the same empty list as an empty one.
QStringList files_in(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Every table of a database with its number of rows.
std::map<QString, int> row_counts(db::Connection &c)
{
    // Both queries leave out views and the backend's own tables. On PostgreSQL the tables are
    // those of current_schema(), so two databases compare well only when both connections resolve
    // to the same schema name.
    const QString tables = c.kind() == db::backend::sqlite
                               ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")
                               : QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'");
    std::map<QString, int> out;
    for (const auto &row : c.query(tables).rows) {
        const QString name = row[0].to_text();
        out[name] = count(c, QStringLiteral("\"%1\"").arg(name));
    }
    return out;
}

// A PostgreSQL database made for one restore and dropped afterwards.
struct restored_database {
    db::connection_string cs;
    QString name;
    // The new database lives on the same server as the source: the connection string is copied and
    // only its catalog changes, so host, port, user and schema stay as they were.
    explicit restored_database(const test::test_database &source)
    {
        name = QStringLiteral("pakro_restore_%1").arg(QRandomGenerator::global()->generate() % 1000000);
        auto admin = source.connect();
        admin->execute_script(QStringLiteral("CREATE DATABASE ") + name);
        cs = source.connection_string();
        cs.set(QStringLiteral("Initial Catalog"), name);
    }
    ~restored_database()
    {
        // PostgreSQL refuses to drop the database a session is connected to, so the drop goes
        // through the base connection of PAKRO_TEST_PG and not through cs.
        auto base = *db::connection_string::parse(QString::fromUtf8(qgetenv("PAKRO_TEST_PG")));
        // An exception leaving a destructor ends the program, so a failed drop is swallowed. FORCE
        // cuts off sessions still open on the copy, which happens when a check returns early.
        try {
            db::open(base)->execute_script(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        } catch (...) {
        }
    }
    // Loads the file into the empty database with --no-owner, so the roles of the source need not
    // exist. No password goes with the call: pg_restore must find one in its environment or be let
    // in without. The error text is filled on success too, since warnings also go to stderr.
    bool restore(const QString &file, QString *error)
    {
        QProcess p;
        p.start(QStringLiteral("pg_restore"), {QStringLiteral("--no-owner"), QStringLiteral("-h"), cs.host(), QStringLiteral("-p"),
                                               QString::number(cs.port()), QStringLiteral("-U"), cs.value(QStringLiteral("Uid")),
                                               QStringLiteral("-d"), name, file});
        p.waitForFinished(120000);
        *error = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
};

// A stand-in for pg_dump that writes down how it was called.
QString fake_pg_dump(const QString &dir, const QString &version)
{
    const QString path = QDir(dir).filePath(QStringLiteral("pg_dump"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Asked for its version, the script answers and exits before it touches the log, so a file
    // named called proves that a real dump was requested. The password file is printed with printf
    // because echo in some shells would change its backslashes. The last line writes a few bytes
    // to the --file= target, so the caller finds a dump there.
    f.write(QStringLiteral("#!/bin/sh\n"
                           "if [ \"$1\" = \"--version\" ]; then echo \"pg_dump (PostgreSQL) %1\"; exit 0; fi\n"
                           "log=\"%2/called\"\n"
                           "echo \"args: $*\" > \"$log\"\n"
                           "echo \"pgpassword: ${PGPASSWORD:-none}\" >> \"$log\"\n"
                           "echo \"sslmode: $PGSSLMODE\" >> \"$log\"\n"
                           "echo \"passfile mode: $(stat -c %a \"$PGPASSFILE\")\" >> \"$log\"\n"
                           "printf 'passfile: %s\\n' \"$(cat \"$PGPASSFILE\")\" >> \"$log\"\n"
                           "echo \"passfile path: $PGPASSFILE\" >> \"$log\"\n"
                           "for a in \"$@\"; do case \"$a\" in --file=*) echo dump > \"${a#--file=}\";; esac; done\n")
                .arg(version, dir)
                .toUtf8());
    // Closing flushes the script to disk and drops the write handle. Linux will not execute a file
    // that is still open for writing.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Holds when the owner has a read or write bit and neither group nor others have one: 0600 passes,
// 0640 and 0604 fail. Execute bits are not looked at.
bool private_file(const QString &path)
{
    const auto p = QFile::permissions(path);
    return (p & (QFileDevice::ReadOwner | QFileDevice::WriteOwner)) &&
           !(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}

} // namespace

class test_backup_procedure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. The procedures are called by name, so they must be
    // registered by then.
    void initTestCase() { server::register_procedures(); }

    // Another workstation keeps inserting shipments: the backup holds every
    // row committed before it began, restores whole, and is named once in the log.
    void a_backup_beside_a_writer_holds_every_committed_row()
    {
        PAKRO_NEED_DATABASE();
        test::test_database db;
        server::init_db(db.conn());
        QTemporaryDir folder;
        server::set_backup_settings({folder.path(), QStringLiteral("pg_dump")});
        for (int i = 0; i < 500; ++i)
            db.conn().execute(QStringLiteral("INSERT INTO pickup (tracking_number) VALUES (?)"), {Value(QStringLiteral("E%1").arg(i))});

        // These two are shared between the threads and therefore atomic. writer_error is a plain
        // string, so it may be read only after join().
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        QString writer_error;
        // The second connection is opened here on the test's thread and moves into the closure.
        // The other locals are captured by reference, so the thread must be joined before this
        // method returns. A db::error is kept as text because an exception leaving a thread
        // function terminates the program.
        std::thread writer([&, other = db.connect()] {
            try {
                for (int i = 0; !stop; ++i) {
                    other->execute(QStringLiteral("INSERT INTO pickup (tracking_number) VALUES (?)"), {Value(QStringLiteral("W%1").arg(i))});
                    ++written;
                }
            } catch (const db::error &e) {
                writer_error = e.message();
            }
        });
        // The counter rises after an insert has returned, so at 50 the writer is truly at work
        // when the backup starts.
        while (written < 50)
            QThread::msleep(5);
        // A lower bound for the copy: these rows were visible before the backup was called.
        const int before = count(db.conn(), QStringLiteral("pickup"));
        QString error;
        // The error is kept and checked after join(). A failing QVERIFY returns at once, and
        // destroying a thread that is still joinable would end the program.
        try {
            backup(db.conn());
        } catch (const db::error &e) {
            error = e.message();
        }
        stop = true;
        writer.join();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(writer_error.isEmpty(), qPrintable(writer_error));

        const auto log = db.conn().query(QStringLiteral("SELECT file_name, note, backup_date FROM backup_log"));
        QCOMPARE(log.rows.size(), size_t(1));
        const QString file = log.rows[0][0].to_text();
        // The folder must hold the logged file and nothing else, so a leftover temporary or side
        // file fails here.
        QCOMPARE(files_in(folder.path()), QStringList({QFileInfo(file).fileName()}));
        QVERIFY(private_file(file));
        QVERIFY(log.rows[0][1].to_text().contains(QString::number(QFileInfo(file).size())));
        QVERIFY(!log.rows[0][2].is_null());

        std::unique_ptr<db::Connection> copy;
        std::unique_ptr<restored_database> restored;
        // A SQLite backup is itself a database and is opened in place. A PostgreSQL dump has to be
        // restored into a database of its own first.
        if (db.backend() == db::backend::sqlite) {
            db::connection_string cs = db.connection_string();
            cs.set(QStringLiteral("Data Source"), file);
            copy = db::open(cs);
            QCOMPARE(copy->query(QStringLiteral("PRAGMA quick_check")).scalar().to_text(), QStringLiteral("ok"));
        } else {
            restored = std::make_unique<restored_database>(db);
            QString why;
            QVERIFY2(restored->restore(file, &why), qPrintable(why));
            copy = db::open(restored->cs);
        }
        std::map<QString, int> expected = row_counts(db.conn());
        std::map<QString, int> got = row_counts(*copy);
        // The writer went on after the copy began, and the log row came after it.
        const int copied = got.at(QStringLiteral("pickup"));
        QVERIFY(copied >= before);
        QVERIFY(copied <= expected.at(QStringLiteral("pickup")));
        QCOMPARE(got.at(QStringLiteral("backup_log")), 0);
        // These two tables may rightly differ between source and copy. The others must match
        // exactly, and since the maps compare names as well as counts, a table absent from either
        // side fails too.
        for (const char *moved : {"pickup", "backup_log"}) {
            got.erase(QString::fromLatin1(moved));
            expected.erase(QString::fromLatin1(moved));
        }
        QCOMPARE(got, expected);
        // restored is declared after copy and so is destroyed first. Closing the connection here
        // lets its database be dropped with no session of ours left on it.
        copy.reset();
    }

    void a_failed_backup_leaves_no_file_and_no_row_data()
    {
        QTest::addColumn<bool>("folder_under_a_file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder cannot be made") << true << 1 << "A mentések mappája nem hozható létre";
        QTest::newRow("another kind") << false << 2 << "csak teljes mentést (1) készít";
    }
    void a_failed_backup_leaves_no_file_and_no_row()
    {
        PAKRO_NEED_DATABASE();
        QFETCH(bool, folder_under_a_file);
        QFETCH(int, kind);
        QFETCH(QString, message);
        test::test_database db;
        server::init_db(db.conn());
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("fajl")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // In the first case the parent of the folder is the plain file fajl, so creating the
        // folder must fail on either backend.
        const QString folder = folder_under_a_file ? dir.filePath(QStringLiteral("fajl/mentes")) : dir.filePath(QStringLiteral("mentes"));
        server::set_backup_settings({folder, QStringLiteral("pg_dump")});
        QString error;
        try {
            backup(db.conn(), Value(kind));
        } catch (const db::error &e) {
            error = e.message();
        }
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(count(db.conn(), QStringLiteral("backup_log")), 0);
        QCOMPARE(files_in(dir.path()), QStringList({QStringLiteral("fajl")}));
        QVERIFY(files_in(dir.filePath(QStringLiteral("mentes"))).isEmpty());
    }

    void a_pg_dump_that_cannot_serve_is_its_own_failure_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "" << "A pg_dump program nem található";
        QTest::newRow("older than the server") << "9.6.24" << "régebbi, mint az adatbázis-kiszolgáló";
    }
    void a_pg_dump_that_cannot_serve_is_its_own_failure()
    {
        PAKRO_NEED_DATABASE();
        if (test::test_database::current_backend() != db::backend::postgres)
            QSKIP("pg_dump serves PostgreSQL only");
        QFETCH(QString, version);
        QFETCH(QString, message);
        test::test_database db;
        server::init_db(db.conn());
        QTemporaryDir dir;
        // The first case points at a program in a folder that was not made. The second gets a
        // script that runs but reports 9.6.24.
        const QString program = version.isEmpty() ? dir.filePath(QStringLiteral("nincs/pg_dump")) : fake_pg_dump(dir.path(), version);
        server::set_backup_settings({dir.filePath(QStringLiteral("mentes")), program});
        QString error;
        try {
            backup(db.conn());
        } catch (const db::error &e) {
            error = e.message();
        }
        QVERIFY2(error.contains(message), qPrintable(error));
        // The older program may be asked for its version, but the dump itself must not be started.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("called"))));
        QCOMPARE(count(db.conn(), QStringLiteral("backup_log")), 0);
        QVERIFY(files_in(dir.filePath(QStringLiteral("mentes"))).isEmpty());
    }

    // The password goes through a private file of its own, never on the
    // command line; the connection's TLS mode and schema go with the call.
    void pg_dump_gets_the_password_through_a_private_file()
    {
        PAKRO_NEED_DATABASE();
        if (test::test_database::current_backend() != db::backend::postgres)
            QSKIP("pg_dump serves PostgreSQL only");
        test::test_database db;
        server::init_db(db.conn());
        QTemporaryDir dir;
        // Version 99.1 is meant to lie above the server's, so the version check lets the script
        // through to the dump call.
        server::set_backup_settings({dir.filePath(QStringLiteral("mentes")), fake_pg_dump(dir.path(), QStringLiteral("99.1"))});
        db::connection_string cs = db.connection_string();
        // The colon and the backslash are the two characters that must be escaped in a PostgreSQL
        // password file. The server has to accept this invented password, so the test needs one
        // that does not check it.
        cs.set(QStringLiteral("Pwd"), QStringLiteral("ti:tok\\1"));
        auto with_password = db::open(cs);
        backup(*with_password);

        QFile called(dir.filePath(QStringLiteral("called")));
        QVERIFY(called.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(called.readAll()).split(u'\n');
        const QString args = lines.filter(QStringLiteral("args: ")).value(0);
        QVERIFY(!args.contains(QStringLiteral("ti:tok")));
        QVERIFY(args.contains(QStringLiteral("--format=custom")));
        QVERIFY(args.contains(QStringLiteral("--schema=") + cs.value(QStringLiteral("Schema"))));
        QVERIFY(lines.contains(QStringLiteral("pgpassword: none")));
        QVERIFY(lines.contains(QStringLiteral("sslmode: disable")));
        QVERIFY(lines.contains(QStringLiteral("passfile mode: 600")));
        // Host, port and database are wildcards. Without the C++ escapes the password reads
        // ti\:tok\\1, which is ti:tok\1 with a backslash put before the colon and before the
        // backslash.
        QVERIFY(lines.contains(QStringLiteral("passfile: *:*:*:%1:ti\\:tok\\\\1").arg(cs.value(QStringLiteral("Uid")))));
        // The label "passfile path: " is 15 characters long. The path must be proved non-empty
        // first, or the check that the file is gone would pass with nothing to look for.
        const QString passfile = lines.filter(QStringLiteral("passfile path: ")).value(0).mid(15);
        QVERIFY(!passfile.isEmpty());
        QVERIFY(!QFileInfo::exists(passfile));

        const QStringList made = files_in(dir.filePath(QStringLiteral("mentes")));
        QCOMPARE(made.size(), 1);
        QVERIFY(made.front().endsWith(QStringLiteral(".dump")));
        // The script creates the dump by plain shell redirection and sets no mode, so it does not
        // make the file private by itself.
        QVERIFY(private_file(dir.filePath(QStringLiteral("mentes/")) + made.front()));
        QCOMPARE(count(db.conn(), QStringLiteral("backup_log")), 1);
    }
};

QTEST_GUILESS_MAIN(test_backup_procedure)
#include "test_backup_procedure.moc"
