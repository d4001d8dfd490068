/*
 * Runs platform::http_download against a small HTTP server in the same process and checks the
 * returned result, the target file and the names left in the folder. The server lives in the
 * test's own thread, so it answers only while run() or a QTRY macro lets the event loop turn. The
 * request path picks the behaviour: a whole body in pieces, a redirect, a broken transfer,
 * silence, an empty body or a 404. A failed or aborted download must leave an existing target byte
 * for byte as it was, with nothing new beside it.
 */
#include "platform/download.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The letters repeat every 26 bytes, so misplaced pieces show up in a comparison. 50000 leaves 2
// when divided by 26, so the second piece of the long answer starts with 'C', not 'A'.
QByteArray body_of(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>('A' + i % 26);
    return b;
}

// The update server on a free loopback port: each path answers in its own way.
class update_server : public QObject {
public:
    update_server()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // nextPendingConnection() returns null.
            while (QTcpSocket *s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
        });
    }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path)); }

    QTcpServer server;
    // Lets a test wait until the request has really reached the server before it acts on the
    // running download.
    int requests = 0;

private:
    void answer(QTcpSocket *s)
    {
        const QByteArray request = s->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        ++requests;
        // "GET /cut HTTP/1.1" split at spaces has "/cut" at index 1. Without a second part,
        // value() gives an empty array, which ends in the 404 branch.
        const QByteArray path = request.split(' ').value(1);
        // The head comes without a final line break; further header lines may follow the status
        // line in it, as in the 404 answer. The length is taken from the body, so the two always
        // agree.
        auto reply = [s](const QByteArray &head, const QByteArray &body, bool close = true) {
            s->write(head + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            if (close)
                s->disconnectFromHost();
        };
        if (path == "/download/pakro/verzio.dbf") {
            // Pieces further apart than Qt's 100 ms between progress signals.
            const QByteArray body = body_of(200000);
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n");
            for (int i = 0; i < 3; ++i) {
                // The pieces leave at 0, 150 and 300 ms with 50000, 50000 and 100000 bytes, which
                // add up to the announced 200000. The socket is the timer's context, so a client
                // that hangs up early cancels the pieces still due.
                QTimer::singleShot(150 * i, s, [s, body, i] {
                    s->write(i < 2 ? body.mid(i * 50000, 50000) : body.mid(100000));
                    if (i == 2)
                        s->disconnectFromHost();
                });
            }
        } else if (path == "/moved") {
            // The Location has no host, so the client must resolve it against the address it asked
            // first.
            s->write("HTTP/1.1 302 Found\r\nLocation: /download/pakro/verzio.dbf\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        } else if (path == "/cut") {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + body_of(50000));
            // abort() drops whatever is still in the socket's write buffer, so the half body has
            // to be pushed out before it.
            s->flush();
            s->abort();
        } else if (path == "/short") {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + body_of(50000));
            // Unlike abort(), this sends the written bytes first and then closes in an orderly
            // way, 50000 bytes short of the announced length.
            s->disconnectFromHost();
        } else if (path == "/stall") {
            // 10 of 1000 bytes arrive and the connection stays open, so only the client can end
            // this transfer.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + body_of(10));
        } else if (path == "/empty") {
            reply("HTTP/1.1 200 OK", {});
        } else {
            reply("HTTP/1.1 404 Not Found\r\nContent-Type: text/html", "<html><body>404 Not Found</body></html>");
        }
    }
};

