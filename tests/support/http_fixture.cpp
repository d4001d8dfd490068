/*
 * Runs a small HTTP or HTTPS server for tests on a loopback port, in a thread with its own event
 * loop. The test sets answers and reads the recorded requests from its own thread, while the
 * server thread parses a request, records it, looks up the answer and writes it, or keeps it back
 * while answers are held. Those shared lists are guarded by mutex_; the sockets are used in the
 * server thread alone. A connection is closed after its answer.
 */
#include "support/http_fixture.h"
#include "support/certificate.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace test {

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Other codes get a placeholder phrase; clients go by the number.
    default: return "Status";
    }
}

// Keeps a streamed body going: a piece whenever little waits to be sent.
constexpr qint64 piece = 256 * 1024;

// Sends `left` blanks in pieces as the socket drains, so a huge body is never held in memory
// whole. With 600 KiB left the pieces are 262144, 262144 and 90112 bytes. `left` must not be
// negative, or the closing step is not reached.
void stream_body(http_fixture &fixture, QTcpSocket *socket, qint64 left)
{
    static const QByteArray blanks(piece, ' ');
    // Shared, because the connected lambdas go on using the count after this function has
    // returned.
    auto remaining = std::make_shared<qint64>(left);
    auto *tls = qobject_cast<QSslSocket *>(socket);
    // What waits in the socket's buffers, the encrypted bytes of TLS among them.
    auto waiting = [socket, tls] { return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0); };
    auto more = [&fixture, socket, remaining, waiting] {
        // A new piece goes in only while less than one piece waits, so under two pieces are
        // buffered at a time.
        if (*remaining > 0 && socket->state() == QAbstractSocket::ConnectedState && waiting() < piece) {
            const qint64 n = std::min(piece, *remaining);
            socket->write(blanks.constData(), n);
            *remaining -= n;
            fixture.add_streamed(n);
        }
        // The value -1 marks the end: the signals for the last bytes call this again and must not
        // close twice. disconnectFromHost() still sends what waits.
        if (*remaining == 0) {
            *remaining = -1;
            socket->disconnectFromHost();
        }
    };
    // Under TLS the encrypted bytes drain separately from the plain ones, so both signals have to
    // drive the sending.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    if (tls)
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, more);
    more();
}

void write_answer(http_fixture &fixture, QTcpSocket *socket, const http_fixture::answer &a)
{
    if (a.close_without_answer) {
        // Drops the connection without a status line, so the client meets a network error and not
        // an HTTP status.
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
    if (!a.content_type.isEmpty())
        head += "Content-Type: " + a.content_type + "\r\n";
    if (a.streamed_size > 0) {
        // The announced length is the whole streamed size, and the given body is its beginning: a
        // size of 1000 with a body of 10 bytes leaves 990 blanks.
        head += "Content-Length: " + QByteArray::number(a.streamed_size) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + a.body);
        fixture.add_streamed(a.body.size());
        stream_body(fixture, socket, a.streamed_size - a.body.size());
        return;
    }
    head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n";
    // A split point outside the body means one piece. At 0 the head goes out alone and the whole
    // body follows later.
    if (a.split_at < 0 || a.split_at >= a.body.size()) {
        socket->write(head + a.body);
        socket->disconnectFromHost();
        return;
    }
    socket->write(head + a.body.left(a.split_at));
    // Pushes the first part out now, so that it travels apart from the rest, which follows after
    // 150 ms. The full length is already announced, so the client has to wait for it.
    socket->flush();
    QPointer<QTcpSocket> guarded(socket);
    const QByteArray rest = a.body.mid(a.split_at);
    QTimer::singleShot(150, socket, [guarded, rest] {
        if (!guarded)
            return;
        guarded->write(rest);
        guarded->disconnectFromHost();
    });
}

// Handles one connection: reads one request, answers it and closes.
void serve_connection(http_fixture &fixture, QTcpSocket *socket)
{
    // One buffer per connection, because a request may arrive in several reads.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&fixture, socket, buffer] {
        *buffer += socket->readAll();
        // Until the blank line after the headers is in, there is nothing to parse; the next
        // readyRead tries again.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Split at the line feed; the carriage return that stays on each line is removed by
        // trimmed().
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        http_fixture::request r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            r.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The 4 is the length of the blank-line mark. With the mark at 100 and a body of 20, 124
        // bytes are needed. Until then the headers are parsed anew on each read, into a fresh
        // request, so nothing is doubled.
        if (buffer->size() < end + 4 + length)
            return;
        r.body = buffer->mid(end + 4, length);
        // Recorded before the answer goes out, so a client that has its answer finds the request
        // in requests(), and a held one shows there too.
        fixture.record(r);
        // The answer is chosen now even if it is held back; a later serve() doesn't change it.
        const http_fixture::answer a = fixture.answer_for(r);
        buffer->clear();
        // A client may leave while its answer is held, and the socket is then deleted; the guarded
        // pointer turns null.
        QPointer<QTcpSocket> guarded(socket);
        if (fixture.keep_back([&fixture, guarded, a] {
                if (guarded)
                    write_answer(fixture, guarded, a);
            }))
            return;
        write_answer(fixture, socket, a);
    });
    // Deletion is put off because the signal comes from the socket itself.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

