// A PostgreSQL server restarted under an open session, on a throwaway cluster
// of this test's own (the shared test server is never stopped).
#include "adapters/party_tables.h"
#include "db/postgres_connection.h"
#include "server/schema.h"
#include "services/catables.h"
#include "support/scripted_messages.h"
#include "support/test_database.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using core::Value;

namespace {

// Gives the folder that holds pg_ctl, or an empty string when neither the versioned folders nor
// the search path has it. The folder names are sorted as text and walked from the end, so with 15
// and 16 installed 16 is tried first.
QString postgres_bin()
{
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        // A version folder can be there without the server programs, so pg_ctl itself is looked
        // for before the folder is accepted.
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFileInfo::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    const QString ctl = QStandardPaths::findExecutable(QStringLiteral("pg_ctl"));
    return ctl.isEmpty() ? QString() : QFileInfo(ctl).path();
}

// initdb into a temporary folder, on a free loopback port. The server refuses
// to run as root, so a root test runs its commands as the postgres user.
class cluster {
public:
    // Every early return leaves ready_ false instead of throwing, and the test turns that into a
    // skip.
    cluster()
    {
        bin_ = postgres_bin();
        if (bin_.isEmpty() || !dir_.isValid())
            return;
        // A root test made the folder as root, while initdb runs as postgres and has to write into
        // it, so the folder is handed over first.
        if (geteuid() == 0 && QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), dir_.path()}) != 0)
            return;
        // Listening on port 0 lets the system pick a free port. The probe is closed before the
        // server needs the number, and port_ keeps it, so a restarted server answers at the
        // address the open session already has.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return;
        port_ = probe.serverPort();
        probe.close();
        // Trust authentication is what lets the empty Pwd of connection_string() log in. ready_
        // becomes true when both initdb and the first start succeed.
        ready_ = run(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-A"), QStringLiteral("trust"),
                                                QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                                                QStringLiteral("UTF8"), QStringLiteral("--no-sync")})
            && start();
    }
    ~cluster()
    {
        // The data is thrown away, so the immediate mode skips the orderly shutdown. Members are
        // destroyed after this body, so the folder is still there while the server stops and is
        // removed afterwards. The result is ignored, as the server may be down already.
        if (ready_)
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                           QStringLiteral("-w"), QStringLiteral("stop")});
    }
    bool ready() const { return ready_; }
    // Waits (-w) until the server takes connections, so the caller's next statement can reach it.
    // The socket goes into the temporary folder, which the server's user can write to.
    bool start()
    {
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data(), QStringLiteral("-l"), dir_.filePath(QStringLiteral("log")), QStringLiteral("-o"),
                    QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(port_).arg(dir_.path()),
                    QStringLiteral("-w"), QStringLiteral("start")});
    }
    // The fast mode cuts off open sessions instead of waiting for them to leave, which matters
    // because the test keeps its own session open across the stop.
    bool stop()
    {
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    }
    // Names the schema pakro, which a fresh cluster does not have. It has to be created through a
    // connection without that part first.
    db::connection_string connection_string() const
    {
        return *db::connection_string::parse(
            QStringLiteral("Provider=PostgreSQL;Uid=postgres;Pwd=;Initial Catalog=postgres;Data Source=127.0.0.1,%1;Encrypt=no;Schema=pakro")
                .arg(port_));
    }

private:
    QString data() const { return dir_.filePath(QStringLiteral("data")); }
    // True when the tool ended by itself within 60 seconds with exit code 0. A tool that cannot be
    // started, hangs or crashes gives false.
    bool run(const QString &tool, const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(dir_.path());   // the server's user may not enter the build folder
        // The double dash ends runuser's own options, so that -D and the rest reach the tool.
        if (geteuid() == 0)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                                           bin_ + u'/' + tool} + args);
        else
            p.start(bin_ + u'/' + tool, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir dir_;
    QString bin_;
    int port_ = 0;
    bool ready_ = false;
};

} // namespace

