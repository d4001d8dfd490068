#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace platform {

struct ftp_settings {
    QString host;
    int port = 21;
    QString login;
    QString password;  // held in memory only
    bool passive = true;  // false: active data connections (the server connects back)
    // The certificates that the server's TLS certificate must chain to: empty
    // means the system's store.
    QString ca_file;
    int connect_timeout_seconds = 30;
    // With a password set the login goes over TLS or not at all; this lets it
    // go in the clear, for a server on the same machine or a trusted network.
    bool allow_plain_login = false;
};

struct ftp_result {
    bool ok = false;
    qint64 bytes_sent = 0;  // as the last progress reported
    int error_code = 0;     // the server's reply code when it refused, else libcurl's code; 0 after success
    QString error;          // Hungarian, with the server's reply where there was one
};

enum class ftp_stage { connecting, sending };

// Uploads one file in the background: connect, log in (over explicit TLS when
// the server offers it; a password only over TLS unless allow_plain_login),
// store the file, disconnect. Signals come in the
// thread that owns the object.
class ftp_upload : public QObject {
    Q_OBJECT
public:
    explicit ftp_upload(QObject *parent = nullptr);
    // Cancels a running upload and waits for it.
    ~ftp_upload() override;

    // False, with `finished` not emitted, when the source cannot be read; the
    // reason is in error(). `stall_seconds` without a byte moved raise `stalled`.
    bool start(const ftp_settings &settings, const QString &source, const QString &target, int stall_seconds = 60);
    // Disconnects; `finished` follows with the bytes sent so far.
    void cancel();
    // Gives up the running attempt and uploads again from the first byte.
    bool restart();

    bool running() const { return worker_.joinable() && !done_; }
    qint64 source_size() const { return source_size_; }
    qint64 bytes_sent() const { return bytes_sent_; }
    const QString &error() const { return error_; }

Q_SIGNALS:
    void stage_changed(platform::ftp_stage stage);
    void progress(qint64 sent, qint64 total);
    // No byte moved for the stall time; raised again after each further stall time.
    void stalled();
    void finished(const platform::ftp_result &result);

private:
    struct attempt;
    void launch();
    void stop_worker();
    void on_progress(int generation, qint64 sent);
    void on_stage(int generation, ftp_stage stage);
    void on_done(int generation, ftp_result result);
    void check_stall();

    ftp_settings settings_;
    QString source_;
    QString target_;
    qint64 source_size_ = 0;
    qint64 bytes_sent_ = 0;
    int stall_ms_ = 60000;
    qint64 last_move_ms_ = 0;
    QString error_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    int generation_ = 0;
    bool done_ = true;
    QTimer watchdog_;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ftp_result)
Q_DECLARE_METATYPE(platform::ftp_stage)
