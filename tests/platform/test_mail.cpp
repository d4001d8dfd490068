/*
 * Sends mail through platform::send_mail to a small SMTP server run as a separate process and
 * checks both ends of the exchange. Each test starts the server with its own options, fills in the
 * account and reads the result's ok, error, trace and unreachable. What the server received is
 * read back as JSON from a temporary folder, where an absent file means that nothing was
 * delivered. Tests with a login also search the trace for the password in its encoded forms. One
 * certificate, made before the first test, is shared by those that use TLS.
 */
#include "peer_process.h"
#include "platform/mail.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using test::peer_process;

namespace {

const QString user = QStringLiteral("ertesito@pakro.hu");
// The accented letter makes the UTF-8 bytes matter, both for the login and for the encoded forms
// searched in the trace.
const QString password = QString::fromUtf8("Tit0k-jelszó!");

// Describes an account without a login and, unless a file is given, without a certificate to
// trust; tests add what they need to their own copy.
platform::mail_settings account(int port, const QString &ca_file = {})
{
    platform::mail_settings s;
    s.smtp_host = "127.0.0.1";
    s.smtp_port = port;
    s.from = "ertesito@pakro.hu";
    s.from_name = QString::fromUtf8("Pakró Futárszolgálat Kft.");
    s.smtp_helo = "raktar-gep.pakro.hu";
    s.ca_file = ca_file;
    s.timeout_seconds = 10;
    return s;
}

// Built anew at each call with the same content, so tests can compare the delivered message with
// another notice().
platform::mail_message notice()
{
    return {"kovacs.odon@example.hu", QString::fromUtf8("Csomagja megérkezett: 1234567890 – árvíztűrő tükörfúrógép"),
            QString::fromUtf8("<html><body><p>Tisztelt Kőműves Ödön!</p><p>Küldeménye (1234567890) megérkezett.</p>"
                              "<p>.egy pont a sor elején &amp; ŐŰőű</p></body></html>")};
}

// Gives an empty object when the file is missing, so isEmpty() is the test for "nothing arrived".
// Ask that first: a missing field reads as false or as an empty string.
QJsonObject arrived(const QString &folder, int n = 1)
{
    QFile f(QStringLiteral("%1/message%2.json").arg(folder).arg(n));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Base64 text depends on where the bytes start, so the encoded password does not show up inside
// the encoded AUTH PLAIN answer and each form must be listed. For user "a" and password "b" that
// answer is NUL a NUL b, or "AGEAYg==". The second PLAIN form also names the user in front. The
// user name in clear is left out, because it is the sender address too and rightly appears in MAIL
// FROM.
QStringList credential_forms()
{
    const QByteArray u = user.toUtf8();
    const QByteArray p = password.toUtf8();
    return {password,
            QString::fromLatin1(p.toBase64()),
            QString::fromLatin1(QByteArray('\0' + u + '\0' + p).toBase64()),
            QString::fromLatin1(QByteArray(u + '\0' + u + '\0' + p).toBase64()),
            QString::fromLatin1(u.toBase64())};
}

// A failure here returns to the caller, which continues, but the test still counts as failed.
void verify_masked(const QString &trace)
{
    for (const QString &form : credential_forms())
        QVERIFY2(!trace.contains(form), qPrintable("the trace holds " + form));
}

} // namespace

class test_mail : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so the certificate and its key stay on disk for each test.
    QTemporaryDir certs_;

private Q_SLOTS:
    // Qt Test calls this once before the first test; if it fails, none of them runs.
    void initTestCase() { QVERIFY2(test::make_certificate(certs_.path()), "openssl made no certificate"); }

