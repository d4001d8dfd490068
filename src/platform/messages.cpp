/*
 * Keeps the process-wide pointer through which lower layers reach the user, with a logging object
 * behind it when none is installed. That object answers no to a yes/no question and cancel
 * wherever cancel is offered, so nobody's consent is assumed.
 */
#include "platform/messages.h"

#include <QDebug>

namespace platform {
namespace {

class logging_messages : public messages {
public:
    answer box(icon, const QString &title, const QString &text, buttons b) override
    {
        qWarning().noquote() << "[" << title << "]" << text;
        return b == buttons::yes_no ? answer::no : b == buttons::ok ? answer::ok : answer::cancel;
    }
    void passing(const QString &) override {}
    void timed(icon i, const QString &title, const QString &text, int) override { box(i, title, text, buttons::ok); }
};

logging_messages fallback;
messages *installed = nullptr;

} // namespace

messages &current_messages()
{
    return installed ? *installed : fallback;
}

void install_messages(messages *m)
{
    installed = m;
}

} // namespace platform
