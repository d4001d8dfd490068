/*
 * Works through the e-mails waiting in notification_log, one row per timer firing. timer_fired
 * holds the timer and runs pass, which counts the queue, names stale claims, picks the lowest
 * waiting id, opens the mail account, claims the row, sends it and writes the outcome back. The
 * processed column carries the state between workstations: empty or 0 waits, 2 is being sent, 1 is
 * handled. Listeners follow a pass through the signals logged, queue_changed and trace_changed.
 * Nothing runs by the timer until start is called.
 */
#include "shell/ertesito_rules.h"

#include "platform/installation_key.h"
#include "services/utils.h"
#include "ui/command_registry.h"

#include <QSettings>
#include <QSysInfo>

namespace shell {

using core::Value;

namespace {

// Three names, so that the claim and the stale list never take the place of the work cursor, which
// stays open from the pick to the end of the pass.
const QString work_cursor = QStringLiteral("tmpEmail2");
const QString claim_cursor = QStringLiteral("tmpEmail2_claim");
const QString stale_cursor = QStringLiteral("tmpEmail2_stale");

// Waiting: processed empty or 0. The value 2 (being sent) and 1 (handled) are not.
const QString count_waiting = QStringLiteral(
    "SELECT count(*) FROM notification_log WHERE processed IS NULL OR processed = 0");
// A row without a subject is counted by count_waiting but never picked here, so a pass can find a
// count above 0 and still get no row. The order by id means a row given back after an outage is
// the first candidate again.
const QString next_email = QStringLiteral(
    "SELECT TOP 1 id, email_address, email_subject, email_body, insert_date FROM notification_log "
    "WHERE (processed IS NULL OR processed = 0) AND email_subject IS NOT NULL AND trim(email_subject) <> '' "
    "ORDER BY id");
// Test and change in one statement: only the notifier whose statement changed
// the row gets its id back, and only that one sends.
const QString claim_email = QStringLiteral(
    "UPDATE notification_log SET processed = 2, claimed_date = ? "
    "WHERE id = ? AND (processed IS NULL OR processed = 0) AND email_subject IS NOT NULL AND trim(email_subject) <> '' "
    "RETURNING id");
// A claim without a claimed_date is not listed, because a comparison with NULL does not hold.
const QString stale_claims = QStringLiteral(
    "SELECT id, email_address, email_subject, claimed_date FROM notification_log "
    "WHERE processed = 2 AND claimed_date < ? ORDER BY id");
// Used for a sent row and for one given up alike: processed = 1 takes it out of the count, the
// pick and the stale list.
const QString write_back = QStringLiteral(
    "UPDATE notification_log SET email_error = ?, smtp_log = ?, processed = 1 WHERE id = ?");
// The server was out of reach: the claim is given back and the row waits for
// the next pass, with the error of this attempt to be read meanwhile.
const QString keep_waiting = QStringLiteral(
    "UPDATE notification_log SET email_error = ?, smtp_log = ?, processed = 0, claimed_date = NULL "
    "WHERE id = ? AND processed = 2");

QString safe(const QString &text)
{
    return services::cutils::SafeString(Value(text)).to_text();
}

// The timer goes on again when a pass leaves, by whatever path.
struct timer_pause {
    QTimer &timer;
    // The restart in the destructor begins a full interval, so the gap is measured from the end of
    // a pass. With 15 seconds set, a pass that takes 20 seconds is followed by the next one 35
    // seconds after it began.
    explicit timer_pause(QTimer &t) : timer(t) { timer.stop(); }
    ~timer_pause() { timer.start(); }
};

} // namespace

ertesito_rules::ertesito_rules(services::catables &ca, mailer send, int interval_ms, QObject *parent)
    : QObject(parent), ca_(ca), send_(std::move(send))
{
    timer_.setInterval(interval_ms);
    connect(&timer_, &QTimer::timeout, this, &ertesito_rules::timer_fired);
    // Only a negative setting falls back to the default. A 0 is kept and turns the retries off,
    // and a text that is no number reads as 0 too.
    const int hours = QSettings().value(QStringLiteral("ertesito/retry_hours"), default_retry_hours).toInt();
    retry_hours_ = hours >= 0 ? hours : default_retry_hours;
}

// Every path of a pass closes its cursors; the facade may be gone by now.
ertesito_rules::~ertesito_rules()
{
    timer_.stop();
}

void ertesito_rules::start()
{
    timer_.start();
}

void ertesito_rules::stop()
{
    timer_.stop();
}

void ertesito_rules::timer_fired()
{
    // Built before the guarded call and destroyed after it, so the timer cannot start a second
    // pass while this one waits inside the mailer or an event loop.
    timer_pause pause(timer_);
    ui::run_guarded(QStringLiteral("ertesito.tmrKuldes"), [this] { pass(); });
}

QString ertesito_rules::queue_text(int waiting)
{
    return QString::number(waiting) + QStringLiteral(" várakozó üzenet áll sorban.");
}

int ertesito_rules::waiting_count()
{
    const Value n = ca_.execute_scalar_sql_command(count_waiting);
    // With a count of 0 the pass ends before it picks a row, so a failed count only delays the
    // queue by one interval.
    return n.is_null() ? 0 : static_cast<int>(n.to_int());
}

platform::mail_settings ertesito_rules::mail_settings_of(const services::mail_account &account, const QString &home)
{
    platform::mail_settings s;
    s.smtp_host = account.smtp_host;
    s.smtp_port = account.smtp_port;
    s.auth_login = account.auth_login;
    // An empty password opens no key at all. One that is not sealed is taken as it stands; only a
    // sealed one needs the installation key and can throw.
    if (!account.auth_password.isEmpty()) {
        s.auth_password = platform::installation_key::is_sealed(account.auth_password)
                              ? platform::installation_key::open(home).unseal(account.auth_password)
                              : account.auth_password;
    }
    s.from = account.from;
    s.from_name = account.from_name;
    s.allow_plain_login = account.allow_plain_login;
    s.smtp_helo = account.smtp_helo.isEmpty() ? QSysInfo::machineHostName() : account.smtp_helo;
    return s;
}

void ertesito_rules::log(const QString &text)
{
    Q_EMIT logged(services::globals().now().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")) + u' ' + text);
}

void ertesito_rules::show_queue(int waiting)
{
    Q_EMIT queue_changed(queue_text(waiting));
}

bool ertesito_rules::claim(const Value &id)
{
    // The statement returns one row to the notifier that changed it and none to one that came too
    // late. A failed statement counts as lost too, so nothing is sent without a claim.
    const bool ok = ca_.sql_query_to_cursor(claim_email, claim_cursor, {Value(services::globals().now()), id});
    const core::Cursor *c = ca_.session().find(claim_cursor);
    const bool mine = ok && c && c->count() == 1;
    // Closed only after the count was read, since c points to this cursor.
    ca_.close_table(claim_cursor);
    return mine;
}

// Each left-over claim is named once per notifier, so the log is not flooded.
void ertesito_rules::report_stale_claims()
{
    // 10 minutes make 600 seconds: at 12:00:00 the claims made before 11:50:00 are listed.
    const QDateTime before = services::globals().now().addSecs(-60LL * stale_claim_minutes);
    if (!ca_.sql_query_to_cursor(stale_claims, stale_cursor, {Value(before)}))
        return;
    core::Cursor *c = ca_.session().find(stale_cursor);
    for (c->go_top(); !c->eof(); c->skip()) {
        const qint64 id = c->get(QStringLiteral("id")).to_int();
        // insert reports false for an id already in the set. The set lives as long as this object,
        // so a new notifier names the same claim once more.
        if (!stale_reported_.insert(id).second)
            continue;
        const Value since = c->get(QStringLiteral("claimed_date"));
        // The id is filled in first and the three texts in one call, so a percent sign with a
        // digit in an address or subject is not taken for a placeholder.
        log(QStringLiteral("Félbemaradt küldés: a(z) %1. üzenet (%2, %3) %4 óta küldés alatt áll, nem küldöm újra.")
                .arg(id)
                .arg(c->get(QStringLiteral("email_address")).to_text().trimmed(),
                     c->get(QStringLiteral("email_subject")).to_text().trimmed(),
                     since.is_null() ? QString() : since.as_datetime().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss"))));
    }
    ca_.close_table(stale_cursor);
}

void ertesito_rules::pass()
{
    // A pass that ended with an exception may have left this cursor open.
    ca_.close_table(work_cursor);
    const int waiting = waiting_count();
    show_queue(waiting);
    // Before the test for an empty queue, so that stale claims are named even when nothing waits.
    report_stale_claims();
    if (waiting == 0)
        return;

    if (!ca_.sql_query_to_cursor(next_email, work_cursor)) {
        log(QStringLiteral("E-Mail üzenetek lekérdezése nem sikerült!"));
        return;
    }
    core::Cursor *row = ca_.session().find(work_cursor);
    if (row->count() == 0) {
        log(QStringLiteral("A lekérdezés eredménye üres lett!"));
        ca_.close_table(work_cursor);
        return;
    }
    // Everything needed from the row is read here; row is not used again once the claim runs its
    // own query.
    const Value id = row->get(QStringLiteral("id"));
    const Value queued = row->get(QStringLiteral("insert_date"));
    platform::mail_message message;
    message.to = row->get(QStringLiteral("email_address")).to_text().trimmed();
    message.subject = row->get(QStringLiteral("email_subject")).to_text().trimmed();
    message.html_body = row->get(QStringLiteral("email_body")).to_text().trimmed();

    // The account before the claim: a password that cannot be opened on this
    // workstation is its own fault, not the row's, and the row keeps waiting.
    platform::mail_settings account;
    try {
        account = mail_settings_of(services::globals().omail, services::globals().home);
    } catch (const platform::secret_error &e) {
        log(QStringLiteral("E-mail hiba: ") + safe(e.message()));
        ca_.close_table(work_cursor);
        return;
    }
    // A lost claim leaves the row untouched, as it now belongs to the other notifier. The count is
    // read again because that claim has changed it.
    if (!claim(id)) {
        log(QStringLiteral("Az e-mailt egy másik értesítő már küldi."));
        ca_.close_table(work_cursor);
        show_queue(waiting_count());
        return;
    }

    // Clears the trace of the previous send, so it does not stand beside the log lines of this
    // one.
    Q_EMIT trace_changed(QString());
    log(QStringLiteral("E-mail küldés: ") + message.to + QStringLiteral(" (") + message.subject + u')');
    const platform::mail_result sent = send_(account, message);
    // Overwritten before it is cleared, because clear alone would let go of the buffer with the
    // characters still in it.
    account.auth_password.fill(u'\0');
    account.auth_password.clear();

    if (sent.ok) {
        log(QStringLiteral("Az e-mail elküldve."));
        // The empty Value replaces an error text kept from an earlier attempt that did not reach
        // the server.
        ca_.execute_sql_command(write_back, {Value(), Value(safe(sent.trace)), id});
    } else if (sent.unreachable && !queued.is_null() &&
               queued.as_datetime().addSecs(3600LL * retry_hours_) > services::globals().now()) {
        // An outage must not use up the queue: the row goes again next pass,
        // until it has waited retry_hours.
        const QString error = safe(sent.error);
        // With 24 hours, a row queued on Monday at 08:00 comes here while the attempt ends before
        // Tuesday 08:00. From then on, or when insert_date is empty, an unreachable server closes
        // the row in the last branch.
        log(QStringLiteral("E-mail hiba: ") + error + QStringLiteral(" Az üzenet a következő körben újra próbálkozik."));
        ca_.execute_sql_command(keep_waiting, {Value(error), Value(safe(sent.trace)), id});
    } else {
        // A refusal, or an outage past the retry window: the row is closed with its error and no
        // later pass picks it.
        const QString error = safe(sent.error);
        log(QStringLiteral("E-mail hiba: ") + error);
        ca_.execute_sql_command(write_back, {Value(error), Value(safe(sent.trace)), id});
    }
    Q_EMIT trace_changed(sent.trace);

    ca_.close_table(work_cursor);
    show_queue(waiting_count());
}

} // namespace shell
