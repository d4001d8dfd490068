/*
 * Turns exceptions into numbered reports, shows and logs them, and reacts by number.
 * describe_error() maps the exception's type to a number and reaction_for() maps that number to a
 * reaction. Errors that escaped everything arrive at handle(), which can only end the program or
 * let it go on; errors inside retrying() arrive at retry_after(), which can also have the
 * operation run again. Both share mode_, which goes silent for good once the local log cannot be
 * written, unless set_mode() changes it. One installed handler serves the whole program, and
 * install_error_handler() must run before with_retry() can retry anything.
 */
#include "shell/error_handler.h"

#include "core/value.h"
#include "db/error.h"
#include "platform/messages.h"
#include "services/globals.h"
#include "services/settings_record.h"
#include "shell/local_database.h"
#include "shell/local_tables.h"
#include "shell/shell_steps.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <thread>
#include <typeinfo>
#include <variant>

namespace shell {
namespace {

using icon = platform::messages::icon;
using platform::current_messages;

const QString fatal_title = QStringLiteral("Végzetes hiba");
const QString end_hint = QStringLiteral("A programból a további hibák elkerülése végett ki kell lépni!");

int file_number(file_error::kind k)
{
    switch (k) {
    case file_error::kind::not_found: return 1;
    case file_error::kind::invalid_path: return 202;
    case file_error::kind::read: return 1104;
    case file_error::kind::write: return 1105;
    case file_error::kind::not_reachable: return 1106;
    case file_error::kind::access_denied: return 1705;
    }
    // Without a default label the compiler can warn when a new kind lacks a number; a value
    // outside the list is treated like an unknown exception.
    return 1098;
}

int db_number(db::error::kind k)
{
    switch (k) {
    case db::error::kind::busy: return 109;
    case db::error::kind::connection: return 1534;
    // 1526 has no entry in reaction_for(), so a refused statement is shown and logged and the
    // program goes on.
    default: return 1526;
    }
}

// Ends the wait for a locked record early on a key.
class key_watch : public QObject {
public:
    explicit key_watch(QEventLoop &loop) : loop_(loop) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            loop_.quit();
        // The key press still travels on to the widget it was meant for.
        return false;
    }

private:
    QEventLoop &loop_;
};

// Waits in a nested event loop, so the windows keep repainting, but other timers and slots can
// also run before it returns. The caller must be ready for that.
void wait_for_record(int milliseconds)
{
    // Without an application object there is no event loop to run, so this wait cannot be cut
    // short by a key.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    QEventLoop loop;
    key_watch keys(loop);
    // A filter on the application object sees the key presses for every widget, whichever has the
    // focus.
    QCoreApplication::instance()->installEventFilter(&keys);
    // The loop is the timer's context object, so when a key ends the wait early the pending shot
    // is dropped together with the loop.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&keys);
}

// Owns the one handler. The reference lets install_error_handler() replace it, which deletes the
// previous one.
std::unique_ptr<hibakezelo> &installed()
{
    static std::unique_ptr<hibakezelo> h;
    return h;
}

} // namespace

// `error` must hold an exception, as a null pointer cannot be rethrown. A program name or line
// given by the caller takes precedence over what the exception knows.
error_report describe_error(std::exception_ptr error, const QString &program, int line)
{
    error_report r;
    r.program = program;
    r.line = line;
    try {
        // Rethrowing is the way to get the type back out of an exception_ptr. The first matching
        // catch wins, so the specific types must stay above std::exception, which would otherwise
        // swallow them and give 1098.
        std::rethrow_exception(error);
    } catch (const file_error &e) {
        r.number = file_number(e.what_kind());
        r.message = e.message();
        r.detail = e.detail();
        if (r.line == 0)
            r.line = static_cast<int>(e.where().line());
        if (r.program.isEmpty())
            r.program = QString::fromUtf8(e.where().function_name());
    } catch (const db::error &e) {
        r.number = db_number(e.what_kind());
        r.message = e.message();
        r.statement = e.statement();
    } catch (const services::settings_error &e) {
        r.number = 1435;
        r.message = QString::fromUtf8(e.what());
    } catch (const core::value_error &e) {
        r.number = 9;
        r.message = e.message();
    } catch (const std::bad_cast &e) {
        r.number = 107;
        r.message = QString::fromUtf8(e.what());
    } catch (const std::bad_variant_access &e) {
        r.number = 107;
        r.message = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        r.number = 1098;
        r.message = QString::fromUtf8(e.what());
    } catch (...) {
        r.number = 1098;
        r.message = QStringLiteral("Ismeretlen hiba");
    }
    return r;
}

