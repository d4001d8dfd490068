#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class QThread;

namespace test {

// A loopback HTTP server for tests of web clients: it listens on a free port of
// 127.0.0.1 in a thread of its own (so blocking clients work too), answers each
// path with a recorded answer and records every request. A request whose target
// is an absolute address (as sent to a proxy) is answered by that address's path.
class http_fixture {
public:
    struct answer {
        int status = 200;
        QByteArray content_type = "text/xml; charset=UTF-8";
        QByteArray body;
    };
    struct request {
        QByteArray method;
        QByteArray target;  // as on the request line: "/path?query" or "http://host/path?query"
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QString path() const;
        // The query, decoded as a form decodes it ("+" is a blank).
        QUrlQuery query() const;
        // The raw text of one query value, before decoding.
        QByteArray raw_value(const QByteArray &key) const;
        QString value(const QString &key) const;
        QByteArray header(const QByteArray &name) const;
    };

    http_fixture();
    ~http_fixture();
    http_fixture(const http_fixture &) = delete;
    http_fixture &operator=(const http_fixture &) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT"
    QString base_url() const;

    // The answer for a path; paths without one get 404.
    void serve(const QString &path, answer a);
    // The answer for a path when the request's decoded query holds the text;
    // it comes before the path's plain answer.
    void serve_when(const QString &path, const QString &query_holds, answer a);
    // A file of tests/fixtures as the body.
    static QByteArray fixture(const QString &relative_path);

    std::vector<request> requests() const;
    void clear_requests();

    // Internal: used by the server thread.
    answer answer_for(const QString &path) const;
    answer answer_for(const request &r) const;
    void record(request r);

private:
    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    std::map<QString, answer> answers_;
    std::vector<std::tuple<QString, QString, answer>> conditional_;
    std::vector<request> requests_;
};

} // namespace test
