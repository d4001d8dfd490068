#pragma once

#include "platform/ftp.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

class QSettings;

namespace shell {

// The supplier's FTP server as this workstation's installation settings give
// it: ftp/host, ftp/port (21 when absent), ftp/login and ftp/password, the
// password sealed under the installation key. A password found as typed is
// sealed and written back the first time it is read. ftp/plain_login (false
// when absent) lets the password go without TLS, for a server on the same
// machine or a trusted network.
struct ftp_account {
    QString host;
    int port = 21;
    QString login;
    QString sealed_password;
    bool plain_login = false;

    // Throws platform::secret_error when the password cannot be sealed or opened here.
    static ftp_account load(QSettings &installation, const QString &home);
    // The settings of one upload, the password opened for it.
    platform::ftp_settings settings(const QString &home, bool passive) const;
};

// One upload of the twin forms: the stages as state texts, the progress line,
// the stall question of the form's own watchdog, and the bytes of the last
// progress event as the modal twin's result.
class feltoltes_rules : public QObject {
    Q_OBJECT
public:
    static constexpr int watchdog_ms = 60000;
    static constexpr int close_after_success_ms = 1000;
    // An error stays readable for a moment before the form closes.
    static constexpr int close_after_error_ms = 5000;

    // settings.passive: passive data connections (the modal twin), else active.
    feltoltes_rules(platform::ftp_settings settings, QString source, QString target, QObject *parent = nullptr);
    ~feltoltes_rules() override;

    void set_watchdog_interval(int ms) { watchdog_.setInterval(ms); }
    void set_close_delays(int success_ms, int error_ms)
    {
        success_close_ms_ = success_ms;
        error_close_ms_ = error_ms;
    }

    // Connects and sends; the watchdog starts with it.
    void start();
    // Disconnects; the form closes at once.
    void cancel();

    const QString &source() const { return source_; }
    const QString &target() const { return target_; }
    qint64 source_size() const { return source_size_; }
    qint64 bytes_sent() const { return sent_; }
    const QString &state() const { return state_; }
    const QString &progress_line() const { return progress_line_; }
    int watchdog_firings() const { return firings_; }
    Qt::TimerType watchdog_timer_type() const { return watchdog_.timerType(); }
    bool running() const { return upload_.running(); }

    static QString progress_text(qint64 sent, qint64 size);
    static QString error_text(int code, const QString &text);
    // Along the bottom of the main window and as wide as it; from level 8 up the
    // form keeps its own width in the lower right corner.
    static QRect placement(const QRect &main_window, const QSize &own, int level);

Q_SIGNALS:
    void state_changed(const QString &text);
    void progress_changed(const QString &text);
    void start_enabled(bool enabled);
    // The form closes itself now.
    void close_requested();

private:
    void set_state(const QString &text);
    void on_stage(platform::ftp_stage stage);
    void on_progress(qint64 sent, qint64 total);
    void on_finished(const platform::ftp_result &result);
    void watch();
    void close_later(int ms);

    platform::ftp_settings settings_;
    QString source_;
    QString target_;
    qint64 source_size_ = 0;
    qint64 sent_ = 0;
    qint64 seen_ = 1;
    int firings_ = 0;
    QString state_;
    QString progress_line_;
    int success_close_ms_ = close_after_success_ms;
    int error_close_ms_ = close_after_error_ms;
    bool cancelled_ = false;
    platform::ftp_upload upload_;
    QTimer watchdog_;
    QTimer closer_;
};

} // namespace shell
