/*
 * Passes an escaped exception to the one installed receiver, or, without a receiver, writes the
 * program, the line and the exception's text to the critical log.
 */
#include "ui/unhandled_error.h"

#include <QDebug>

namespace ui {
namespace {

unhandled_error_receiver *&installed_receiver()
{
    static unhandled_error_receiver *r = nullptr;
    return r;
}

} // namespace

void install_unhandled_receiver(unhandled_error_receiver *receiver)
{
    installed_receiver() = receiver;
}

void report_unhandled(std::exception_ptr error, const QString &program, int line)
{
    if (unhandled_error_receiver *r = installed_receiver()) {
        r->unhandled(error, program, line);
        return;
    }
    try {
        // Rethrown to reach its text; error must hold an exception.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        qCritical().noquote() << program << line << e.what();
    } catch (...) {
        qCritical().noquote() << program << line << "unknown error";
    }
}

} // namespace ui
