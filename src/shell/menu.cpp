/*
 * Builds the window's menu bar from two database tables and runs the commands stored for a
 * workstation's login. Both jobs load rows into a named cursor, copy them with take_rows and close
 * the cursor before acting on them. Commands are stored as text and checked against the registry
 * in ui::commands(), so both jobs call register_shell_commands first. A menu item keeps its
 * command text and hands it to the registry when chosen.
 */
#include "shell/menu.h"

#include "platform/messages.h"
#include "server/objects/shell_tables.h"
#include "services/globals.h"
#include "shell/error_handler.h"
#include "shell/hibak.h"
#include "shell/shell_steps.h"
#include "shell/workstation.h"
#include "ui/command_registry.h"
#include "ui/unhandled_error.h"
#include "ui/toolbar.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <algorithm>
#include <map>

namespace shell {
namespace {

using core::Value;
using icon = platform::messages::icon;
using platform::current_messages;

// A top-level menu; its id is what the main_id of a bar refers to.
struct pad {
    int id;
    QString menupad;
    QString nev;
    QString billentyu;
};

struct bar {
    int main_id;
    QString menubar;
    QString nev;
    QString billentyu;
    QString ikon;
    QString parancs;
};

// The rows of a cursor that sql_query_to_cursor filled, read by column name.
std::vector<std::vector<Value>> take_rows(services::catables &ca, const QString &alias, const QStringList &columns)
{
    // Each row holds its values in the order of `columns`, so callers read them by position. They
    // are copies and outlast close_table. A missing cursor gives the same empty list as a query
    // without rows.
    std::vector<std::vector<Value>> out;
    core::Cursor *c = ca.session().find(alias);
    if (!c)
        return out;
    std::vector<int> index;
    for (const QString &name : columns)
        index.push_back(c->column_index(name));
    for (int recno : c->visible_rows()) {
        std::vector<Value> row;
        for (int i : index)
            row.push_back(c->value(recno, i));
        out.push_back(std::move(row));
    }
    return out;
}

// Stored key labels, in upper case, and the names Qt's portable format uses. A label not listed,
// such as F5 or a letter, is passed on unchanged.
const struct {
    const char *label;
    const char *portable;
} key_names[] = {
    {"CTRL", "Ctrl"}, {"ALT", "Alt"}, {"SHIFT", "Shift"}, {"PGUP", "PgUp"}, {"PGDN", "PgDown"}, {"DEL", "Del"},
    {"INS", "Ins"}, {"ESC", "Esc"}, {"ENTER", "Return"}, {"SPACEBAR", "Space"}, {"BACKSPACE", "Backspace"},
    {"TAB", "Tab"}, {"HOME", "Home"}, {"END", "End"}, {"LEFTARROW", "Left"}, {"RIGHTARROW", "Right"},
    {"UPARROW", "Up"}, {"DNARROW", "Down"}, {"DOWNARROW", "Down"},
};

void warn(const QString &text)
{
    current_messages().box(icon::warning, QString(), text);
}

void refuse_bar(const QString &definition, const QString &reason)
{
    current_messages().box(icon::warning, QStringLiteral("HIBA"), ui::command_registry::refusal_text(definition, reason));
}

} // namespace

// "ctrl + pgdn" is split into CTRL and PGDN, translated and joined as "Ctrl+PgDown". An empty
// sequence is the answer for every label that cannot be used.
QKeySequence key_of_label(const QString &label)
{
    const QStringList parts = label.trimmed().split(u'+');
    QStringList portable;
    for (const QString &raw : parts) {
        const QString p = raw.trimmed().toUpper();
        // An empty label ends here, and so does "CTRL++", whose last parts are empty.
        if (p.isEmpty())
            return {};
        QString name = p;
        for (const auto &k : key_names)
            if (p == QLatin1String(k.label))
                name = QString::fromLatin1(k.portable);
        portable << name;
    }
    const QKeySequence seq = QKeySequence::fromString(portable.join(u'+'), QKeySequence::PortableText);
    // Only a single chord with a known key is accepted.
    if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown || seq[0].key() == 0)
        return {};
    return seq;
}

QString menu_prompt(const QString &stored)
{
    QString p = stored.trimmed();
    // Literal ampersands are doubled before the access-key mark is turned into one; in the other
    // order the mark would be doubled as well. "R&D \<Lista" becomes "R&&D &Lista".
    p.replace(u'&', QStringLiteral("&&"));
    p.replace(QStringLiteral("\\<"), QStringLiteral("&"));
    return p;
}