// A missing file and an empty one both give an empty array; a test that expects an empty file must
// check its existence too.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList files_in(const QString &dir)
{
    // Hidden files count as well, so a leftover temporary file with a leading dot would be
    // noticed.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class test_download : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void complete_download_replaces_the_target()
    {
        update_server server;
        QTemporaryDir tmp;
        const QString target = tmp.filePath("verzio.dbf");
        write(target, "old manifest");
        platform::http_download d;
        QSignalSpy progress(&d, &platform::http_download::progress);
        const auto r = d.run(server.url("/download/pakro/verzio.dbf"), target);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.http_status, 200);
        QCOMPARE(r.bytes, qint64(200000));
        QCOMPARE(read(target), body_of(200000));
        // The 150 ms gaps between the pieces leave room for at least two signals; the last must
        // report the full size as both received and total.
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(200000));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(200000));
        QCOMPARE(files_in(tmp.path()), QStringList{"verzio.dbf"});
    }

    void redirect_is_followed_and_empty_body_is_a_file()
    {
        update_server server;
        QTemporaryDir tmp;
        platform::http_download d;
        QVERIFY(d.run(server.url("/moved"), tmp.filePath("a.dbf")).ok);
        QCOMPARE(read(tmp.filePath("a.dbf")).size(), 200000);
        const auto empty = d.run(server.url("/empty"), tmp.filePath("b.txt"));
        QVERIFY2(empty.ok, qPrintable(empty.error));
        QVERIFY(QFile::exists(tmp.filePath("b.txt")));
        QCOMPARE(read(tmp.filePath("b.txt")), QByteArray());
    }

    // The broken transfers still have status 200, because the status line arrived before the body
    // failed. Success therefore can't be judged by the status alone.
    void failures_leave_the_old_file_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("404") << "/download/pakro/pakro.xsd" << 404 << "404";
        QTest::newRow("cut transfer") << "/cut" << 200 << "";
        QTest::newRow("closed early") << "/short" << 200 << "";
        QTest::newRow("stall") << "/stall" << 200 << "elakadt";
    }
    void failures_leave_the_old_file()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, expected);
        update_server server;
        QTemporaryDir tmp;
        const QString target = tmp.filePath("pakro.xsd");
        write(target, "<xs:schema/>");
        platform::http_download d;
        // The limit has to be short for the stall row, where the server neither sends more nor
        // closes.
        const auto r = d.run(server.url(path), target, 500);
        QVERIFY(!r.ok);
        QCOMPARE(r.http_status, status);
        QVERIFY(!r.error.isEmpty());
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));
        QCOMPARE(read(target), QByteArray("<xs:schema/>"));
        QCOMPARE(files_in(tmp.path()), QStringList{"pakro.xsd"});
    }

    void missing_target_stays_missing()
    {
        update_server server;
        QTemporaryDir tmp;
        platform::http_download d;
        QVERIFY(!d.run(server.url("/download/pakro/nincs.dll"), tmp.filePath("nincs.dll")).ok);
        QVERIFY(files_in(tmp.path()).isEmpty());
    }

    void unreachable_server_and_bad_addresses()
    {
        QTcpServer closed;
        // Listening and closing again yields a port that was free a moment ago, so the connection
        // is refused. With no answer at all, the status stays 0.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        QTemporaryDir tmp;
        platform::http_download d;
        const auto r = d.run(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), tmp.filePath("x"));
        QVERIFY(!r.ok);
        QCOMPARE(r.http_status, 0);
        QVERIFY(r.error.contains("nem sikerült"));
        QVERIFY(!d.run(QUrl("file:///etc/passwd"), tmp.filePath("y")).ok);
        QVERIFY(!d.run(QUrl("http://127.0.0.1:1/x"), tmp.filePath("nincs/mappa/z")).ok);
        QVERIFY(files_in(tmp.path()).isEmpty());
    }

    void abort_keeps_the_old_file()
    {
        update_server server;
        QTemporaryDir tmp;
        const QString target = tmp.filePath("verzio.dbf");
        write(target, "old");
        platform::http_download d;
        QSignalSpy finished(&d, &platform::http_download::finished);
        d.start(server.url("/stall"), target, 10000);
        QVERIFY(d.running());
        // Aborting only after the request has arrived makes this a transfer under way. The limit
        // of 10000 given to start() is long enough that the finish comes from abort().
        QTRY_VERIFY(server.requests == 1);
        d.abort();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!d.result().ok);
        QCOMPARE(read(target), QByteArray("old"));
        QCOMPARE(files_in(tmp.path()), QStringList{"verzio.dbf"});
    }
};

QTEST_GUILESS_MAIN(test_download)
#include "test_download.moc"
