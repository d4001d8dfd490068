/*
 * Runs one upload and turns its events into state texts, a progress line and close requests. start
 * hands the file to upload_, whose signals come back to on_stage, on_progress and on_finished,
 * while watch compares the byte count between firings and asks the user when it stands still.
 * closer_ delays the close request so the last state can be read. cancelled_ is never reset, so a
 * cancelled object cannot start again. ftp_account supplies the connection data from the
 * installation settings.
 */
#include "shell/feltoltes_rules.h"

#include "platform/installation_key.h"
#include "platform/messages.h"

#include <QFileInfo>
#include <QSettings>

namespace shell {

ftp_account ftp_account::load(QSettings &installation, const QString &home)
{
    ftp_account a;
    a.host = installation.value(QStringLiteral("ftp/host")).toString().trimmed();
    const int port = installation.value(QStringLiteral("ftp/port")).toInt();
    // An absent or unreadable port gives 0 and so 21, as does anything out of range, such as
    // 70000.
    a.port = port > 0 && port <= 65535 ? port : 21;
    a.login = installation.value(QStringLiteral("ftp/login")).toString();
    a.sealed_password = installation.value(QStringLiteral("ftp/password")).toString();
    a.plain_login = installation.value(QStringLiteral("ftp/plain_login"), false).toBool();
    if (!a.sealed_password.isEmpty() && !platform::installation_key::is_sealed(a.sealed_password)) {
        a.sealed_password = platform::installation_key::open(home).seal(a.sealed_password);
        installation.setValue(QStringLiteral("ftp/password"), a.sealed_password);
        // Written out at once, so the typed password does not stay in the stored settings until
        // some later flush.
        installation.sync();
    }
    return a;
}

platform::ftp_settings ftp_account::settings(const QString &home, bool passive) const
{
    platform::ftp_settings s;
    s.host = host;
    s.port = port;
    s.login = login;
    // An account without a password needs no installation key, so it cannot fail here.
    if (!sealed_password.isEmpty())
        s.password = platform::installation_key::open(home).unseal(sealed_password);
    s.passive = passive;
    s.allow_plain_login = plain_login;
    return s;
}

feltoltes_rules::feltoltes_rules(platform::ftp_settings settings, QString source, QString target, QObject *parent)
    : QObject(parent), settings_(std::move(settings)), source_(std::move(source)), target_(std::move(target))
{
    // Stands in for the total when a progress event brings none; a missing file gives 0.
    source_size_ = QFileInfo(source_).size();
    state_ = QStringLiteral("Várakozás...");
    watchdog_.setInterval(watchdog_ms);
    // A coarse timer may fire up to 5 % early: the question must not come before two minutes.
    watchdog_.setTimerType(Qt::PreciseTimer);
    closer_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, &feltoltes_rules::watch);
    connect(&closer_, &QTimer::timeout, this, &feltoltes_rules::close_requested);
    connect(&upload_, &platform::ftp_upload::stage_changed, this, &feltoltes_rules::on_stage);
    connect(&upload_, &platform::ftp_upload::progress, this, &feltoltes_rules::on_progress);
    connect(&upload_, &platform::ftp_upload::finished, this, &feltoltes_rules::on_finished);
}

feltoltes_rules::~feltoltes_rules()
{
    settings_.password.fill(u'\0');
}

// The share is rounded to the nearest whole percent in integers: 2 of 3 bytes give (400 + 3) / 6 =
// 67. So 100 can appear before the end: 199 of 200 bytes give 40000 / 400 = 100.
QString feltoltes_rules::progress_text(qint64 sent, qint64 size)
{
    // An empty file is whole as soon as it is there.
    const qint64 share = size <= 0 ? 100 : (sent * 200 + size) / (2 * size);
    return QStringLiteral("Elküldve: %1 byte (%2%)").arg(sent).arg(share);
}

QString feltoltes_rules::error_text(int code, const QString &text)
{
    // The code is right-aligned in ten places, so 550 has seven blanks before it. The text is
    // appended, not passed to arg, so percent signs in it stay as they are.
    return QStringLiteral("Aszinkron hiba: ") + QStringLiteral("%1").arg(code, 10) + u' ' + text;
}