// Speaks TLS on every connection it takes, with the fixture's certificate.
class tls_server : public QTcpServer {
public:
    tls_server(http_fixture &fixture, QSslCertificate certificate, QSslKey key)
        : fixture_(fixture), certificate_(std::move(certificate)), key_(std::move(key))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Takes the descriptor into a TLS socket and serves it directly, so nothing goes through
        // the queue of pending connections that the plain server reads.
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(descriptor)) {
            delete s;
            return;
        }
        s->setLocalCertificate(certificate_);
        s->setPrivateKey(key_);
        // No certificate is asked of the client.
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        serve_connection(fixture_, s);
        // A client that refuses the certificate just goes away.
        QObject::connect(s, &QSslSocket::sslErrors, s, [s](const QList<QSslError> &) { s->abort(); });
        // Comes last: the certificate, the key and the handlers have to be in place before the
        // handshake starts.
        s->startServerEncryption();
    }

private:
    http_fixture &fixture_;
    QSslCertificate certificate_;
    QSslKey key_;
};

class server_thread : public QThread {
public:
    server_thread(http_fixture &fixture, quint16 &port, QObject *&server, QSemaphore &ready, QString certificate_dir)
        : fixture_(fixture), port_(port), server_(server), ready_(ready), certificate_dir_(std::move(certificate_dir))
    {
    }

protected:
    void run() override
    {
        // Created inside run() so that the server, its sockets and their timers belong to this
        // thread; it is also destroyed here once the event loop ends.
        std::unique_ptr<QTcpServer> server;
        if (certificate_dir_.isEmpty()) {
            server = std::make_unique<QTcpServer>();
            QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [this, s = server.get()] {
                while (QTcpSocket *c = s->nextPendingConnection())
                    serve_connection(fixture_, c);
            });
        } else {
            QFile cert(certificate_dir_ + QStringLiteral("/cert.pem"));
            QFile key(certificate_dir_ + QStringLiteral("/key.pem"));
            if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly))
                server = std::make_unique<tls_server>(fixture_, QSslCertificate(&cert, QSsl::Pem),
                                                      QSslKey(&key, QSsl::Ec, QSsl::Pem));
        }
        // Port 0 lets the system pick a free port, so test programs running side by side don't
        // collide.
        if (server && server->listen(QHostAddress::LocalHost, 0)) {
            port_ = server->serverPort();
            server_ = server.get();
        }
        // Released after a failure too, or start() would wait for ever. The port and the server
        // pointer are set before it, so start() sees their final values.
        ready_.release();
        if (port_ != 0)
            exec();
    }

private:
    http_fixture &fixture_;
    quint16 &port_;
    QObject *&server_;
    QSemaphore &ready_;
    QString certificate_dir_;
};

} // namespace

QString http_fixture::request::path() const
{
    const QByteArray t = target;
    // "/a/b?x=1" gives "/a/b", with percent codes left as sent. A target that doesn't begin with a
    // slash, such as the full address sent to a proxy, is parsed as a URL.
    if (t.startsWith('/')) {
        const qsizetype q = t.indexOf('?');
        return QString::fromUtf8(q < 0 ? t : t.left(q));
    }
    return QUrl::fromEncoded(t).path();
}

QUrlQuery http_fixture::request::query() const
{
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return {};
    QByteArray raw = target.mid(q + 1);
    // QUrlQuery leaves a plus sign alone, while forms use it for a space. A real plus arrives as
    // %2B and is not affected.
    raw.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(raw));
}

QByteArray http_fixture::request::raw_value(const QByteArray &key) const
{
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return {};
    // Gives the first match still encoded, for tests that check the encoding itself. A missing key
    // and an empty value look the same.
    for (const QByteArray &pair : target.mid(q + 1).split('&'))
        if (pair.startsWith(key + '='))
            return pair.mid(key.size() + 1);
    return {};
}

QString http_fixture::request::value(const QString &key) const
{
    return query().queryItemValue(key, QUrl::FullyDecoded);
}