    void message_arrives_over_starttls_with_login_data()
    {
        QTest::addColumn<QString>("mechanism");
        QTest::newRow("AUTH PLAIN") << "PLAIN";
        QTest::newRow("AUTH LOGIN") << "LOGIN";
    }
    void message_arrives_over_starttls_with_login()
    {
        QFETCH(QString, mechanism);
        QTemporaryDir box;
        // Declared after box, so it is destroyed first and the server is gone before its folder is
        // removed. Only one login mechanism is offered, which forces the client to use the one
        // under test.
        peer_process server("smtp_server.py", {"--folder", box.path(), "--cert", certs_.filePath("cert.pem"), "--key",
                                               certs_.filePath("key.pem"), "--user", user, "--password", password,
                                               "--mechanisms", mechanism});
        QVERIFY(server.port() > 0);
        // The server's own certificate serves as the trusted one, so the connection can be
        // verified without any outside authority.
        auto s = account(server.port(), certs_.filePath("cert.pem"));
        s.auth_login = user;
        s.auth_password = password;
        const auto r = platform::send_mail(s, notice());
        QVERIFY2(r.ok, qPrintable(r.error + "\n" + r.trace));
        QVERIFY(r.error.isEmpty());

        const QJsonObject m = arrived(box.path());
        QVERIFY2(!m.isEmpty(), "no message arrived");
        QVERIFY(m["tls"].toBool());
        QVERIFY(m["authenticated"].toBool());
        QCOMPARE(m["helo"].toString(), QString("raktar-gep.pakro.hu"));
        QCOMPARE(m["mail_from"].toString(), QString("ertesito@pakro.hu"));
        QCOMPARE(m["rcpt_tos"].toArray().first().toString(), QString("kovacs.odon@example.hu"));
        QCOMPARE(m["subject"].toString(), notice().subject);
        QVERIFY(m["from"].toString().contains(QString::fromUtf8("Pakró Futárszolgálat Kft.")));
        QVERIFY(m["from"].toString().endsWith("<ertesito@pakro.hu>"));
        QCOMPARE(m["to"].toString(), QString("kovacs.odon@example.hu"));
        QCOMPARE(m["content_type"].toString(), QString("text/html"));
        // Trimmed because the transfer may add a line end after the body.
        QCOMPARE(m["html"].toString().trimmed(), notice().html_body);

        // In the trace "> " marks lines sent and "< " lines received; 235 is the SMTP reply to an
        // accepted login. The stars show that the secret part was replaced and the line itself
        // kept.
        QVERIFY2(r.trace.contains("> AUTH " + mechanism), qPrintable(r.trace));
        QVERIFY(r.trace.contains("STARTTLS"));
        QVERIFY(r.trace.contains("< 235"));
        QVERIFY(r.trace.contains("****"));
        verify_masked(r.trace);
    }

