#pragma once

#include <QString>
#include <exception>

namespace ui {

// What escapes a command, a slot or an event handler goes to one receiver, which
// the start-up installs (the shell's global error handler): this layer reports
// through it and knows nothing more of the shell. `program` names where it
// happened, `line` the line where it is known (0 otherwise).
class unhandled_error_receiver {
public:
    virtual ~unhandled_error_receiver() = default;
    virtual void unhandled(std::exception_ptr error, const QString &program, int line) = 0;
};

// nullptr: none. The receiver is not owned and must outlive its installation.
void install_unhandled_receiver(unhandled_error_receiver *receiver);
// To the installed receiver; without one the error is written to the log and dropped.
void report_unhandled(std::exception_ptr error, const QString &program, int line = 0);

// Runs f; what it throws goes to report_unhandled under `program`.
template <typename F>
void run_guarded(const QString &program, F &&f)
{
    try {
        f();
    } catch (...) {
        report_unhandled(std::current_exception(), program);
    }
}

} // namespace ui