std::vector<std::pair<QString, QString>> http_fixture::request::form() const
{
    std::vector<std::pair<QString, QString>> out;
    if (body.isEmpty())
        return out;
    for (QByteArray pair : body.split('&')) {
        // Done before the percent decoding, so that a %2B ends as a plus and not as a space.
        // "a=1&b" gives (a, 1) and (b, empty); order and repeated names are kept.
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.emplace_back(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
    }
    return out;
}

QByteArray http_fixture::request::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

http_fixture::http_fixture()
{
    start();
}

http_fixture::http_fixture(scheme s) : scheme_(s)
{
    if (s == scheme::https) {
        // Kept as a member, because ca_file() hands out a path inside this folder.
        certificate_dir_ = std::make_unique<QTemporaryDir>();
        if (!certificate_dir_->isValid() || !make_certificate(certificate_dir_->path()))
            qFatal("http_fixture: openssl made no certificate");
    }
    start();
}

void http_fixture::start()
{
    QSemaphore ready;
    thread_ = std::make_unique<server_thread>(*this, port_, server_, ready,
                                              certificate_dir_ ? certificate_dir_->path() : QString());
    thread_->start();
    // Waits until the thread has tried to listen, so base_url() has its port as soon as the
    // constructor returns.
    ready.acquire();
    if (port_ == 0)
        qFatal("http_fixture: no loopback port to listen on");
}

http_fixture::~http_fixture()
{
    thread_->quit();
    // The thread uses members of this object, so it has to be finished before they are destroyed.
    thread_->wait();
}

QString http_fixture::base_url() const
{
    return (scheme_ == scheme::https ? QStringLiteral("https://") : QStringLiteral("http://")) + host();
}

QString http_fixture::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString http_fixture::ca_file() const
{
    // The certificate is self-signed, so a client trusts it by taking the certificate itself as
    // its authority. Plain HTTP has none.
    return certificate_dir_ ? certificate_dir_->filePath(QStringLiteral("cert.pem")) : QString();
}

void http_fixture::hold_answers()
{
    QMutexLocker lock(&mutex_);
    held_ = true;
}

void http_fixture::release_answers()
{
    std::vector<std::function<void()>> kept;
    {
        QMutexLocker lock(&mutex_);
        // Lowering the flag and taking the list under one lock leaves no gap in which an answer
        // could be kept back and then forgotten.
        held_ = false;
        kept.swap(kept_back_);
    }
    // Queued to the server's thread, where the sockets live; the caller doesn't wait for the
    // answers to be written.
    QMetaObject::invokeMethod(server_, [kept] {
        for (const auto &answer : kept)
            answer();
    }, Qt::QueuedConnection);
}

bool http_fixture::keep_back(std::function<void()> answer_later)
{
    QMutexLocker lock(&mutex_);
    // False tells the caller to answer at once; true means that the callback now waits for
    // release_answers().
    if (!held_)
        return false;
    kept_back_.push_back(std::move(answer_later));
    return true;
}

void http_fixture::serve(const QString &path, answer a)
{
    QMutexLocker lock(&mutex_);
    answers_[path] = std::move(a);
    // Cancels what is left of an earlier serve_in_turn() for the path, which would otherwise come
    // first.
    in_turn_.erase(path);
}

QByteArray http_fixture::fixture(const QString &relative_path)
{
    QFile f(QStringLiteral(PAKRO_FIXTURES "/") + relative_path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("http_fixture: missing fixture %s", qPrintable(relative_path));
    return f.readAll();
}

std::vector<http_fixture::request> http_fixture::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

void http_fixture::clear_requests()
{
    QMutexLocker lock(&mutex_);
    requests_.clear();
}

void http_fixture::serve_when(const QString &path, const QString &query_holds, answer a)
{
    QMutexLocker lock(&mutex_);
    // Rules are tried in the order they were added and before the plain answers, so the first
    // match wins.
    conditional_.emplace_back(path, query_holds, std::move(a));
}

http_fixture::answer http_fixture::answer_for(const request &r)
{
    const QString path = r.path();
    {
        // The lock ends with this block, because answer_for(path) takes it again itself.
        QMutexLocker lock(&mutex_);
        const QString query = r.query().toString(QUrl::FullyDecoded);
        for (const auto &[p, holds, a] : conditional_)
            if (p == path && query.contains(holds))
                return a;
    }
    return answer_for(path);
}

void http_fixture::serve_in_turn(const QString &path, std::vector<answer> answers)
{
    QMutexLocker lock(&mutex_);
    if (answers.empty())
        return;
    // The last answer becomes the lasting one and the others are used up in order: A, B, C gives
    // A, then B, then C from there on.
    answers_[path] = answers.back();
    answers.pop_back();
    in_turn_[path] = std::move(answers);
}

http_fixture::answer http_fixture::answer_for(const QString &path)
{
    QMutexLocker lock(&mutex_);
    if (auto turn = in_turn_.find(path); turn != in_turn_.end() && !turn->second.empty()) {
        answer a = turn->second.front();
        turn->second.erase(turn->second.begin());
        return a;
    }
    if (auto it = answers_.find(path); it != answers_.end())
        return it->second;
    // A path that nothing was set for gets a 404 page; the request is recorded all the same.
    return {404, "text/html; charset=UTF-8", "<html><body>Not Found</body></html>"};
}

void http_fixture::record(request r)
{
    QMutexLocker lock(&mutex_);
    requests_.push_back(std::move(r));
}

} // namespace test