// Reads the leading integer, with an optional sign: "12a" gives 12 and "-3" gives -3. Text without
// leading digits, or a number too large for long long, gives 0.
long long bar_number(const QString &menubar)
{
    const QString t = menubar.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
        ++end;
    // isDigit also accepts digits of other scripts, hence the limit to ASCII.
    while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128)
        ++end;
    bool ok = false;
    const long long n = t.left(end).toLongLong(&ok);
    return ok ? n : 0;
}

void register_shell_commands(services::catables &ca, QWidget *parent)
{
    ui::command_registry &r = ui::commands();
    ui::command_context ctx = r.context();
    ctx.ca = &ca;
    // Without a parent the one already in the context is kept, as happens when the login scripts
    // register.
    if (parent)
        ctx.parent = parent;
    r.set_context(ctx);
    for (const server::menu_bar_row &b : server::mainmenu_hu_bars()) {
        if (!b.parancs)
            continue;
        const ui::command_check c = ui::parse_command(QString::fromUtf8(b.parancs));
        if (!c || c.command->verb == ui::parsed_command::what::quit)
            continue;
        r.plan(c.command->verb == ui::parsed_command::what::form ? ui::command_kind::form : ui::command_kind::program,
               c.command->name);
    }
    // Registration is repeated for each menu build and script run, so the form is added only when
    // it is not there yet. It takes the tables object from the context it is called with.
    if (!r.built(ui::command_kind::form, QStringLiteral("hibak")))
        r.add(ui::command_kind::form, QStringLiteral("hibak"), [](const ui::command_context &c, const ui::command_args &) {
            if (c.ca)
                hibak::open(*c.ca, c.parent);
        });
}