QString error_box_text(const error_report &r)
{
    return QStringLiteral("Hiba kód: %1 %2\n%3\n%4\n%5").arg(r.number).arg(r.message, r.statement, r.program).arg(r.line);
}

QString log_text(const error_report &r)
{
    return r.message.trimmed() + QStringLiteral(" A ") + QString::number(r.line) + QStringLiteral(".SORBAN, A ") +
           r.program.trimmed() + QStringLiteral(" RÉSZNÉL.");
}

// A plain lookup without side effects. Numbers without a case, such as 9, 1098 and 1526, yield an
// empty rule, whose reaction is go_on.
reaction_rule reaction_for(const error_report &r)
{
    const QString d = r.detail;
    const auto fatal = [](QString text) { return reaction_rule{reaction::end_program, std::move(text), fatal_title}; };
    const auto ask = [](QString text) { return reaction_rule{reaction::ask_retry, std::move(text), QStringLiteral("Súlyos hiba")}; };
    switch (r.number) {
    case 1:
        // A missing file is fatal only during initialisation: a program named "main.init" ends,
        // "main.load" goes on.
        if (r.program.contains(QStringLiteral(".INIT"), Qt::CaseInsensitive))
            return fatal(QStringLiteral("A fájl nem található!\n") + end_hint);
        return {};
    case 107: return fatal(QStringLiteral("Operator/operand type mismatch!\n") + end_hint);
    case 109: return {reaction::wait_and_retry, QStringLiteral("Várakozás a rekordra..."), {}};
    case 110: return fatal(QStringLiteral("A fájlt kizárólagosan kellett volna megnyitni!!!"));
    case 202: return ask(QStringLiteral("Érvénytelen útvonal vagy fájlnév (") + d + QStringLiteral(")!\nÚjra próbálkozzam?"));
    case 1104: return ask(QStringLiteral("Olvasási hiba! Újra próbálkozzam az olvasással (") + d + QStringLiteral(")?"));
    case 1105: return ask(QStringLiteral("Írási hiba! Újra próbálkozzam az írással (") + d + QStringLiteral(")?"));
    case 1106:
        return ask(QStringLiteral("A fájl nem elérheto, tranzakció folyik éppen! Újra próbálkozzam (") + d + QStringLiteral(")?"));
    case 1111: return fatal(QStringLiteral("Érvénytelen fájl leíró!!!"));
    case 1113: return fatal(QStringLiteral("A fájl nincs nyitva!!!"));
    case 1435: return fatal(QStringLiteral("XML fájl feldolgozási hiba történt!"));
    case 1534: return fatal(QStringLiteral("Az adatbázis nincs nyitva!!!"));
    case 1561: return fatal(QStringLiteral("Az helyi adatbázis sérült, a programot újra kell telepíteni!"));
    case 1705: return ask(QStringLiteral("Fájl hozzáférési hiba! Újra próbálkozzam az írással (") + d + QStringLiteral(")?"));
    default: return {};
    }
}

// Both hooks get working defaults that the start-up code may replace. An emptied hook is skipped,
// not called.
hibakezelo::hibakezelo(db::Connection *local, QString home) : local_(local), home_(std::move(home))
{
    end_program = [] { QCoreApplication::quit(); };
    wait = wait_for_record;
}

bool hibakezelo::log(const error_report &r)
{
    try {
        // Keeps a connection opened just for this entry alive until the row is written; it closes
        // on return. A connection passed in from outside is never closed here.
        std::unique_ptr<db::Connection> own;
        db::Connection *c = local_;
        if (!c) {
            own = local_database::open(home_);
            c = own.get();
        }
        log_local_error(*c, QString::number(r.number), log_text(r));
        return true;
    } catch (const std::exception &e) {
        // The failure becomes a return value because an exception from here would escape the error
        // handling itself. Both callers then take the log for lost and end the program.
        qWarning().noquote() << "hibakezelo: a helyi hibanapló nem írható:" << e.what();
        return false;
    }
}