QRect feltoltes_rules::placement(const QRect &main_window, const QSize &own, int level)
{
    // QRect's bottom and right are the last pixels inside, hence the + 1. For a main window of
    // 1024 x 768 at 0,0 and a form of 520 x 150 the top is 767 + 1 - 150 = 618; from level 8 the
    // left edge is 1023 + 1 - 520 = 504.
    const int top = main_window.bottom() + 1 - own.height();
    if (level >= 8)
        return QRect(main_window.right() + 1 - own.width(), top, own.width(), own.height());
    return QRect(main_window.left(), top, main_window.width(), own.height());
}

void feltoltes_rules::set_state(const QString &text)
{
    // Stored before the signal, so a listener that calls state() gets the new text.
    state_ = text;
    Q_EMIT state_changed(text);
}

void feltoltes_rules::start()
{
    // A form closed before its start came has nothing to send.
    if (cancelled_)
        return;
    // Keeps a second click from starting the upload twice; only a successful end enables the
    // button again.
    Q_EMIT start_enabled(false);
    // The form's own watchdog asks about stalls; the layer's stall signal is not used.
    if (!upload_.start(settings_, source_, target_, 24 * 3600)) {
        // The upload did not begin, so there is no result code to show and 0 stands in its place.
        set_state(error_text(0, upload_.error()));
        close_later(error_close_ms_);
        return;
    }
    if (!watchdog_.isActive())
        watchdog_.start();
}

void feltoltes_rules::cancel()
{
    // Set before the upload is cancelled, so a finished signal raised by the cancelling finds it
    // and neither changes the state nor starts closer_.
    cancelled_ = true;
    watchdog_.stop();
    upload_.cancel();
    Q_EMIT close_requested();
}

void feltoltes_rules::on_stage(platform::ftp_stage stage)
{
    set_state(stage == platform::ftp_stage::connecting ? QStringLiteral("Kapcsolódás...") : QStringLiteral("Fájl feltöltés..."));
}

void feltoltes_rules::on_progress(qint64 sent, qint64 total)
{
    sent_ = sent;
    progress_line_ = progress_text(sent, total > 0 ? total : source_size_);
    Q_EMIT progress_changed(progress_line_);
}

void feltoltes_rules::on_finished(const platform::ftp_result &result)
{
    if (cancelled_)
        return;
    watchdog_.stop();
    if (result.ok) {
        set_state(QStringLiteral("Várakozás..."));
        Q_EMIT start_enabled(true);
        close_later(success_close_ms_);
    } else {
        set_state(error_text(result.error_code, result.error));
        close_later(error_close_ms_);
    }
}

// The count it saw starts at 1, so the first firing only takes note and the
// question comes two intervals after the start at the earliest.
void feltoltes_rules::watch()
{
    // If the count stops at 5000 after 70 seconds, the firing at 120 notes 5000 and the one at 180
    // finds it unchanged and asks. A stall is thus noticed between one and two intervals after the
    // last byte.
    ++firings_;
    if (sent_ != seen_) {
        seen_ = sent_;
        return;
    }
    // Stopped while the question is open, or further firings would put more questions on top of
    // it.
    watchdog_.stop();
    const bool again = platform::current_messages().box(platform::messages::icon::question, QString(),
                                                         QStringLiteral("A feltöltés megállt. Újra próbálkozzam?"),
                                                         platform::messages::buttons::yes_no) == platform::messages::answer::yes;
    // Events go on while the question is open, so the form may have been cancelled or the upload
    // ended by the time the answer comes.
    if (cancelled_)
        return;
    // Restarted only while it still runs; otherwise a file that was finished meanwhile would be
    // sent again.
    if (again && upload_.running())
        upload_.restart();
    // After a no the upload simply goes on waiting, and the question returns one interval later if
    // the count still has not moved.
    if (upload_.running())
        watchdog_.start();
}

void feltoltes_rules::close_later(int ms)
{
    // Starting a running timer begins its delay anew, so the latest call decides when the form
    // closes.
    closer_.start(ms);
}

} // namespace shell