class test_reconnect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One long scenario on a single session: a restart with an edit pending, a restart between
    // plain queries, and a server that stays down for a while. Each part relies on the connection
    // the part before it has recovered.
    void a_restarted_server_is_met_again()
    {
        PAKRO_NEED_DATABASE();
        if (test::test_database::current_backend() != db::backend::postgres)
            QSKIP("a database file has no server to restart");
        cluster pg;
        if (!pg.ready())
            QSKIP("no PostgreSQL server programs to make a cluster with");
        {
            // Opened without the schema part, since this connection is the one that creates the
            // schema.
            auto admin = db::open(*db::connection_string::parse(pg.connection_string().text().replace(";Schema=pakro", "")));
            admin->execute_script("CREATE SCHEMA pakro");
        }
        db::connection_string cs = pg.connection_string();
        // A value easy to recognise: after the reconnect the new server session must report 7s,
        // which shows that the setting was applied again.
        cs.set("Lock Timeout", "7");
        auto conn = db::open(cs);
        server::create_tables(*conn, {&adapters::courier});
        conn->execute("INSERT INTO courier (name, active) VALUES ('Zoli', 1)");
        test::scripted_messages m;
        core::DataSession session;
        QTemporaryDir home;
        services::settings_record ini{session, home.path()};
        services::catables ca(*conn, session, ini);
        const QString count = QStringLiteral("SELECT COUNT(*) FROM courier WHERE active = ?");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ca.execute_scalar_sql_command(count, {Value(1)}).to_int(), 1);
        // Running one text three times must have left a prepared statement behind. Otherwise the
        // restart would have nothing to lose and the later counts would prove little. The cast
        // holds because the connection string names PostgreSQL.
        QVERIFY(static_cast<db::postgres_connection &>(*conn).prepared_statements() > 0);

        // an edit is pending when the server restarts
        ca.open_courier();
        core::Cursor &c = *session.find("ccourier");
        c.set("name", Value("Zoltán"));
        QVERIFY(pg.stop() && pg.start());
        // The first save after the restart fails with a single message. The edit stays pending
        // with its new value and no transaction is left open, so the user can simply repeat the
        // step.
        QVERIFY(!ca.table_update("ccourier"));
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY2(m.boxes[0].text.contains(QString::fromUtf8("A kapcsolat az SQL kiszolgálóval megszakadt")), qPrintable(m.boxes[0].text));
        QVERIFY(c.has_pending());
        QCOMPARE(c.get("name").to_text(), QString::fromUtf8("Zoltán"));
        QVERIFY(!conn->in_transaction());
        // the step again: connected anew, the edit is saved
        QVERIFY(ca.table_update("ccourier"));
        QVERIFY(!c.has_pending());
        QCOMPARE(conn->query("SELECT name FROM courier").scalar().to_text(), QString::fromUtf8("Zoltán"));
        // the session's settings and kept statements are there again
        QCOMPARE(conn->query("SELECT current_setting('lock_timeout')").scalar().to_text(), QStringLiteral("7s"));
        QCOMPARE(conn->query("SELECT current_schema()").scalar().to_text(), QStringLiteral("pakro"));
        // Prepared statements end with the server session, so the same text has to work both at
        // its first use on the new session and when repeated.
        QCOMPARE(ca.execute_scalar_sql_command(count, {Value(1)}).to_int(), 1);
        QCOMPARE(ca.execute_scalar_sql_command(count, {Value(1)}).to_int(), 1);

        // outside a unit of work the failing call connects again at once
        m.clear();
        QVERIFY(pg.stop() && pg.start());
        // The interrupted call itself is not repeated: it gives null and one message. The call
        // after it finds a working connection.
        QVERIFY(ca.execute_scalar_sql_command(count, {Value(1)}).is_null());
        QCOMPARE(m.boxes.size(), size_t(1));
        QVERIFY(m.boxes[0].text.contains(QString::fromUtf8("megszakadt")));
        QCOMPARE(ca.execute_scalar_sql_command(count, {Value(1)}).to_int(), 1);

        // a server that is still down: told so, and found once it answers
        m.clear();
        QVERIFY(pg.stop());
        // Each call made while the server is down shows its own box. The second one has a
        // different text, saying that the server does not answer yet.
        QVERIFY(ca.execute_scalar_sql_command(count, {Value(1)}).is_null());
        QVERIFY(ca.execute_scalar_sql_command(count, {Value(1)}).is_null());
        QCOMPARE(m.boxes.size(), size_t(2));
        QVERIFY(m.boxes[1].text.contains(QString::fromUtf8("még nem válaszol")));
        QVERIFY(pg.start());
        QCOMPARE(ca.execute_scalar_sql_command(count, {Value(1)}).to_int(), 1);
    }
};

QTEST_GUILESS_MAIN(test_reconnect)
#include "test_reconnect.moc"
