#pragma once

#include <QString>

namespace platform {

// What a lower layer needs to tell or ask the user. The ui layer shows real
// boxes; tests plug in a scripted double that records every call.
class messages {
public:
    enum class icon { none, information, warning, stop, question };
    enum class buttons { ok, yes_no, retry_cancel, ok_cancel };
    enum class answer { ok, yes, no, retry, cancel };

    virtual ~messages() = default;
    // A modal box; returns the button chosen.
    virtual answer box(icon i, const QString &title, const QString &text, buttons b = buttons::ok) = 0;
    // A passing text such as "Ügyfelek letöltése..." (the status line, or a transient window).
    virtual void passing(const QString &text) = 0;
    // A notice that closes itself after the given seconds.
    virtual void timed(icon i, const QString &title, const QString &text, int seconds) = 0;

    // Short forms for the boxes every screen uses.
    void warning(const QString &title, const QString &text) { box(icon::warning, title, text); }
    void error(const QString &title, const QString &text) { box(icon::stop, title, text); }
    void info(const QString &title, const QString &text) { box(icon::information, title, text); }
    bool ask(const QString &title, const QString &text) { return box(icon::question, title, text, buttons::yes_no) == answer::yes; }
};

// The program's one messages object; until ui installs one, a silent default
// that answers OK/No and logs to stderr.
messages &current_messages();
// Installs m (not owned); nullptr gives back the default.
void install_messages(messages *m);

} // namespace platform
