/*
 * Uploads a file by FTP on a worker thread and reports back in the thread of the ftp_upload
 * object. start() checks the input and launch() gives the worker a job holding copies of the
 * settings and three callbacks. run() chooses the TLS level and attempt_upload() does the transfer
 * with libcurl. The callbacks queue calls to the object, each carrying the generation of its
 * attempt, so that news from an earlier attempt is dropped. Cancelling goes the other way through
 * a shared atomic flag, and a timer in the object watches for a transfer that no longer moves.
 */
#include "platform/ftp.h"
#include "platform/curl_support.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <functional>

namespace platform {
namespace {

qint64 now_ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// What the worker thread needs, copied so that it never touches the object.
struct job {
    ftp_settings settings;
    QString source;
    QString target;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::function<void(qint64)> progress;
    std::function<void(ftp_stage)> stage;
    std::function<void(ftp_result)> done;
};

struct transfer {
    QFile *file;
    const job *j;
    bool sending = false;
    qint64 sent = 0;
};

size_t read_source(char *buffer, size_t size, size_t count, void *user)
{
    auto *t = static_cast<transfer *>(user);
    // libcurl asks for data only once the data connection is ready, so the first read marks the
    // end of the connecting stage.
    if (!t->sending) {
        t->sending = true;
        t->j->stage(ftp_stage::sending);
    }
    const qint64 n = t->file->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

int on_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<transfer *>(user);
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. It calls this function
    // while idle too, so a cancel is noticed even when no bytes flow.
    if (t->j->cancel->load())
        return 1;
    if (ulnow != t->sent) {
        t->sent = ulnow;
        t->j->progress(ulnow);
    }
    return 0;
}

// The server's last reply: a refusal counts only while nothing came after it,
// so that the login's answer to AUTH TLS does not stand for a later failure.
int on_debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    QByteArray line(data, static_cast<qsizetype>(size));
    line = line.trimmed();
    if (!line.isEmpty())
        *static_cast<QString *>(user) = QString::fromUtf8(line);
    return 0;
}

bool is_refusal(const QString &reply)
{
    // FTP replies beginning with 4 or 5 are failures: "550 Denied" is a refusal, "226 Done" is
    // not.
    return reply.size() >= 3 && (reply[0] == u'4' || reply[0] == u'5');
}

bool tls_required(const ftp_settings &s)
{
    // Without a password there is nothing to protect, so TLS is then only tried for.
    return !s.password.isEmpty() && !s.allow_plain_login;
}

// libcurl 7.87 and 7.88 lost the TLS layer of active data connections: they
// announce a protected channel and then send the file in the clear, which a
// server refuses. With them an active upload keeps TLS for the login and asks
// for a clear data channel openly.
bool active_data_without_tls(const ftp_settings &s)
{
    // version_num holds one byte each for major, minor and patch: 7.87.0 is 0x075700, as 0x57 is
    // 87. The range ends just below 8.0.0.
    const unsigned version = curl_version_info(CURLVERSION_NOW)->version_num;
    return !s.passive && version >= 0x075700 && version < 0x080000;
}

ftp_result attempt_upload(const job &j, long use_ssl)
{
    ftp_result r;
    QFile file(j.source);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("A forrás fájl (%1) nem olvasható: %2").arg(j.source, file.errorString());
        return r;
    }
    curl_easy curl = make_curl_easy();
    if (!curl) {
        r.error = QStringLiteral("Az FTP kliens nem indítható.");
        return r;
    }
    CURL *c = curl.get();
    QString target = j.target;
    target.replace(u'\\', u'/');
    // The slash is spared from encoding so that folders stay folders: "dir\my file.txt" becomes
    // "dir/my%20file.txt".
    const QByteArray url = "ftp://" + j.settings.host.trimmed().toUtf8() + ":" + QByteArray::number(j.settings.port) + "/" +
                           QUrl::toPercentEncoding(target, "/");
    const QByteArray login = j.settings.login.toUtf8();
    const QByteArray password = j.settings.password.toUtf8();
    const QByteArray ca_file = j.settings.ca_file.toLocal8Bit();
    transfer t{&file, &j};
    // on_debug() overwrites this with each reply line, so after the transfer it holds the last
    // thing the server said.
    QString last_reply;
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, read_source);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_USERNAME, login.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_USE_SSL, use_ssl);
    if (!ca_file.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.constData());
    // "-": the address of the control connection, for the server to connect back to.
    curl_easy_setopt(c, CURLOPT_FTPPORT, j.settings.passive ? nullptr : "-");
    // Bounds the connecting only. A transfer that stands still later is noticed by check_stall()
    // and not by libcurl.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(j.settings.connect_timeout_seconds));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &last_reply);

    const CURLcode rc = curl_easy_perform(c);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    // The last progress call may come before the last bytes, so the larger of the two counts is
    // taken.
    r.bytes_sent = std::max<qint64>(t.sent, uploaded);
    if (rc == CURLE_OK) {
        r.ok = true;
        return r;
    }
    // The code with an empty error text is a signal to run(): the server has no TLS and the
    // settings permit going on without it.
    if (rc == CURLE_USE_SSL_FAILED && use_ssl == CURLUSESSL_CONTROL && !tls_required(j.settings)) {
        r.error_code = rc;
        return r;
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        r.error_code = rc;
        r.error = QStringLiteral("A feltöltés megszakítva.");
        return r;
    }
    const QString refusal = is_refusal(last_reply) ? last_reply : QString();
    // A refusal's own number is more telling than libcurl's code: "550 Denied" gives 550.
    r.error_code = refusal.isEmpty() ? static_cast<int>(rc) : refusal.left(3).toInt();
    if (rc == CURLE_USE_SSL_FAILED && tls_required(j.settings))
        r.error = QStringLiteral("A feltöltés nem sikerült: a kiszolgáló nem kínál titkosított kapcsolatot (AUTH TLS), "
                                 "a jelszó titkosítatlanul nem küldhető el. Helyi vagy megbízható hálózaton lévő "
                                 "kiszolgálóhoz a titkosítatlan bejelentkezés az [ftp] plain_login beállítással engedélyezhető.");
    else
        r.error = QStringLiteral("A feltöltés nem sikerült: %1.").arg(curl_failure_reason(rc));
    if (!refusal.isEmpty())
        r.error += QStringLiteral(" A szerver válasza: %1").arg(refusal);
    QString detail = QString::fromUtf8(error_buffer).trimmed();
    // A server's reply can echo what it was sent, so this has to come after the refusal is added
    // to the text and before anything is logged or returned.
    if (password.size() >= 3) {
        r.error.replace(QString::fromUtf8(password), QStringLiteral("****"));
        detail.replace(QString::fromUtf8(password), QStringLiteral("****"));
    }
    curl_failure_logged("ftp_upload:", rc, detail);
    return r;
}

