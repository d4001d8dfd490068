#pragma once

#include "platform/file_replacement.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

struct download_result {
    bool ok = false;
    int http_status = 0;  // 0 when no answer came
    qint64 bytes = 0;     // bytes of the body received
    QString error;        // Hungarian, fit to show
    // The network layer took no request: an address it cannot fetch. Nothing
    // was sent and nothing written.
    bool refused = false;
};

// Downloads one address into a file through the system proxy. The body goes
// into a temporary file beside the target, which replaces the target only when
// the whole body has arrived with a success status and is on disk; any other
// status, a broken transfer, a stall, an abort or a failed write (a full disk)
// leaves the target as it was and says why.
class http_download : public QObject {
    Q_OBJECT
public:
    explicit http_download(QObject *parent = nullptr);
    ~http_download() override;

    // Starts the transfer and returns at once; `finished` tells the end. The
    // transfer is given up when no byte arrives for `stall_ms`.
    void start(const QUrl &url, const QString &target, int stall_ms = 60000);
    // Starts and waits, processing events meanwhile so that windows repaint.
    download_result run(const QUrl &url, const QString &target, int stall_ms = 60000);
    void abort();
    // The following transfers ask every cache on the way, proxies included, for
    // a fresh copy instead of a kept one.
    void set_bypass_caches(bool bypass) { bypass_caches_ = bypass; }
    bool running() const { return reply_ != nullptr; }
    const download_result &result() const { return result_; }

Q_SIGNALS:
    // total is -1 while the size is not known.
    void progress(qint64 received, qint64 total);
    void finished(const platform::download_result &result);

private:
    void on_ready_read();
    void on_finished();
    void finish(download_result r);

    std::unique_ptr<QNetworkAccessManager> network_;
    QNetworkReply *reply_ = nullptr;
    std::unique_ptr<whole_file> file_;
    QString target_;
    int stall_ms_ = 60000;
    bool aborted_ = false;
    bool bypass_caches_ = false;
    download_result result_;
};

} // namespace platform
