#pragma once

#include "core/value.h"
#include "ui/unhandled_error.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace services {
class catables;
}

namespace ui {

// Menu bars, login scripts and the toolbar hold command texts. Only this closed
// grammar runs, keywords in any case:
//   do form forms\NAME [with ARG, ...]
//   do programs\NAME [with ARG, ...]
//   quit
// NAME is a registered screen (form) or program; an ARG is a literal: a whole or
// decimal number, a text in single or double quotes, .T., .F., true or false.
// Nothing else (no second statement, no path, no expression) is accepted.

enum class command_kind { form, program };

using command_args = std::vector<core::Value>;

// What a screen or program gets when a command opens it.
struct command_context {
    services::catables *ca = nullptr;
    QWidget *parent = nullptr;  // the main window, when there is one
};

using command_handler = std::function<void(const command_context &, const command_args &)>;

struct parsed_command {
    enum class what { form, program, quit };
    what verb = what::quit;
    QString name;      // as written; compared without regard to case
    command_args args;
};

// The parse of a command text: the command, or the reason it is refused.
struct command_check {
    std::optional<parsed_command> command;
    QString reason;
    explicit operator bool() const { return command.has_value(); }
};

// Grammar only; the names are not looked up.
command_check parse_command(const QString &text);

class command_registry {
public:
    // A screen or program that runs. Registering again replaces the handler.
    void add(command_kind kind, const QString &name, command_handler handler);
    // A screen or program that exists in the menu but is not built yet: its
    // command is accepted and gets the error box when it is chosen. Never
    // replaces a handler.
    void plan(command_kind kind, const QString &name);
    bool known(command_kind kind, const QString &name) const;
    // The built screens or programs of a kind, by name as registered.
    QStringList names(command_kind kind) const;
    bool built(command_kind kind, const QString &name) const;

    // The grammar and a known name (planned ones included); quit is always known.
    command_check check(const QString &text) const;

    // Runs a command. false with the reason when it is refused or not built;
    // what the screen itself throws goes to the caller.
    bool run(const QString &text, QString *reason = nullptr);
    bool run(const parsed_command &command, QString *reason = nullptr);
    // run() for a command the user chose (a menu bar, a toolbar button): a refusal
    // gets the box "Hiba a parancs végrehajtása közben: " with the command and
    // the reason; what escapes the screen goes to the unhandled-error receiver
    // (ui/unhandled_error.h).
    void choose(const QString &text);
    void choose(const parsed_command &command, const QString &shown_as);

    void set_context(command_context context) { context_ = context; }
    const command_context &context() const { return context_; }
    // The end of the program through the shutdown sequence; the start-up sets it.
    void set_quit(std::function<void()> quit) { quit_ = std::move(quit); }
    // Runs it (without one set, the event loop ends).
    void quit_program();

    // The box text of a refused command.
    static QString refusal_text(const QString &definition, const QString &reason);

private:
    struct entry {
        QString name;
        command_handler handler;  // empty: planned, not built yet
    };
    const entry *find(command_kind kind, const QString &name) const;

    std::map<QString, entry> forms_;     // by lower-case name
    std::map<QString, entry> programs_;
    command_context context_;
    std::function<void()> quit_;
};

// The program's one registry: the subsystems and src/app register into it.
command_registry &commands();

} // namespace ui