ftp_result run(const job &j)
{
    // CURLUSESSL_ALL fails unless both login and data are encrypted; CURLUSESSL_TRY goes on in the
    // clear when the server offers no TLS.
    if (!active_data_without_tls(j.settings))
        return attempt_upload(j, tls_required(j.settings) ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    // TLS for the login when the server offers it, as CURLUSESSL_TRY would do;
    // a password keeps it required.
    ftp_result r = attempt_upload(j, CURLUSESSL_CONTROL);
    // attempt_upload() leaves the error empty with this code only when TLS is not required, so a
    // password that needs it never reaches the clear attempt. The second attempt opens the source
    // anew and starts from its beginning.
    if (!r.ok && r.error_code == CURLE_USE_SSL_FAILED && r.error.isEmpty() && !j.cancel->load())
        r = attempt_upload(j, CURLUSESSL_NONE);
    return r;
}

} // namespace

ftp_upload::ftp_upload(QObject *parent) : QObject(parent)
{
    // The types must be known to Qt's meta-object system for signals carrying them to be queued
    // between threads.
    qRegisterMetaType<ftp_result>();
    qRegisterMetaType<ftp_stage>();
    connect(&watchdog_, &QTimer::timeout, this, &ftp_upload::check_stall);
}

ftp_upload::~ftp_upload()
{
    // Waits for the worker to end. A std::thread destroyed while still joinable would terminate
    // the program.
    stop_worker();
}

