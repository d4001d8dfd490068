#pragma once

#include "platform/mail.h"
#include "services/catables.h"
#include "services/globals.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <set>

namespace shell {

// The sending of the notice queue's e-mails, one waiting row per pass.
//
// A row is claimed before it is sent: one statement sets `processed` to 2
// ("being sent") only while the row still waits, and only the notifier whose
// statement changed it sends. So two workstations never send one row twice,
// and a row whose write-back failed after the send stays claimed instead of
// going out again. A row left claimed by a notifier that died is named in the
// log, never sent again on a guess.
class ertesito_rules : public QObject {
    Q_OBJECT
public:
    using mailer = std::function<platform::mail_result(const platform::mail_settings &, const platform::mail_message &)>;

    static constexpr int default_interval_ms = 15000;
    // A claim older than this belongs to a notifier that is gone.
    static constexpr int stale_claim_minutes = 10;
    // The log list keeps this many lines: a notifier stays open for days.
    static constexpr int log_limit = 5000;
    // A row that found the server out of reach is tried again for this many
    // hours after it was queued (installation setting ertesito/retry_hours),
    // then closed with its error like a refused one.
    static constexpr int default_retry_hours = 24;

    ertesito_rules(services::catables &ca, mailer send = platform::send_mail, int interval_ms = default_interval_ms,
                   QObject *parent = nullptr);
    ~ertesito_rules() override;

    // Starts the passes: the first one interval after this call.
    void start();
    void stop();
    bool timer_active() const { return timer_.isActive(); }
    void set_retry_hours(int hours) { retry_hours_ = hours; }
    int retry_hours() const { return retry_hours_; }
    int interval() const { return timer_.interval(); }

    // One pass, as the timer runs it: the timer is off meanwhile and on again
    // afterwards, whatever the pass ended with.
    void timer_fired();
    // The pass itself.
    void pass();

    // The number of waiting rows of every kind; a failed count is 0.
    int waiting_count();
    static QString queue_text(int waiting);
    // The account as the mailer gets it, the password opened for one send. Throws
    // platform::secret_error when the stored password cannot be opened here.
    static platform::mail_settings mail_settings_of(const services::mail_account &account, const QString &home);

Q_SIGNALS:
    // A log line: the moment, a blank and the text.
    void logged(const QString &line);
    void queue_changed(const QString &text);
    // The trace of the last send, as the mail layer gave it (empty: cleared).
    void trace_changed(const QString &trace);

private:
    void log(const QString &text);
    void show_queue(int waiting);
    void report_stale_claims();
    bool claim(const core::Value &id);

    services::catables &ca_;
    mailer send_;
    QTimer timer_;
    std::set<qint64> stale_reported_;
    int retry_hours_ = default_retry_hours;
};

} // namespace shell