// May return to its caller, since the default hook merely asks the event loop to quit. Code after
// it must return or throw on its own.
void hibakezelo::end()
{
    if (end_program)
        end_program();
}

void hibakezelo::fatal(const QString &text)
{
    current_messages().box(icon::warning, fatal_title, text);
}

void hibakezelo::handle(std::exception_ptr error, const QString &program, int line)
{
    try {
        // Rethrown only to recognise program_ended: the end is already under way and was reported
        // before, so no second box or log row may follow.
        std::rethrow_exception(error);
    } catch (const program_ended &) {
        return;
    } catch (...) {
    }
    handle(describe_error(error, program, line));
}

void hibakezelo::handle(const error_report &r)
{
    if (mode_ == mode::semmi)
        return;
    current_messages().box(icon::stop, QStringLiteral("HIBA"), error_box_text(r));
    if (mode_ == mode::dev)
        return;
    current_messages().passing(QStringLiteral("Hiba naplózása..."));
    if (!log(r)) {
        fatal(QStringLiteral("Végzetes hiba történt, a programból ki kell lépni!"));
        // Set before end(), so that errors raised during the shutdown bring up no further boxes
        // and no further attempts at the broken log.
        mode_ = mode::semmi;
        current_messages().passing(QString());
        end();
        return;
    }
    // What escaped can no longer be retried: only the fatal numbers react.
    const reaction_rule rule = reaction_for(r);
    current_messages().passing(QString());
    if (rule.what == reaction::end_program) {
        fatal(rule.text);
        end();
    }
}

// True means run the operation again; false makes retrying() rethrow the original exception. The
// third way out is program_ended.
bool hibakezelo::retry_after(std::exception_ptr error, const QString &program, int line)
{
    if (mode_ != mode::normal)
        return false;
    const error_report r = describe_error(error, program, line);
    const reaction_rule rule = reaction_for(r);
    // Returns before the box and the log, as this error goes on to the caller and is reported by
    // handle() if it escapes. Reporting it here too would count it twice.
    if (rule.what != reaction::wait_and_retry && rule.what != reaction::ask_retry)
        return false;
    current_messages().box(icon::stop, QStringLiteral("HIBA"), error_box_text(r));
    current_messages().passing(QStringLiteral("Hiba naplózása..."));
    if (!log(r)) {
        fatal(QStringLiteral("Végzetes hiba történt, a programból ki kell lépni!"));
        mode_ = mode::semmi;
        current_messages().passing(QString());
        end();
        // end() may return, and neither result would fit: true would repeat the operation, false
        // would send the error round to be reported again.
        throw program_ended();
    }
    // A busy database gives 109, so this waits up to 1000 ms and returns true. There is no limit
    // on the rounds; each new conflict is shown and logged again.
    if (rule.what == reaction::wait_and_retry) {
        current_messages().passing(rule.text);
        if (wait)
            wait(1000);
        current_messages().passing(QString());
        return true;
    }
    current_messages().passing(QString());
    const auto answer =
        current_messages().box(icon::question, rule.title, rule.text, platform::messages::buttons::retry_cancel);
    // Any answer but Retry ends the program, not just an explicit Cancel.
    if (answer == platform::messages::answer::retry)
        return true;
    end();
    throw program_ended();
}

hibakezelo *error_handler()
{
    return installed().get();
}

void install_error_handler(db::Connection *local, const QString &home)
{
    // With a working folder the handler keeps no pointer to a connection that the shutdown releases.
    installed() = std::make_unique<hibakezelo>(home.isEmpty() ? local : nullptr, home);
    // The log table is prepared up front. A failure is only a warning and the handler is installed
    // all the same; log() reports its own failures later.
    if (local) {
        try {
            ensure_local_log(*local);
        } catch (const std::exception &e) {
            qWarning().noquote() << "A helyi hibanapló nem hozható létre:" << e.what();
        }
    }
    // The receiver gets a bare pointer while installed() keeps the ownership, so this must follow
    // the replacement above to hand over the new handler.
    ui::install_unhandled_receiver(installed().get());
}

} // namespace shell
