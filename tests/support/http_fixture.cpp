#include "support/http_fixture.h"

#include <QFile>
#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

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
    default: return "Status";
    }
}

// Handles one connection: reads one request, answers it and closes.
void serve_connection(http_fixture &fixture, QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&fixture, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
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
        if (buffer->size() < end + 4 + length)
            return;
        r.body = buffer->mid(end + 4, length);
        fixture.record(r);
        const http_fixture::answer a = fixture.answer_for(r);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
        if (!a.content_type.isEmpty())
            out += "Content-Type: " + a.content_type + "\r\n";
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
        buffer->clear();
        socket->write(out);
        socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

class server_thread : public QThread {
public:
    server_thread(http_fixture &fixture, quint16 &port, QSemaphore &ready) : fixture_(fixture), port_(port), ready_(ready) {}

protected:
    void run() override
    {
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, 0))
            port_ = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *s = server.nextPendingConnection())
                serve_connection(fixture_, s);
        });
        ready_.release();
        exec();
    }

private:
    http_fixture &fixture_;
    quint16 &port_;
    QSemaphore &ready_;
};

} // namespace

QString http_fixture::request::path() const
{
    const QByteArray t = target;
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
    raw.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(raw));
}

QByteArray http_fixture::request::raw_value(const QByteArray &key) const
{
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return {};
    for (const QByteArray &pair : target.mid(q + 1).split('&'))
        if (pair.startsWith(key + '='))
            return pair.mid(key.size() + 1);
    return {};
}

QString http_fixture::request::value(const QString &key) const
{
    return query().queryItemValue(key, QUrl::FullyDecoded);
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
    QSemaphore ready;
    thread_ = std::make_unique<server_thread>(*this, port_, ready);
    thread_->start();
    ready.acquire();
    if (port_ == 0)
        qFatal("http_fixture: no loopback port to listen on");
}

http_fixture::~http_fixture()
{
    thread_->quit();
    thread_->wait();
}

QString http_fixture::base_url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void http_fixture::serve(const QString &path, answer a)
{
    QMutexLocker lock(&mutex_);
    answers_[path] = std::move(a);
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
    conditional_.emplace_back(path, query_holds, std::move(a));
}

http_fixture::answer http_fixture::answer_for(const request &r) const
{
    const QString path = r.path();
    {
        QMutexLocker lock(&mutex_);
        const QString query = r.query().toString(QUrl::FullyDecoded);
        for (const auto &[p, holds, a] : conditional_)
            if (p == path && query.contains(holds))
                return a;
    }
    return answer_for(path);
}

http_fixture::answer http_fixture::answer_for(const QString &path) const
{
    QMutexLocker lock(&mutex_);
    if (auto it = answers_.find(path); it != answers_.end())
        return it->second;
    return {404, "text/html; charset=UTF-8", "<html><body>Not Found</body></html>"};
}

void http_fixture::record(request r)
{
    QMutexLocker lock(&mutex_);
    requests_.push_back(std::move(r));
}

} // namespace test