bool ftp_upload::start(const ftp_settings &settings, const QString &source, const QString &target, int stall_seconds)
{
    // Ends a running upload first and blocks until its worker is gone; that upload emits no
    // finished signal. This happens even if the checks below then fail.
    stop_worker();
    error_.clear();
    const QFileInfo info(source);
    if (!info.isFile() || !info.isReadable()) {
        error_ = QStringLiteral("A forrás fájl nem található: %1").arg(source);
        return false;
    }
    if (settings.host.trimmed().isEmpty()) {
        error_ = QStringLiteral("Nincs megadva FTP kiszolgáló.");
        return false;
    }
    // Stored only after the checks, so restart() repeats the last upload that was accepted.
    settings_ = settings;
    source_ = source;
    target_ = target;
    source_size_ = info.size();
    // At least one second: 0 or a negative value gives 1000 ms.
    stall_ms_ = std::max(1, stall_seconds) * 1000;
    launch();
    return true;
}

bool ftp_upload::restart()
{
    if (source_.isEmpty())
        return false;
    return start(settings_, source_, target_, stall_ms_ / 1000);
}

void ftp_upload::cancel()
{
    // Only raises the flag and returns; the worker ends later and its result arrives through
    // on_done().
    if (cancel_)
        cancel_->store(true);
}

void ftp_upload::launch()
{
    const int generation = ++generation_;
    // A new flag for each attempt, as the old one may already be set.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    bytes_sent_ = 0;
    done_ = false;
    last_move_ms_ = now_ms();
    QPointer<ftp_upload> self(this);
    job j{settings_, source_, target_, cancel_, {}, {}, {}};
    j.progress = [self, generation](qint64 sent) {
        // Runs in the worker, so the call is queued to the object's thread. self is tested again
        // on delivery, when the object may be gone.
        QMetaObject::invokeMethod(self, [self, generation, sent] { if (self) self->on_progress(generation, sent); }, Qt::QueuedConnection);
    };
    j.stage = [self, generation](ftp_stage stage) {
        QMetaObject::invokeMethod(self, [self, generation, stage] { if (self) self->on_stage(generation, stage); }, Qt::QueuedConnection);
    };
    j.done = [self, generation](ftp_result r) {
        QMetaObject::invokeMethod(self, [self, generation, r] { if (self) self->on_done(generation, r); }, Qt::QueuedConnection);
    };
    Q_EMIT stage_changed(ftp_stage::connecting);
    // A quarter of the stall time, at most a second: 1000 ms is checked every 250 ms, 60000 ms
    // every 1000 ms.
    watchdog_.start(std::min(1000, std::max(50, stall_ms_ / 4)));
    // j.done is the worker's last act, so joining in on_done() hardly waits.
    worker_ = std::thread([j = std::move(j)] { j.done(run(j)); });
}

void ftp_upload::stop_worker()
{
    if (!worker_.joinable())
        return;
    cancel();
    worker_.join();
    // Whatever the old attempt still has on its way is for a generation gone by.
    ++generation_;
    watchdog_.stop();
    done_ = true;
}

void ftp_upload::on_progress(int generation, qint64 sent)
{
    if (generation != generation_)
        return;
    // Only a changed count restarts the stall clock. A change of stage does not, so time spent
    // connecting counts as standing still.
    if (sent != bytes_sent_)
        last_move_ms_ = now_ms();
    bytes_sent_ = sent;
    Q_EMIT progress(sent, source_size_);
}

void ftp_upload::on_stage(int generation, ftp_stage stage)
{
    if (generation == generation_)
        Q_EMIT stage_changed(stage);
}

void ftp_upload::on_done(int generation, ftp_result result)
{
    if (generation != generation_)
        return;
    if (worker_.joinable())
        worker_.join();
    watchdog_.stop();
    done_ = true;
    // Keeps the final count from falling below what progress has already shown.
    if (result.bytes_sent < bytes_sent_)
        result.bytes_sent = bytes_sent_;
    bytes_sent_ = result.bytes_sent;
    Q_EMIT finished(result);
}

void ftp_upload::check_stall()
{
    if (done_)
        return;
    const qint64 now = now_ms();
    if (now - last_move_ms_ >= stall_ms_) {
        // Restarting the clock makes the signal come once per stall period, not at each tick. The
        // transfer itself goes on; whoever receives the signal decides whether to cancel or
        // restart.
        last_move_ms_ = now;
        Q_EMIT stalled();
    }
}

} // namespace platform