    void refused_login_is_reported_and_masked()
    {
        QTemporaryDir box;
        // The server expects another password, so the client's correct-looking login is answered
        // with 535.
        peer_process server("smtp_server.py", {"--folder", box.path(), "--cert", certs_.filePath("cert.pem"), "--key",
                                               certs_.filePath("key.pem"), "--user", user, "--password", "masik"});
        QVERIFY(server.port() > 0);
        auto s = account(server.port(), certs_.filePath("cert.pem"));
        s.auth_login = user;
        s.auth_password = password;
        const auto r = platform::send_mail(s, notice());
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("535"), qPrintable(r.error + "\n" + r.trace));
        verify_masked(r.trace);
        // The error goes to people as well, so it is searched for the password like the trace.
        verify_masked(r.error);
        QVERIFY(arrived(box.path()).isEmpty());
    }

    // A server without STARTTLS gets no password, unless the account allows a plain login.
    void a_password_needs_tls_unless_a_plain_login_is_allowed_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("not allowed (the default)") << false;
        QTest::newRow("allowed") << true;
    }
    void a_password_needs_tls_unless_a_plain_login_is_allowed()
    {
        QFETCH(bool, allowed);
        QTemporaryDir box;
        // Started without a certificate, so the server has no STARTTLS to offer although it does
        // expect a login.
        peer_process server("smtp_server.py", {"--folder", box.path(), "--user", user, "--password", password});
        QVERIFY(server.port() > 0);
        auto s = account(server.port());
        s.auth_login = user;
        s.auth_password = password;
        s.allow_plain_login = allowed;
        const auto r = platform::send_mail(s, notice());
        // Checked before the two cases part, because in the allowed case the password really is
        // sent and must still be masked.
        verify_masked(r.trace);
        verify_masked(r.error);
        if (allowed) {
            QVERIFY2(r.ok, qPrintable(r.error + "\n" + r.trace));
            const QJsonObject m = arrived(box.path());
            QVERIFY(!m["tls"].toBool());
            QVERIFY(m["authenticated"].toBool());
            return;
        }
        QVERIFY(!r.ok);
        // The server did answer; the flag is kept for a connection that could not be made.
        QVERIFY(!r.unreachable);
        QVERIFY2(r.error.startsWith(QString::fromUtf8("Az e-mail küldése nem sikerült: a kiszolgáló nem kínál titkosított kapcsolatot")),
                 qPrintable(r.error));
        // The refusal has to come before the login command, not after the server has seen it.
        QVERIFY(!r.trace.contains(QStringLiteral("> AUTH")));
        QVERIFY(arrived(box.path()).isEmpty());
    }

    void plain_server_without_login()
    {
        QTemporaryDir box;
        peer_process server("smtp_server.py", {"--folder", box.path()});
        QVERIFY(server.port() > 0);
        auto s = account(server.port());
        // An account without a HELO name must still be able to send.
        s.smtp_helo.clear();
        const auto r = platform::send_mail(s, notice());
        QVERIFY2(r.ok, qPrintable(r.error + "\n" + r.trace));
        const QJsonObject m = arrived(box.path());
        QVERIFY(!m["tls"].toBool());
        QVERIFY(!m["authenticated"].toBool());
        QCOMPARE(m["subject"].toString(), notice().subject);
        QVERIFY(r.trace.contains("> MAIL FROM:<ertesito@pakro.hu>"));
    }

    void untrusted_certificate_is_not_accepted()
    {
        QTemporaryDir box;
        QTemporaryDir other;
        QVERIFY(test::make_certificate(other.path()));
        peer_process server("smtp_server.py", {"--folder", box.path(), "--cert", certs_.filePath("cert.pem"), "--key",
                                               certs_.filePath("key.pem"), "--user", user, "--password", password});
        QVERIFY(server.port() > 0);
        // Trusts a certificate made separately, so the one the server presents cannot be verified
        // and the sending must stop before login data or message.
        auto s = account(server.port(), other.filePath("cert.pem"));
        s.auth_login = user;
        s.auth_password = password;
        const auto r = platform::send_mail(s, notice());
        QVERIFY(!r.ok);
        QVERIFY(arrived(box.path()).isEmpty());
        verify_masked(r.trace);
    }

    void refused_recipient_gives_the_server_reply()
    {
        QTemporaryDir box;
        peer_process server("smtp_server.py", {"--folder", box.path(), "--refuse", "kovacs.odon@example.hu"});
        QVERIFY(server.port() > 0);
        const auto r = platform::send_mail(account(server.port()), notice());
        QVERIFY(!r.ok);
        // The server's own reply, code and text, is carried into the error, so the reader learns
        // why this address was refused.
        QVERIFY2(r.error.contains(QString::fromUtf8("550 5.1.1 Nincs ilyen postafiók")), qPrintable(r.error));
        QVERIFY(!r.unreachable);
    }

    void bad_input_is_refused_before_connecting_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no host") << "" << "a@pakro.hu" << "b@example.hu" << QString::fromUtf8("SMTP kiszolgáló");
        // A line break inside the address would start a new header line and add a recipient; the
        // whole value is refused, not cut at the break.
        QTest::newRow("header in the recipient") << "127.0.0.1" << "a@pakro.hu" << "b@example.hu\r\nBcc: c@example.hu" << QString::fromUtf8("címzett");
        QTest::newRow("two recipients") << "127.0.0.1" << "a@pakro.hu" << "b@example.hu, c@example.hu" << QString::fromUtf8("címzett");
        QTest::newRow("empty recipient") << "127.0.0.1" << "a@pakro.hu" << " " << QString::fromUtf8("címzett");
        QTest::newRow("bad sender") << "127.0.0.1" << "pakro" << "b@example.hu" << QString::fromUtf8("feladó");
    }
    void bad_input_is_refused_before_connecting()
    {
        QFETCH(QString, host);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        // Port 1 is a placeholder: the input is refused before a connection is tried, which the
        // empty trace at the end confirms.
        auto s = account(1);
        s.smtp_host = host;
        s.from = from;
        auto m = notice();
        m.to = to;
        const auto r = platform::send_mail(s, m);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));
        QVERIFY(r.trace.isEmpty());
    }

    void unreachable_server()
    {
        QTcpServer closed;
        // Port 0 lets the system pick a free port. Once the listener is closed nothing answers
        // there, so the connection is refused quickly and without a fixed port number.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const int port = closed.serverPort();
        closed.close();
        const auto r = platform::send_mail(account(port), notice());
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QString::fromUtf8("Az e-mail küldése nem sikerült: a kiszolgáló nem érhető el."));
        // This flag tells a server that cannot be reached from one that answered and refused.
        QVERIFY(r.unreachable);
    }
};

QTEST_GUILESS_MAIN(test_mail)
#include "test_mail.moc"
