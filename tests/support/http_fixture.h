#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <functional>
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
// As an HTTPS server it speaks TLS with a throwaway certificate for 127.0.0.1,
// which ca_file() names for the client to trust.
class http_fixture {
public:
    enum class scheme { http, https };
    struct answer {
        int status = 200;
        QByteArray content_type = "text/xml; charset=UTF-8";
        QByteArray body;
        // The body in two writes, the second a moment after the first, so that
        // the client reads two blocks; the first holds this many bytes.
        qsizetype split_at = -1;
        // The connection is closed once the request is in, with no answer at all.
        bool close_without_answer = false;
        // A body of this many bytes (`body`, then blanks), made as the socket
        // drains and never held whole; it stops when the client hangs up.
        qint64 streamed_size = 0;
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
        // The body read as a posted form, its fields in the order sent.
        std::vector<std::pair<QString, QString>> form() const;
    };

    http_fixture();
    explicit http_fixture(scheme s);
    ~http_fixture();
    http_fixture(const http_fixture &) = delete;
    http_fixture &operator=(const http_fixture &) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT", or https
    QString base_url() const;
    // "127.0.0.1:PORT"
    QString host() const;
    // The certificate an HTTPS fixture shows; empty for HTTP.
    QString ca_file() const;

    // While held, requests are recorded at once but answered only on release
    // (a slow service); release answers every request kept back so far.
    void hold_answers();
    void release_answers();

    // The answer for a path; paths without one get 404.
    void serve(const QString &path, answer a);
    // Answers for a path one after the other; the last one stays.
    void serve_in_turn(const QString &path, std::vector<answer> answers);
    // The answer for a path when the request's decoded query holds the text;
    // it comes before the path's plain answer.
    void serve_when(const QString &path, const QString &query_holds, answer a);
    // A file of tests/fixtures as the body.
    static QByteArray fixture(const QString &relative_path);

    std::vector<request> requests() const;
    void clear_requests();
    // The bytes of streamed bodies handed to the sockets so far.
    qint64 streamed_bytes() const { return streamed_.load(); }
    void add_streamed(qint64 n) { streamed_ += n; }

    // Internal: used by the server thread.
    answer answer_for(const QString &path);
    answer answer_for(const request &r);
    void record(request r);
    // Keeps the answer back while held; false (and nothing kept) otherwise.
    bool keep_back(std::function<void()> answer_later);

private:
    void start();

    scheme scheme_ = scheme::http;
    std::unique_ptr<QTemporaryDir> certificate_dir_;
    std::unique_ptr<QThread> thread_;
    QObject *server_ = nullptr;  // lives in the server thread
    quint16 port_ = 0;
    bool held_ = false;
    std::vector<std::function<void()>> kept_back_;
    mutable QMutex mutex_;
    std::map<QString, answer> answers_;
    std::map<QString, std::vector<answer>> in_turn_;
    std::vector<std::tuple<QString, QString, answer>> conditional_;
    std::vector<request> requests_;
    std::atomic<qint64> streamed_{0};
};

} // namespace test
