#pragma once

#include "db/connection.h"
#include "ui/unhandled_error.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <source_location>
#include <stdexcept>

namespace shell {

// A failed operation on a file, by the condition that the error log records.
// Code that works on files throws it; `detail` names the file.
class file_error : public std::runtime_error {
public:
    enum class kind { not_found, invalid_path, read, write, not_reachable, access_denied };

    file_error(kind k, QString message, QString detail = {}, std::source_location where = std::source_location::current())
        : std::runtime_error(message.toStdString()), kind_(k), message_(std::move(message)), detail_(std::move(detail)),
          where_(where)
    {
    }
    kind what_kind() const { return kind_; }
    const QString &message() const { return message_; }
    const QString &detail() const { return detail_; }
    const std::source_location &where() const { return where_; }

private:
    kind kind_;
    QString message_;
    QString detail_;
    std::source_location where_;
};

// Thrown after the handler ended the program (a fatal error, a Cancel on the
// retry question), so that the failed operation unwinds; nothing reports it.
class program_ended : public std::exception {
public:
    const char *what() const noexcept override { return "program ended"; }
};

// An error as the handler shows and logs it.
struct error_report {
    int number = 0;
    QString message;
    QString statement;  // the failed SQL where there is one
    QString program;    // where it happened
    int line = 0;
    QString detail;     // as a rule the file concerned
};

// Our error classes stand for the original's error numbers; this is the one table.
//   file_error not_found 1, invalid_path 202, read 1104, write 1105,
//     not_reachable 1106, access_denied 1705
//   std::bad_cast, std::bad_variant_access 107 (operator/operand type mismatch)
//   db::error busy 109 (record in use by another user)
//   db::error connection 1534 (database not open)
//   db::error of another kind 1526 (the database refused the statement)
//   services::settings_error 1435 (XML processing error)
//   core::value_error 9 (data type mismatch)
//   any other exception 1098
error_report describe_error(std::exception_ptr error, const QString &program, int line);

// The text of the first box: number, message, statement, program and line.
QString error_box_text(const error_report &r);
// The local log's error text: message, " A ", line, ".SORBAN, A ", program, " RÉSZNÉL.".
QString log_text(const error_report &r);

enum class reaction { go_on, end_program, wait_and_retry, ask_retry };

struct reaction_rule {
    reaction what = reaction::go_on;
    QString text;   // the box of the reaction; empty: none
    QString title;
};

// The reaction table by error number (and, for 1, by the program's name).
reaction_rule reaction_for(const error_report &r);

// The global error handler `hibakezelo`: shows the error, counts it in the
// local log `bug` and reacts by number. Retrying lives where the failure
// happens: retrying() runs an operation on a file or a local table again after
// a lock conflict (counted, a second's wait) or after the user's Retry.
class hibakezelo : public ui::unhandled_error_receiver {
public:
    // normal: `hibakezelo`; semmi: nothing at all (after the log itself failed);
    // dev: the first box only, no log, the program goes on.
    enum class mode { normal, semmi, dev };

    // `local` is the local database holding `bug`; without one the handler opens
    // adatok/pakro.db of `home` at each error.
    hibakezelo(db::Connection *local, QString home);

    mode current_mode() const { return mode_; }
    void set_mode(mode m) { mode_ = m; }

    // What escaped a slot, an event handler or a command: shown, logged, and the
    // program either ends (the fatal numbers) or goes on with the next event.
    void handle(const error_report &r);
    void handle(std::exception_ptr error, const QString &program, int line);
    void unhandled(std::exception_ptr error, const QString &program, int line) override { handle(error, program, line); }

    // Counts the error in the local log: one row per number and text. False when
    // the log cannot be written.
    bool log(const error_report &r);

    // Runs op; on a lock conflict, or a file failure that the user retries, runs
    // it again. Any other error goes to the caller untouched; a Cancel ends the
    // program and throws program_ended.
    template <typename F>
    auto retrying(const QString &program, F &&op, std::source_location where = std::source_location::current())
        -> decltype(op())
    {
        for (;;) {
            try {
                return op();
            } catch (...) {
                if (!retry_after(std::current_exception(), program, static_cast<int>(where.line())))
                    throw;
            }
        }
    }

    // The end of the program through the shutdown sequence, which the start-up
    // gives; by default the event loop ends.
    std::function<void()> end_program;
    // The one-second wait for a locked record; a key ends it early.
    std::function<void(int milliseconds)> wait;

private:
    bool retry_after(std::exception_ptr error, const QString &program, int line);
    void fatal(const QString &text);
    void end();

    db::Connection *local_;
    QString home_;
    mode mode_ = mode::normal;
};

// The installed handler, nullptr before install_error_handler.
hibakezelo *error_handler();

// Runs op through the installed handler's retrying(), or plainly when none is installed.
template <typename F>
auto with_retry(const QString &program, F &&op, std::source_location where = std::source_location::current())
    -> decltype(op())
{
    if (hibakezelo *h = error_handler())
        return h->retrying(program, std::forward<F>(op), where);
    return op();
}

} // namespace shell
