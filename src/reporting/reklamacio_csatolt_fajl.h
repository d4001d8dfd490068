#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace reporting {

// A claim's attached file as the window may use it. The path may come from a
// claim of the web portal, that is from a customer: it is shown when it is a
// picture, and opened outside the program only when it is an http or https
// address or an existing local file that is no program.
struct attachment {
    enum class kind {
        none,            // no path
        picture,         // an existing local picture: shown on the page
        web_address,     // http or https: opened in the browser
        document,        // an existing local file that is no program: opened in its viewer
        missing,         // no such local file
        program,         // a program or script: never opened
        refused_scheme,  // any other address scheme: never opened
    };
    kind what = kind::none;
    QString path;  // trimmed
    QUrl url;      // what an outside opening gets (web_address, document)

    static attachment of(const QString &text);
    bool may_open() const { return what == kind::web_address || what == kind::document; }
    // Why it is not opened; empty when it may be, or when there is nothing.
    QString refusal() const;
};

// Opens an attachment outside the program: the system's browser or viewer.
// Tests replace it; it is given only what attachment::may_open() allows.
std::function<bool(const QUrl &)> &attachment_opener();

// The button beside "Csatolt fájl:": opens what may be opened, tells why not
// otherwise; a picture and an empty path open nothing. True when it was handed on.
bool open_attachment(const attachment &a);

} // namespace reporting
