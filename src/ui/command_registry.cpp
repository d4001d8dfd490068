/*
 * Turns command texts into calls of registered handlers. A small scanner feeds parse_command,
 * which checks the grammar alone; check adds the name lookup, and run looks the name up once more
 * before it calls the handler, so a command parsed elsewhere meets the same rule. Refusals travel
 * back as a reason text, and choose is the layer that shows them in a box. Forms and programs live
 * in separate maps under lower-case keys, so one name may stand in both. A planned name passes
 * check but is refused by run until a handler is added.
 */
#include "ui/command_registry.h"

#include "platform/messages.h"
#include "ui/unhandled_error.h"

#include <QCoreApplication>

namespace ui {
namespace {

using core::Value;

// A hand-written scanner: the grammar is small and closed, and every refusal
// names what stood where the grammar wanted something else.
class scanner {
public:
    explicit scanner(const QString &text) : s_(text) {}

    bool at_end() const { return i_ >= s_.size(); }
    QString rest() const { return s_.mid(i_); }
    void skip_blanks()
    {
        while (!at_end() && s_[i_].isSpace())
            ++i_;
    }
    bool blanks()
    {
        const qsizetype from = i_;
        skip_blanks();
        return i_ > from;
    }
    // A keyword in any case; a letter or digit may not follow it.
    bool keyword(QStringView word)
    {
        if (s_.size() - i_ < word.size() || QStringView(s_).mid(i_, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = i_ + word.size();
        // Only words that end in a letter or digit need this boundary: "quitx" is not quit, while
        // "forms\" is followed directly by a name.
        if (after < s_.size() && word.back().isLetterOrNumber() && (s_[after].isLetterOrNumber() || s_[after] == u'_'))
            return false;
        i_ = after;
        return true;
    }
    bool symbol(QChar c)
    {
        if (at_end() || s_[i_] != c)
            return false;
        ++i_;
        return true;
    }
    // Gives an empty text and stays in place when no letter or underscore stands here. The name
    // ends at the first other character, so a second backslash or a dot is left over for
    // parse_command to refuse.
    QString name()
    {
        const qsizetype from = i_;
        if (!at_end() && (s_[i_].isLetter() || s_[i_] == u'_')) {
            ++i_;
            while (!at_end() && (s_[i_].isLetterOrNumber() || s_[i_] == u'_'))
                ++i_;
        }
        return s_.mid(from, i_ - from);
    }
    std::optional<Value> literal()
    {
        if (at_end())
            return std::nullopt;
        const QChar c = s_[i_];
        if (c == u'\'' || c == u'"') {
            // The next quote of the same kind ends the text and there is no escape: "it's" is one
            // text, while 'it's' ends after it. An unclosed quote leaves the position unchanged.
            const qsizetype close = s_.indexOf(c, i_ + 1);
            if (close < 0)
                return std::nullopt;
            Value v(s_.mid(i_ + 1, close - i_ - 1));
            i_ = close + 1;
            return v;
        }
        if (keyword(u".T."))
            return Value(true);
        if (keyword(u".F."))
            return Value(false);
        if (keyword(u"true"))
            return Value(true);
        if (keyword(u"false"))
            return Value(false);
        return number();
    }

private:
    // Scans with its own index j and moves i_ only on success, so that rest() in the refusal shows
    // the number from its first character. Accepted are -12 and 3.50; refused are .5, 3. and 12a,
    // as is a whole number beyond the range of qlonglong.
    std::optional<Value> number()
    {
        const qsizetype from = i_;
        qsizetype j = i_;
        if (j < s_.size() && (s_[j] == u'-' || s_[j] == u'+'))
            ++j;
        const qsizetype digits_from = j;
        // isDigit is also true for digits of other scripts; the limit of 128 keeps to 0-9.
        while (j < s_.size() && s_[j].isDigit() && s_[j].unicode() < 128)
            ++j;
        if (j == digits_from)
            return std::nullopt;
        bool decimal = false;
        if (j < s_.size() && s_[j] == u'.') {
            const qsizetype frac = ++j;
            while (j < s_.size() && s_[j].isDigit() && s_[j].unicode() < 128)
                ++j;
            if (j == frac)
                return std::nullopt;
            decimal = true;
        }
        if (j < s_.size() && (s_[j].isLetter() || s_[j] == u'_'))
            return std::nullopt;
        const QString text = s_.mid(from, j - from);
        if (decimal) {
            const auto d = core::Decimal::parse(text);
            if (!d)
                return std::nullopt;
            i_ = j;
            return Value(*d);
        }
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        i_ = j;
        return Value(n);
    }

    // A reference, so the text must outlive the scanner; parse_command keeps its trimmed copy in a
    // local for that.
    const QString &s_;
    qsizetype i_ = 0;
};

command_check refused(QString reason)
{
    command_check c;
    c.reason = std::move(reason);
    return c;
}

QString kind_word(command_kind k)
{
    return k == command_kind::form ? QStringLiteral("képernyő") : QStringLiteral("program");
}

} // namespace

// For "do programs\Load with 5, 'x'" the scanner passes do, the prefix, the name Load and with,
// then the loop collects 5 and x. Trimming first lets at_end() mean that the command is complete.
command_check parse_command(const QString &text)
{
    const QString trimmed = text.trimmed();
    scanner in(trimmed);
    parsed_command out;
    if (in.keyword(u"quit")) {
        if (!in.at_end())
            return refused(QStringLiteral("A parancs után további szöveg áll: %1").arg(in.rest()));
        out.verb = parsed_command::what::quit;
        return {out, {}};
    }
    if (!in.keyword(u"do") || !in.blanks())
        return refused(QStringLiteral("Ismeretlen parancs."));
    if (in.keyword(u"form")) {
        if (!in.blanks() || !in.keyword(u"forms\\"))
            return refused(QStringLiteral("A képernyő a forms\\ mappából nyitható: do form forms\\NÉV."));
        out.verb = parsed_command::what::form;
    } else if (in.keyword(u"programs\\")) {
        out.verb = parsed_command::what::program;
    } else {
        return refused(QStringLiteral("Ismeretlen parancs."));
    }
    out.name = in.name();
    if (out.name.isEmpty())
        return refused(QStringLiteral("Hiányzik vagy érvénytelen a név: %1").arg(in.rest()));
    const bool blank = in.blanks();
    if (in.at_end())
        return {out, {}};
    if (!blank || !in.keyword(u"with") || !in.blanks())
        return refused(QStringLiteral("A parancs után további szöveg áll: %1").arg(in.rest()));
    // Each round must find a literal, so a trailing comma as in "with 1," is refused. The loop is
    // left only at the end of the text or by a refusal.
    for (;;) {
        std::optional<Value> v = in.literal();
        if (!v)
            return refused(QStringLiteral("A paraméter csak szám, idézőjeles szöveg vagy logikai érték lehet: %1").arg(in.rest()));
        out.args.push_back(std::move(*v));
        in.skip_blanks();
        if (in.at_end())
            return {out, {}};
        if (!in.symbol(u','))
            return refused(QStringLiteral("A parancs után további szöveg áll: %1").arg(in.rest()));
        in.skip_blanks();
    }
}

void command_registry::add(command_kind kind, const QString &name, command_handler handler)
{
    auto &m = kind == command_kind::form ? forms_ : programs_;
    // Overwrites the entry, which is how a planned name becomes a built one.
    m[name.toLower()] = {name, std::move(handler)};
}

void command_registry::plan(command_kind kind, const QString &name)
{
    auto &m = kind == command_kind::form ? forms_ : programs_;
    // try_emplace leaves an existing entry alone, so plan and add may come in either order.
    m.try_emplace(name.toLower(), entry{name, {}});
}

// The pointer stays valid while other names are added, but add for the same name changes the entry
// behind it.
const command_registry::entry *command_registry::find(command_kind kind, const QString &name) const
{
    const auto &m = kind == command_kind::form ? forms_ : programs_;
    auto it = m.find(name.toLower());
    return it == m.end() ? nullptr : &it->second;
}

bool command_registry::known(command_kind kind, const QString &name) const
{
    return find(kind, name) != nullptr;
}

bool command_registry::built(command_kind kind, const QString &name) const
{
    const entry *e = find(kind, name);
    return e && e->handler;
}

QStringList command_registry::names(command_kind kind) const
{
    QStringList out;
    // The names come out in the order of their lower-case keys, not in that of registration.
    for (const auto &[key, e] : kind == command_kind::form ? forms_ : programs_)
        if (e.handler)
            out << e.name;
    return out;
}

command_check command_registry::check(const QString &text) const
{
    command_check c = parse_command(text);
    if (!c || c.command->verb == parsed_command::what::quit)
        return c;
    const command_kind k = c.command->verb == parsed_command::what::form ? command_kind::form : command_kind::program;
    if (!known(k, c.command->name))
        return refused(QStringLiteral("Nincs ilyen %1: %2").arg(kind_word(k), c.command->name));
    return c;
}

bool command_registry::run(const QString &text, QString *reason)
{
    const command_check c = check(text);
    if (!c) {
        if (reason)
            *reason = c.reason;
        return false;
    }
    return run(*c.command, reason);
}

bool command_registry::run(const parsed_command &command, QString *reason)
{
    if (command.verb == parsed_command::what::quit) {
        quit_program();
        return true;
    }
    const command_kind k = command.verb == parsed_command::what::form ? command_kind::form : command_kind::program;
    const entry *e = find(k, command.name);
    if (!e || !e->handler) {
        // A null e is an unknown name; an entry with an empty handler is a planned one, hence the
        // two texts.
        if (reason)
            *reason = e ? QStringLiteral("A(z) %1 még nem készült el: %2").arg(kind_word(k), command.name)
                        : QStringLiteral("Nincs ilyen %1: %2").arg(kind_word(k), command.name);
        return false;
    }
    // A copy: the handler may register or replace commands while it runs.
    const command_handler h = e->handler;
    h(context_, command.args);
    return true;
}

void command_registry::quit_program()
{
    if (quit_)
        quit_();
    else
        QCoreApplication::quit();
}

QString command_registry::refusal_text(const QString &definition, const QString &reason)
{
    return QStringLiteral("Hiba a parancs végrehajtása közben: \n") + definition + u'\n' + reason;
}

void command_registry::choose(const QString &text)
{
    const command_check c = check(text);
    if (!c) {
        platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"), refusal_text(text, c.reason));
        return;
    }
    choose(*c.command, text);
}

void command_registry::choose(const parsed_command &command, const QString &shown_as)
{
    QString reason;
    bool ran = false;
    // If the handler throws, the assignment never happens: ran stays false and reason empty, so
    // the test below shows no refusal box on top of the error that run_guarded deals with.
    run_guarded(shown_as, [&] { ran = run(command, &reason); });
    if (!ran && !reason.isEmpty())
        platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"), refusal_text(shown_as, reason));
}

command_registry &commands()
{
    // Built at the first call, so code that registers during static initialisation finds it ready.
    static command_registry r;
    return r;
}

} // namespace ui
