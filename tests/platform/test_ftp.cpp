/*
 * Uploads files with platform::ftp_upload to a separate ftp_server.py process and checks the
 * signals, the final result and the file that arrived in the server's folder. A test starts the
 * server, writes a source file, attaches its spies before start() and then takes the outcome from
 * the finished signal through result_of(). Problems found at once make start() return false with a
 * text in error(); later ones come only with finished. Where a test must act on a transfer under
 * way, the server's --read-limit slows it down and the first progress signal marks the moment.
 */
#include "peer_process.h"
#include "platform/ftp.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using test::peer_process;

namespace {

const QString user = QStringLiteral("pakro");
// The ő is outside Latin-1, so the login works only if client and server agree on the encoding.
const QString password = QString::fromUtf8("Fel-töltő7");

// The fixed seed gives the same bytes in each run, so a failure can be repeated. The values span 0
// to 255, line ends among them, so a transfer that converted text would damage the content
// visibly.
QByteArray random_bytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(12);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(gen.bounded(256));
    return b;
}

// The name has a space and an accented letter to try the handling of local paths. The file is
// always the same one within a folder, so a second call overwrites the first source. If it can't
// be opened, the path is still returned and start() is left to fail.
QString write_source(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromUtf8("mentés 2024.zip"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ca_file decides two things: which certificate is accepted and whether a plain login is
// allowed. A test that wants a plain server refused must therefore turn allow_plain_login off
// itself.
platform::ftp_settings account(int port, bool passive, const QString &ca_file = {})
{
    platform::ftp_settings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.login = user;
    s.password = password;
    s.passive = passive;
    s.ca_file = ca_file;
    s.connect_timeout_seconds = 10;
    // The loopback servers without a certificate take the login in the clear.
    s.allow_plain_login = ca_file.isEmpty();
    return s;
}

// Takes the result out of the spy, which leaves it empty for the next upload or for a check that
// no second finish comes. On a timeout it returns a failed result with -1 in both numbers, so the
// calling test fails with a readable text.
platform::ftp_result result_of(QSignalSpy &finished, int timeout_ms = 30000)
{
    // wait() sees only signals that come after it is called, so one that has already arrived must
    // be looked for first.
    if (finished.isEmpty() && !finished.wait(timeout_ms))
        return {false, -1, -1, "no finished signal"};
    return finished.takeFirst().at(0).value<platform::ftp_result>();
}

} // namespace

class test_ftp : public QObject {
    Q_OBJECT
private:
    QTemporaryDir certs_;

private Q_SLOTS:
    // Qt Test calls this once before the other tests; if it fails, they are not run. The folder is
    // a member, so the certificate lasts as long as the test object.
    void initTestCase() { QVERIFY2(test::make_certificate(certs_.path()), "openssl made no certificate"); }

    void upload_over_tls_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    // The two rows differ in who opens the data connection: in passive mode the client connects to
    // the server, in active mode the server connects back to the client. Both must work over TLS.
    void upload_over_tls()
    {
        QFETCH(bool, passive);
        QTemporaryDir folder;
        QTemporaryDir local;
        // The server presents the same cert.pem that the client gets as its CA file, so the
        // certificate vouches for itself.
        peer_process server("ftp_server.py", {"--folder", folder.path(), "--user", user, "--password", password, "--cert",
                                              certs_.filePath("cert.pem"), "--key", certs_.filePath("key.pem")});
        QVERIFY(server.port() > 0);
        const QByteArray bytes = random_bytes(300000);
        const QString source = write_source(local, bytes);

        platform::ftp_upload up;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        QSignalSpy progress(&up, &platform::ftp_upload::progress);
        QSignalSpy stages(&up, &platform::ftp_upload::stage_changed);
        QVERIFY2(up.start(account(server.port(), passive, certs_.filePath("cert.pem")), source, QString::fromUtf8("mentés 2024.zip")),
                 qPrintable(up.error()));
        QVERIFY(up.running());
        QCOMPARE(up.source_size(), qint64(300000));
        const auto r = result_of(finished);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.bytes_sent, qint64(300000));
        QCOMPARE(r.error_code, 0);
        QVERIFY(!up.running());
        QCOMPARE(read(folder.filePath(QString::fromUtf8("mentés 2024.zip"))), bytes);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(300000));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(300000));
        // Only the first and the last stage are fixed; those between them may vary.
        QCOMPARE(stages.first().at(0).value<platform::ftp_stage>(), platform::ftp_stage::connecting);
        QCOMPARE(stages.last().at(0).value<platform::ftp_stage>(), platform::ftp_stage::sending);
    }

    void plain_server_and_a_subfolder()
    {
        QTemporaryDir folder;
        QTemporaryDir local;
        // The subfolder is made beforehand, so the test does not depend on the upload creating it.
        QVERIFY(QDir(folder.path()).mkdir("bejovo"));
        // Without --cert and --key the server offers no TLS, and account() without a CA file
        // allows the plain login.
        peer_process server("ftp_server.py", {"--folder", folder.path(), "--user", user, "--password", password});
        QVERIFY(server.port() > 0);
        const QString source = write_source(local, "kicsi");
        platform::ftp_upload up;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        QVERIFY(up.start(account(server.port(), true), source, "bejovo/adat.txt"));
        const auto r = result_of(finished);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(read(folder.filePath("bejovo/adat.txt")), QByteArray("kicsi"));
    }

    // A password goes over TLS or not at all, unless the account allows a plain login.
    void a_plain_server_gets_no_password_unless_allowed()
    {
        QTemporaryDir folder;
        QTemporaryDir local;
        peer_process server("ftp_server.py", {"--folder", folder.path(), "--user", user, "--password", password});
        QVERIFY(server.port() > 0);
        platform::ftp_upload up;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        // The same upload object serves both rounds, so it must be ready for a new start() after a
        // failure.
        for (const bool passive : {true, false}) {
            platform::ftp_settings s = account(server.port(), passive);
            s.allow_plain_login = false;
            QVERIFY(up.start(s, write_source(local, "titok"), "x.txt"));
            const auto r = result_of(finished);
            QVERIFY(!r.ok);
            QVERIFY2(r.error.startsWith(QString::fromUtf8("A feltöltés nem sikerült: a kiszolgáló nem kínál titkosított kapcsolatot")),
                     qPrintable(r.error));
            // The message has to name the setting that would permit the login, so that the user
            // can find it.
            QVERIFY2(r.error.contains(QStringLiteral("plain_login")), qPrintable(r.error));
            QVERIFY(QDir(folder.path()).isEmpty());
        }
    }

    // The login's refused AUTH TLS is not the cause of a later broken transfer.
    void a_broken_upload_names_its_own_cause()
    {
        QTemporaryDir folder;
        QTemporaryDir local;
        peer_process server("ftp_server.py", {"--folder", folder.path(), "--user", user, "--password", password,
                                              "--read-limit", "200000"});
        QVERIFY(server.port() > 0);
        platform::ftp_upload up;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        QSignalSpy progress(&up, &platform::ftp_upload::progress);
        // The source is 100 times the read limit (20000000 against 200000), so the transfer is far
        // from done when the server is stopped.
        QVERIFY(up.start(account(server.port(), true), write_source(local, random_bytes(20000000)), "nagy.zip"));
        // Progress shows that the login, with its refused AUTH TLS, is over. Stopping the server
        // earlier would test a failed login instead.
        QVERIFY(progress.wait(10000));
        server.stop();
        const auto r = result_of(finished);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QString::fromUtf8("A feltöltés nem sikerült: ")), qPrintable(r.error));
        QVERIFY2(!r.error.contains(QStringLiteral("AUTH")) && !r.error.contains(QStringLiteral("500")), qPrintable(r.error));
    }

    void refused_login_is_reported()
    {
        QTemporaryDir folder;
        QTemporaryDir local;
        // The server expects another password than account() sends. 530 is the FTP reply for a
        // login that was not accepted, and it must come through both as the code and in the text,
        // without the password.
        peer_process server("ftp_server.py", {"--folder", folder.path(), "--user", user, "--password", "masik"});
        QVERIFY(server.port() > 0);
        platform::ftp_upload up;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        QVERIFY(up.start(account(server.port(), true), write_source(local, "x"), "x.txt"));
        const auto r = result_of(finished);
        QVERIFY(!r.ok);
        QCOMPARE(r.error_code, 530);
        QVERIFY2(r.error.contains("530"), qPrintable(r.error));
        QVERIFY(!r.error.contains(password));
        QCOMPARE(r.bytes_sent, qint64(0));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    void stopped_server_stalls_and_a_restart_starts_over()
    {
        QTemporaryDir folder;
        QTemporaryDir local;
        peer_process server("ftp_server.py", {"--folder", folder.path(), "--user", user, "--password", password});
        QVERIFY(server.port() > 0);
        const QByteArray bytes = random_bytes(200000);
        const QString source = write_source(local, bytes);
        // Paused before the upload starts, the server takes part in no login, so no byte of the
        // file can go out and bytes_sent() stays 0.
        server.pause();

        platform::ftp_upload up;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        QSignalSpy stalled(&up, &platform::ftp_upload::stalled);
        // The last argument is the stall limit, kept at 1 so that two signals fit into the waits
        // below.
        QVERIFY(up.start(account(server.port(), true), source, "mentes.zip", 1));
        QVERIFY(stalled.wait(5000));
        // A stall is only a notice: the upload goes on waiting, and the caller decides whether to
        // restart or cancel.
        QVERIFY(finished.isEmpty());
        QCOMPARE(up.bytes_sent(), qint64(0));
        // Nothing moves further: the signal comes again.
        QVERIFY(stalled.wait(5000));

        server.resume();
        // restart() takes no arguments: it repeats the upload with the account, source and remote
        // name given to start(). The server is resumed first so that the new attempt gets its
        // answers.
        QVERIFY(up.restart());
        const auto r = result_of(finished);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.bytes_sent, qint64(200000));
        QCOMPARE(read(folder.filePath("mentes.zip")), bytes);
        // Only one finish: the attempt given up does not report.
        QTest::qWait(200);
        QVERIFY(finished.isEmpty());
    }

    void restart_during_a_transfer_writes_the_file_once()
    {
        QTemporaryDir folder;
        QTemporaryDir local;
        // The file is larger than the read limit (3000000 against 2000000), so the first progress
        // signal comes while part of it is still to be sent.
        peer_process server("ftp_server.py", {"--folder", folder.path(), "--user", user, "--password", password,
                                              "--read-limit", "2000000"});
        QVERIFY(server.port() > 0);
        const QByteArray bytes = random_bytes(3000000);
        const QString source = write_source(local, bytes);
        platform::ftp_upload up;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        QSignalSpy progress(&up, &platform::ftp_upload::progress);
        QVERIFY(up.start(account(server.port(), true), source, "mentes.zip"));
        QVERIFY(progress.wait(10000));
        progress.clear();
        QVERIFY(up.restart());
        // The count falls back to 0 within restart() itself, before the event loop runs again. At
        // the end it must be 3000000, not that plus the bytes of the first attempt, and the file
        // must not hold a repeated beginning.
        QCOMPARE(up.bytes_sent(), qint64(0));
        const auto r = result_of(finished);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.bytes_sent, qint64(3000000));
        QCOMPARE(read(folder.filePath("mentes.zip")), bytes);
    }

    void cancel_reports_the_bytes_sent_so_far()
    {
        QTemporaryDir folder;
        QTemporaryDir local;
        peer_process server("ftp_server.py", {"--folder", folder.path(), "--user", user, "--password", password,
                                              "--read-limit", "200000"});
        QVERIFY(server.port() > 0);
        const QString source = write_source(local, random_bytes(20000000));
        platform::ftp_upload up;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        QSignalSpy progress(&up, &platform::ftp_upload::progress);
        QVERIFY(up.start(account(server.port(), false), source, "nagy.zip"));
        QVERIFY(progress.wait(10000));
        // Some bytes have gone by now, but at this read limit not all 20000000, so the reported
        // count must lie strictly between the two. It must also agree with bytes_sent(), which
        // stays readable after the end.
        up.cancel();
        const auto r = result_of(finished, 10000);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("megszakítva"), qPrintable(r.error));
        QVERIFY(r.bytes_sent > 0);
        QVERIFY(r.bytes_sent < 20000000);
        QCOMPARE(r.bytes_sent, up.bytes_sent());
    }

    void missing_source_and_closed_port()
    {
        platform::ftp_upload up;
        // A source that can't be read is reported by start() itself, so no server is needed here.
        QVERIFY(!up.start(account(21, true), "/nincs/ilyen/fajl.zip", "x.zip"));
        QVERIFY(up.error().contains("/nincs/ilyen/fajl.zip"));

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const int port = closed.serverPort();
        closed.close();
        QTemporaryDir local;
        QSignalSpy finished(&up, &platform::ftp_upload::finished);
        // start() succeeds although nobody listens on the port, because the refused connection
        // shows only later, through finished. The object is the one whose previous start() failed.
        QVERIFY(up.start(account(port, true), write_source(local, "x"), "x.zip"));
        const auto r = result_of(finished);
        QVERIFY(!r.ok);
        // No server has replied here, so error_code must also be set for failures that have no FTP
        // reply code.
        QVERIFY(r.error_code != 0);
        QVERIFY(!r.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(test_ftp)
#include "test_ftp.moc"
