/*
 * Downloads an http or https address into a file, which is committed only after the transfer has
 * passed every check. start opens the target and sends the request, on_ready_read passes the
 * arriving pieces to the file, and on_finished decides between success and one error text. All
 * outcomes go through finish, which stores the result and emits the signal; run wraps this in a
 * local event loop for callers that want to wait. A non-null reply_ marks a transfer in progress.
 */
#include "platform/download.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

http_download::http_download(QObject *parent) : QObject(parent), network_(std::make_unique<QNetworkAccessManager>())
{
    // This is a setting of the whole process, not of this object's network manager alone.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

http_download::~http_download()
{
    if (reply_) {
        // Disconnecting comes first because abort emits finished at once, which would run
        // on_finished on an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void http_download::start(const QUrl &url, const QString &target, int stall_ms)
{
    // abort runs on_finished before it returns, so listeners get the old download's result before
    // the new one resets the state.
    if (reply_)
        abort();
    result_ = {};
    aborted_ = false;
    target_ = target;
    stall_ms_ = stall_ms;
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        finish({false, 0, 0, QStringLiteral("Hibás letöltési cím: %1").arg(url.toString()), true});
        return;
    }
    // Opened before the request is sent, so an unwritable target is reported without any network
    // traffic.
    file_ = std::make_unique<whole_file>(target);
    if (!file_->open()) {
        const QString why = file_->error();
        file_.reset();
        finish({false, 0, 0, why});
        return;
    }
    QNetworkRequest request(url);
    // Redirects may lead from http to https but not back.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(stall_ms);
    if (bypass_caches_) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
    }
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &http_download::on_ready_read);
    connect(reply_, &QNetworkReply::downloadProgress, this, &http_download::progress);
    connect(reply_, &QNetworkReply::finished, this, &http_download::on_finished);
}

download_result http_download::run(const QUrl &url, const QString &target, int stall_ms)
{
    QEventLoop loop;
    // start may finish before it returns, for example on a bad address; the loop is then not
    // entered and result_ already holds the outcome.
    const auto c = connect(this, &http_download::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    start(url, target, stall_ms);
    if (running())
        loop.exec();
    disconnect(c);
    return result_;
}

void http_download::abort()
{
    if (!reply_)
        return;
    // Set before the reply is aborted, since on_finished runs inside that call and needs the flag
    // to tell a cancelled download from a stalled one.
    aborted_ = true;
    reply_->abort();
}

void http_download::on_ready_read()
{
    if (!reply_->isOpen())
        return;
    const QByteArray chunk = reply_->readAll();
    result_.bytes += chunk.size();
    // An error page is not written at all: only a success status lets the body in.
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The rest of a body that cannot be stored is not worth waiting for.
    if (status >= 200 && status < 300 && file_ && !file_->failed() && file_->write(chunk) != chunk.size())
        reply_->abort();
}

void http_download::on_finished()
{
    QNetworkReply *reply = reply_;
    // Fetches the tail that arrived with the end of the transfer, so that the byte count below is
    // complete.
    on_ready_read();
    download_result r;
    r.bytes = result_.bytes;
    r.http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError e = reply->error();
    const QString address = reply->url().toString();
    // Qt unpacks a compressed body, so its byte count would not match the declared length; -1
    // turns the comparison off.
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).isValid() &&
                                    !reply->hasRawHeader("Content-Encoding")
                                ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                : -1;
    // The order of the tests matters: a failed write and a user's abort both end as
    // OperationCanceledError too, so they are asked about before the stall.
    if (file_ && file_->failed()) {
        r.error = file_->error();
    } else if (aborted_) {
        r.error = QStringLiteral("A letöltés megszakítva: %1").arg(address);
    } else if (e == QNetworkReply::OperationCanceledError) {
        r.error = QStringLiteral("A letöltés elakadt: %1 másodpercig nem érkezett adat (%2).")
                      .arg(stall_ms_ / 1000.0, 0, 'g', 3)
                      .arg(address);
    } else if (r.http_status != 0 && (r.http_status < 200 || r.http_status >= 300)) {
        r.error = QStringLiteral("A szerver hibát jelzett: %1 %2 (%3)")
                      .arg(r.http_status)
                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), address);
    } else if (e != QNetworkReply::NoError) {
        r.error = QStringLiteral("A letöltés nem sikerült: %1 (%2)").arg(reply->errorString(), address);
    } else if (declared >= 0 && declared != r.bytes) {
        r.error = QStringLiteral("A letöltés hiányos: %1 bájt érkezett a jelzett %2 helyett (%3).").arg(r.bytes).arg(declared).arg(address);
    } else if (!file_ || !file_->commit()) {
        r.error = file_ ? file_->error() : QStringLiteral("A(z) %1 fájl nem írható.").arg(target_);
    } else {
        r.ok = true;
    }
    file_.reset();
    // Cleared before finish, because a slot on finished may start the next download straight away.
    reply_ = nullptr;
    reply->deleteLater();
    finish(r);
}

void http_download::finish(download_result r)
{
    file_.reset();
    result_ = std::move(r);
    Q_EMIT finished(result_);
}

} // namespace platform