bool menu_epites(QMainWindow &window, services::catables &ca)
{
    register_shell_commands(ca, &window);
    QMenuBar *menubar = window.menuBar();
    // Clearing a QMenuBar removes the actions but does not delete the menus, so they are collected
    // first and deleted after. The hotkeys belong to the window and are found by name; left over,
    // they would compete with the new ones for the same keys.
    const auto old_menus = menubar->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    menubar->clear();
    qDeleteAll(old_menus);
    qDeleteAll(window.findChildren<QShortcut *>(QStringLiteral("pad_hotkey")));
    menubar->setVisible(true);

    const Value level(services::globals().alk_jog);
    const QString fo = QStringLiteral("menu_fo");
    const QString al = QStringLiteral("menu_al");
    auto close_all = [&] {
        ca.close_table(fo);
        ca.close_table(al);
    };
    if (!ca.sql_query_to_cursor(QStringLiteral("SELECT id, menupad, nev, billentyu, jog FROM menu_main WHERE jog <= ? ORDER BY id"),
                                fo, {level})) {
        warn(QStringLiteral("A főmenü nem építhető fel!"));
        return false;
    }
    if (!ca.sql_query_to_cursor(QStringLiteral("SELECT main_id, menubar, nev, billentyu, ikon, parancs, jog FROM menu_sub "
                                               "WHERE jog <= ? ORDER BY main_id, menubar"),
                                al, {level})) {
        // The first cursor is already loaded at this point and must be closed as well.
        close_all();
        warn(QStringLiteral("A menüpontok nem építhetők fel!"));
        return false;
    }
    std::vector<pad> pads;
    for (const auto &r : take_rows(ca, fo, {"id", "menupad", "nev", "billentyu"}))
        pads.push_back({static_cast<int>(r[0].to_int()), r[1].to_text().trimmed(), r[2].to_text().trimmed(), r[3].to_text().trimmed()});
    std::vector<bar> almenu;
    for (const auto &r : take_rows(ca, al, {"main_id", "menubar", "nev", "billentyu", "ikon", "parancs"})) {
        const int main_id = static_cast<int>(r[0].to_int());
        // An item whose top-level menu is not among those loaded for this level is dropped, so the
        // lookup in pulldowns below always finds a menu.
        if (std::none_of(pads.begin(), pads.end(), [&](const pad &p) { return p.id == main_id; }))
            continue;
        almenu.push_back({main_id, r[1].to_text().trimmed(), r[2].to_text().trimmed(), r[3].to_text().trimmed(),
                          r[4].to_text().trimmed(), r[5].to_text().trimmed()});
    }
    close_all();
    // Item numbers are compared as numbers: as text, "10" would come before "2". Equal numbers
    // keep the order of the query.
    std::stable_sort(almenu.begin(), almenu.end(), [](const bar &a, const bar &b) {
        if (a.main_id != b.main_id)
            return a.main_id < b.main_id;
        return bar_number(a.menubar) < bar_number(b.menubar);
    });
    if (almenu.empty()) {
        warn(QStringLiteral("A menü nem építhető fel!"));
        return false;
    }

    std::map<int, std::pair<QMenu *, QString>> pulldowns;
    for (const pad &p : pads) {
        QMenu *m = menubar->addMenu(menu_prompt(p.nev));
        m->setObjectName(u'p' + p.menupad);
        pulldowns[p.id] = {m, p.menupad};
        if (p.billentyu.isEmpty())
            continue;
        // The menu is already in the bar when its key is parsed; a bad label throws before a
        // shortcut is made.
        ui::run_guarded(QStringLiteral("menu_epites"), [&] {
            const QKeySequence key = key_of_label(p.billentyu);
            if (key.isEmpty())
                throw std::invalid_argument(QStringLiteral("Érvénytelen billentyű (%1): %2").arg(p.menupad, p.billentyu).toStdString());
            auto *s = new QShortcut(key, &window);
            s->setObjectName(QStringLiteral("pad_hotkey"));
            // The shortcut opens the menu rather than running a command. It holds a plain pointer
            // to the menu, and a rebuild deletes both.
            QObject::connect(s, &QShortcut::activated, menubar, [menubar, m] { menubar->setActiveAction(m->menuAction()); });
        });
    }

    for (const bar &b : almenu) {
        auto [menu, menupad] = pulldowns[b.main_id];
        // The stored name \- stands for a separator; its key and command are not looked at.
        if (b.nev == u"\\-") {
            menu->addSeparator();
            continue;
        }
        const QString definition = QStringLiteral("p%1 %2. menüpont (%3): %4").arg(menupad, b.menubar, b.nev, b.parancs);
        QKeySequence key;
        if (!b.billentyu.isEmpty()) {
            // Unlike a top-level menu, an item with a bad key is left out altogether, and so is
            // one whose command the registry refuses.
            key = key_of_label(b.billentyu);
            if (key.isEmpty()) {
                refuse_bar(definition, QStringLiteral("Érvénytelen billentyű: %1").arg(b.billentyu));
                continue;
            }
        }
        if (!b.parancs.isEmpty()) {
            const ui::command_check c = ui::commands().check(b.parancs);
            if (!c) {
                refuse_bar(b.parancs, c.reason);
                continue;
            }
        }
        auto *a = new QAction(menu_prompt(b.nev), menu);
        a->setObjectName(QStringLiteral("p%1_%2").arg(menupad, b.menubar));
        if (!key.isEmpty())
            a->setShortcut(key);
        if (!b.ikon.isEmpty())
            a->setIcon(ui::picture(b.ikon));
        // An item without a command is still added, but choosing it runs nothing.
        if (!b.parancs.isEmpty())
            QObject::connect(a, &QAction::triggered, menu, [command = b.parancs] { ui::commands().choose(command); });
        menu->addAction(a);
    }
    return true;
}

void run_login_scripts(services::catables &ca, const QString &workstation)
{
    register_shell_commands(ca, nullptr);
    const QString result = QStringLiteral("result");
    // The workstation's own commands run before those stored under "*"; a failed query skips just
    // that set.
    for (const QString &computer : {machine_name(workstation), QStringLiteral("*")}) {
        if (!ca.sql_query_to_cursor(QStringLiteral("SELECT sorrend, parancs FROM login_script WHERE computername = ?"), result,
                                    {Value(computer)}))
            continue;
        auto rows = take_rows(ca, result, {"sorrend", "parancs"});
        // The alias is used again in the next round, and the copied rows no longer need the
        // cursor.
        ca.close_table(result);
        // The query sets no order; sorrend decides, compared as a number.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a[0].to_int() < b[0].to_int(); });
        for (const auto &row : rows) {
            const QString command = row[1].to_text().trimmed();
            if (!ui::commands().check(command))
                continue;
            try {
                ui::commands().run(command);
            } catch (const program_ended &) {
                // The end of the program stops everything, the remaining "*" commands included.
                // Other exceptions are logged and the next command runs.
                return;
            } catch (const std::exception &e) {
                qWarning().noquote() << "login_script:" << command << e.what();
            } catch (...) {
                qWarning().noquote() << "login_script:" << command;
            }
        }
    }
}

void create_toolbar(QMainWindow &window)
{
    ui::create_toolbar(window);
}

} // namespace shell
