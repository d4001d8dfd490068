#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace shell {

// The shutdown trace pakro.shutdown: "Objects:", each live object's name after
// two blanks, and "Active form was: " with the active screen's name when one is
// active. Lines end with CR LF.
QByteArray shutdown_trace_text(const QStringList &live_objects, const QString &active_form);

// A program to start, detached, once the shutdown has released everything and
// before the process ends: the self-update's new program file with the running
// program's command line. Only the last request counts.
struct restart_request {
    QString program;
    QStringList arguments;
    QString working_folder;
};
void request_restart(restart_request r);

// The shutdown sequence, run for every end of the program once the start-up has
// installed it: the logout record, the trace, the release of every live object,
// a requested restart, then the end of the process. It runs at most once; every step ignores its own
// failure so that the program always ends.
class kilepes {
public:
    struct steps {
        std::function<void()> logout;                  // the logout record (only after a login)
        std::function<QStringList()> live_objects;     // names of the live objects
        std::function<QString()> active_form;          // the active screen's name, or empty
        std::function<void()> release;                 // closes cursors (writing the settings record) and connections
        std::function<void()> end_process;             // ends the event loop and the process
    };

    kilepes(QString home, steps s);
    void run();
    bool done() const { return done_; }
    QString trace_path() const;

private:
    QString home_;
    steps steps_;
    bool done_ = false;
};

} // namespace shell
