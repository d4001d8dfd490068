/*
 * Takes the program from launch to a logged-in main window and holds the way out again.
 * startup::run() goes through steps that build on each other: globals, service objects, shutdown
 * handler, local database, settings record, server connection, version gate, login, then menu and
 * toolbar. A step that cannot go on makes run() return false, in nearly all cases after end(),
 * which runs the shutdown once and marks it in ended_. Dialogs, downloads and the end of the
 * process go through hooks_, where the constructor fills in the real ones for those the caller
 * left empty.
 */
#include "shell/startup.h"

#include "platform/file_replacement.h"
#include "platform/messages.h"
#include "services/globals.h"
#include "services/ogeocode.h"
#include "services/utils.h"
#include "shell/belepes.h"
#include "shell/elso_rendszergazda.h"
#include "shell/error_handler.h"
#include "shell/first_start.h"
#include "shell/frissites_ellenorzese.h"
#include "shell/frissites_form.h"
#include "shell/letoltes.h"
#include "shell/local_database.h"
#include "shell/sets.h"
#include "shell/shell_steps.h"
#include "shell/sql_connection.h"
#include "shell/workstation.h"
#include "ui/command_registry.h"
#include "ui/controls/system_printers.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef PAKRO_UPDATE_URL
// A build can define its own address; with the empty default and nothing in the update file,
// download() skips every fetch.
#define PAKRO_UPDATE_URL ""
#endif

namespace shell {
namespace {

using icon = platform::messages::icon;
using buttons = platform::messages::buttons;
using answer = platform::messages::answer;

platform::messages &msg()
{
    return platform::current_messages();
}

// False means the file could not be opened, and out is then left as it was; an empty file gives
// true and an empty text.
bool read_text(const QString &path, QString &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = QString::fromUtf8(f.readAll()).trimmed();
    return true;
}

// The program goes on with the text it meant to write; a file that could not
// be written is only worth a line in the log.
void write_text(const QString &path, const QString &text)
{
    QString error;
    if (!platform::write_whole_file(path, text.toUtf8(), &error))
        qWarning().noquote() << error;
}

// Closing the main window is a request to end the program.
class close_watch : public QObject {
public:
    explicit close_watch(startup &s) : s_(s) {}
    // Returning false passes the event on, so the window still handles its own closing if end()
    // comes back.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Close)
            s_.end();
        return false;
    }

private:
    startup &s_;
};

// The server's SQLSTATE where there is one, such as "28P01" for a wrong PostgreSQL password;
// otherwise the number of the error's kind.
QString error_number(const db::error &e)
{
    return e.sqlstate().isEmpty() ? QString::number(static_cast<int>(e.what_kind())) : e.sqlstate();
}

// Swallows the keys that wait in the queue.
class key_eater : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Qt sends ShortcutOverride ahead of a key press, so it is swallowed too; otherwise a
        // waiting key could still reach a widget.
        return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::ShortcutOverride;
    }
};

} // namespace

// The filter sits on the application, so it sees the events of every widget in this thread.
// Waiting events are then delivered while it is in place: the keys vanish, the rest are handled as
// usual. It comes off at the end so that later typing gets through.
void discard_typed_keys()
{
    key_eater eater;
    qApp->installEventFilter(&eater);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    qApp->removeEventFilter(&eater);
}

QString startup::default_update_address()
{
    return QStringLiteral(PAKRO_UPDATE_URL);
}

// A hook the caller passed in is kept; only the empty ones get the real dialogs and calls. Most of
// these lambdas capture this object, so it must stay alive and in place as long as a hook can run.
startup::startup(QString home, QMainWindow *window, startup_hooks hooks)
    : home_(std::move(home)), window_(window), hooks_(std::move(hooks)), ini_(session_, home_)
{
    if (!hooks_.download)
        hooks_.download = [this](const QString &url, const QString &target) {
            letoltes_dialog d(url, target, window_);
            d.exec();
            return d.downloaded();
        };
    if (!hooks_.edit_connection)
        hooks_.edit_connection = [this](services::catables &ca) { open_sql_connection(ca, true, true, window_); };
    if (!hooks_.first_administrator)
        hooks_.first_administrator = [this](db::Connection &c) {
            elso_rendszergazda form(c, window_);
            return form.exec() == QDialog::Accepted;
        };
    if (!hooks_.login)
        hooks_.login = [this](services::catables &ca) {
            belepes form(ca.connection(), home_, window_);
            // Lets the form end the program while its exec() is still running; user_login() looks
            // at ended_ afterwards for this reason.
            form.read_failed = [this] { end(); };
            form.exec();
            return form.logged_in();
        };
    if (!hooks_.update_form)
        hooks_.update_form = [this] {
            frissites_form form(update_setup::of_this_program(), window_);
            form.exec();
        };
    if (!hooks_.update_check)
        hooks_.update_check = [this] {
            // Shown without blocking, so run() returns while the window may still be open. It
            // therefore lives on the heap and deletes itself when closed.
            auto *check = new frissites_ellenorzese(update_setup::of_this_program(), window_);
            check->setAttribute(Qt::WA_DeleteOnClose);
            check->show();
        };
    if (!hooks_.discard_typed_keys)
        hooks_.discard_typed_keys = discard_typed_keys;
    if (!hooks_.end_process)
        hooks_.end_process = [] {
            // Nothing of the program runs after its shutdown, as after the original's QUIT.
            std::fflush(nullptr);
            // _Exit runs no destructors and no atexit handlers and need not flush open streams,
            // hence the fflush before it.
            std::_Exit(0);
        };
}

// The event filter and the quit command both lead back to this object, so they are taken away
// before it goes.
startup::~startup()
{
    if (window_ && close_watch_)
        window_->removeEventFilter(close_watch_.get());
    if (quit_installed_)
        ui::commands().set_quit(nullptr);
}

void startup::set_title(const QString &t)
{
    // Kept because later steps append to the title and connection_text() sends it to the server as
    // the application name.
    title_ = t;
    if (window_)
        window_->setWindowTitle(t);
}

// A missing file is first created with the default and then read like any other. Whatever goes
// wrong, the caller gets an address: an unreadable or empty file gives the default too, which may
// itself be empty.
QString startup::read_update_address(const QString &home, const QString &default_address)
{
    const QString path = QDir(home).filePath(QString::fromLatin1(update_file));
    if (!QFileInfo::exists(path))
        write_text(path, default_address);
    QString text;
    if (!read_text(path, text))
        return default_address;
    // An old file named the manifest itself instead of the server.
    if (text.contains(QStringLiteral(".dbf"))) {
        write_text(path, default_address);
        if (!read_text(path, text))
            return default_address;
    }
    return text.isEmpty() ? default_address : text;
}

// Looks only at files directly in the home folder, hidden ones included. A pakro_xsd.tmp left by
// an interrupted load_settings() goes here as well.
void startup::delete_leftovers(const QString &home)
{
    QDir dir(home);
    for (const QString &name : dir.entryList({QStringLiteral("*.zip"), QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

// Builds the string that is really opened; it is not written back to the settings record.
// Encrypt=yes is added only when the key is missing, so a stored Encrypt=no stays, while the
// application name and the workstation always replace stored values. A string that does not parse
// yields just these three keys.
db::connection_string startup::connection_text(const QString &sqlcs, const QString &title, const QString &workstation)
{
    db::connection_string cs = db::connection_string::parse(sqlcs.trimmed()).value_or(db::connection_string());
    if (!cs.has(QStringLiteral("Encrypt")))
        cs.set(QStringLiteral("Encrypt"), QStringLiteral("yes"));
    cs.set(QStringLiteral("Application Name"), title);
    cs.set(QStringLiteral("Workstation ID"), workstation);
    return cs;
}

// The path is appended to the server address as it is, so it has to begin with a slash when the
// address ends without one. Without a server the result is false, the same as for a failed
// download.
bool startup::download(const QString &path, const QString &target)
{
    const QString base = services::globals().supdateurl;
    if (base.isEmpty()) {
        qInfo().noquote() << "Nincs frissítési kiszolgáló (pakro.update): a(z)" << path << "letöltése elmarad.";
        return false;
    }
    return hooks_.download(base + path, target);
}

// True only when every step was passed and nothing asked for the end meanwhile. The order matters:
// each step uses what the earlier ones have set up.
bool startup::run()
{
    auto &g = services::globals();

    // 1. The connection object exists (poconn_), not yet open; no user yet.
    g.clear_login();
    g.home = home_;

    // 2. The update server's address.
    g.supdateurl = read_update_address(home_, default_update_address());

    // 3. Version and main window. The communication, compression and print-preview
    // modules are linked into the program, so there is nothing to fetch for them.
    g.verzioszam = QStringLiteral(PAKRO_VERSION);
    set_title(QStringLiteral("Pakro ") + g.verzioszam);
    if (window_) {
        const QString wallpaper = QDir(home_).filePath(QStringLiteral("graphics/wallpaper.jpg"));
        if (QFileInfo::exists(wallpaper)) {
            auto *picture = new QLabel(window_);
            picture->setPixmap(QPixmap(wallpaper));
            picture->setScaledContents(true);
            window_->setCentralWidget(picture);
        }
        window_->showMaximized();
    }

    // The first start makes the working folder, before anything else writes into it.
    if (is_first_start(home_)) {
        try {
            create_working_folder(home_);
        } catch (const std::exception &e) {
            // There is no shutdown handler yet, so this failure returns without end().
            msg().box(icon::stop, QStringLiteral("Végzetes hiba"), QString::fromUtf8(e.what()));
            return false;
        }
    }

    // 6. The environment and the service objects.
    sets();
    g.workstation = workstation_identifier();
    ca_ = std::make_unique<services::catables>(poconn_, session_, ini_);
    ca_->end_program = [this] { end(); };

    // 7. The shutdown handler; the error handler, with the local database it logs into.
    kilepes::steps s;
    s.logout = [this] {
        if (ca_)
            ca_->logout();
    };
    s.live_objects = [this] { return live_objects(); };
    s.active_form = [] {
        // A modal dialog is preferred to the active window. The main window does not count as a
        // form and gives an empty name.
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            w = QApplication::activeWindow();
        return w && !qobject_cast<QMainWindow *>(w) ? w->objectName() : QString();
    };
    // The service object was built on the connection, so it is released and destroyed while the
    // connection still exists. The local database goes last.
    s.release = [this] {
        if (ca_)
            ca_->release();
        ca_.reset();
        poconn_.close();
        local_.reset();
    };
    s.end_process = [this] { hooks_.end_process(); };
    // From here on end() runs a real shutdown; before this line it would only set ended_.
    shutdown_ = std::make_unique<kilepes>(home_, std::move(s));
    // The quit command, the toolbar's "Kilépés" and the error handler's end come here.
    ui::commands().set_quit([this] { end(); });
    quit_installed_ = true;
    if (window_) {
        close_watch_ = std::make_unique<close_watch>(*this);
        window_->installEventFilter(close_watch_.get());
    }

    // 8. The local database, then the leftovers of an update.
    try {
        local_ = local_database::open(home_);
    } catch (const db::error &e) {
        msg().box(icon::stop, QStringLiteral("Végzetes hiba"),
                  QStringLiteral("A helyi adatbázis nem nyitható meg: %1").arg(e.message()));
        end();
        return false;
    }
    // Comes after the local database because the handler is given it to log into.
    install_error_handler(local_.get(), home_);
    error_handler()->end_program = [this] { end(); };
    delete_leftovers(home_);
    sweep_update_leftovers(update_setup::of_this_program().program_folder, QDir(home_).filePath(QStringLiteral("adatok/verzio.dbf")),
                           build_update_key());

    // 9 to 11. The settings record.
    if (!settings_files() || !load_settings())
        return false;

    // 12, 13. Nobody is logged in; the menu bar stays hidden until the menu is built.
    g.clear_login();
    if (window_) {
        window_->menuBar()->clear();
        window_->menuBar()->hide();
    }

    // 15. The connect loop.
    if (!connect_loop())
        return false;

    // 16. The local error log goes to the server.
    upload_error_log(*local_, *ca_);

    // 17. Colours of the instant line's screens.
    g.cc1 = QStringLiteral("RGB(0,196,49)");
    g.cc2 = QStringLiteral("RGB(223,0,223)");
    g.cc3 = QStringLiteral("RGB(255,128,0)");
    g.cc5 = QStringLiteral("RGB(255,255,0)");
    g.cc6 = QStringLiteral("RGB(128,128,192)");
    g.cc7 = QStringLiteral("RGB(255,0,0)");
    g.cc8 = QStringLiteral("RGB(0,255,255)");
    g.cc9 = QStringLiteral("RGB(188,122,122)");

    // 18. The minimum version.
    if (version_gate() != gate::pass) {
        // Both an unreadable and a refused version stop the start; version_gate() has already told
        // the user which it was.
        end();
        return false;
    }

    // 19. The user's proxy.
    g.proxysettings.clear();
    {
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\");
        const core::Value enabled = services::utils().readregistrystring(key + QStringLiteral("ProxyEnable"));
        // The proxy counts as switched on only when the value reads "1". A missing value or any
        // other leaves proxysettings empty, and the fallback below fills it.
        if (!enabled.is_null() && enabled.to_text().trimmed() == u"1") {
            const core::Value server = services::utils().readregistrystring(key + QStringLiteral("ProxyServer"));
            if (!server.is_null())
                g.proxysettings = server.to_text().trimmed();
        }
    }

    // No internet settings of the old kind here: the system's own proxy serves instead.
    if (g.proxysettings.isEmpty())
        g.proxysettings = services::system_proxy_settings();
    {
        QSettings installation;
        services::ogeocode().load_settings(installation);
    }
    ui::install_system_printers();
    try {
        services::utils().calendar().load(poconn_);
    } catch (const db::error &e) {
        // The start goes on without the calendar; only the log tells of it.
        qWarning().noquote() << "A munkanaptár nem tölthető le:" << e.message();
    }

    // 20. The local database upgrade, then the login.
    frissites(*local_, *ca_);
    if (!user_login())
        return false;

    // 21, 22. The business line and its global settings.
    if (g.zub)
        set_title(title_ + QStringLiteral(" (*)"));
    try {
        services::utils().LoadGlobalSettings(g.zub, poconn_, session_);
    } catch (const db::error &e) {
        // Unlike the calendar, these settings are required, so a failure ends the program.
        msg().box(icon::stop, QStringLiteral("HIBA"), QStringLiteral("A letöltés nem sikerült!\n") + e.message());
        end();
        return false;
    }

    // 23 to 25. The menu, the login scripts, the toolbar.
    if (window_)
        menu_epites(*window_, *ca_);
    run_login_scripts(*ca_, g.workstation);
    if (window_)
        create_toolbar(*window_);

    // 27. The server and the database in the title, never the string.
    const QString server = poconn_.describe();
    // The title grows step by step, for example "Pakro 1.2", then "Pakro 1.2 (*)", then "Pakro 1.2
    // (*) PostgreSQL: " and the description. The connection string was built earlier, so the
    // application name in it lacks these additions.
    if (!server.isEmpty())
        set_title(title_ + u' ' + (poconn_.kind() == db::backend::postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")) +
                  QStringLiteral(": ") + server);

    // 28. The update check.
    hooks_.update_check();
    // The windows and message boxes above run event loops in which the user can quit, so reaching
    // this line is not enough.
    return !ended_;
}

void startup::end()
{
    if (ended_)
        return;
    // Set before the shutdown runs: a window closed during it can come back here through
    // close_watch, and that second call must do nothing.
    ended_ = true;
    if (shutdown_)
        shutdown_->run();
}

// Both files must be there before load_settings() opens the record; if either is missing the
// program ends.
bool startup::settings_files()
{
    const QDir dir(home_);
    if (!QFileInfo::exists(dir.filePath(QString::fromLatin1(services::settings_record::xml_name))) ||
        !QFileInfo::exists(dir.filePath(QString::fromLatin1(services::settings_record::xsd_name)))) {
        msg().box(icon::stop, QStringLiteral("HIBA"), QStringLiteral("Végzetes hiba! Nem található az PAKRO.XML vagy PAKRO.XSD fájl!"));
        end();
        return false;
    }
    return true;
}

// Opens the record, renews its schema if needed, copies the values into the globals and closes it
// again. It needs the title, the workstation and the update address that run() has already set. A
// settings_error ends the program.
bool startup::load_settings()
{
    auto &g = services::globals();
    try {
        // 10. The record, and a newer schema when it has not the shipped field count.
        ca_->open_ini();
        g.reportpath = QStringLiteral("reports/");
        if (ini_.field_count() != settings_field_count) {
            msg().box(icon::warning, QString(), QStringLiteral("Az INI fájl nem friss, újabbat próbálok letölteni."));
            // Closed before the schema file is exchanged; the open_ini() further down then reads
            // whichever file is in place.
            ca_->close_ini();
            // The schema arrives beside the old one and replaces it only when it reads as a schema.
            const QString xsd = QDir(home_).filePath(QString::fromLatin1(services::settings_record::xsd_name));
            const QString fetched = QDir(home_).filePath(QStringLiteral("pakro_xsd.tmp"));
            if (download(QStringLiteral("/download/pakro/pakro.xsd"), fetched)) {
                try {
                    // A schema without fields, or one that throws while being read, never reaches
                    // the rename, so the old file stays. Both names are in the home folder, so the
                    // rename stays on one file system and replaces the old file without a copy.
                    if (services::read_settings_schema(fetched).size() > 0) {
                        std::error_code ec;
                        std::filesystem::rename(fetched.toStdString(), xsd.toStdString(), ec);
                        if (ec)
                            qWarning().noquote() << "A pakro.xsd nem cserélhető:" << QString::fromStdString(ec.message());
                    }
                } catch (const services::settings_error &e) {
                    qWarning().noquote() << "A letöltött pakro.xsd hibás:" << e.message();
                }
            }
            // After a successful rename there is nothing left to remove; this clears a rejected or
            // partial download.
            QFile::remove(fetched);
            ca_->open_ini();
            try {
                ini_.cursor()->set(QStringLiteral("merleg_tipus"), core::Value(1));
            } catch (const std::exception &) {
                // A schema without the scale type: the record goes on without it.
            }
        }

        // 11. The connection string and the values of the record.
        core::Cursor &ini = *ini_.cursor();
        // A field the schema lacks gives an empty text instead of an error, so a record with an
        // older schema still loads.
        auto text = [&](const char *field) {
            const int i = ini.schema().index_of(QString::fromLatin1(field));
            return i < 0 ? QString() : ini.get(i).to_text();
        };
        cs_ = connection_text(text("sqlcs"), title_, g.workstation);
        // The server address is put in front of this value below, so a complete address stored
        // here would give two addresses in a row. It is replaced by the default path first, and
        // the next line reads the new value back.
        if (text("tavoliverziofajl").trimmed().startsWith(QStringLiteral("http"), Qt::CaseInsensitive))
            ini.set(QStringLiteral("tavoliverziofajl"), core::Value(QString::fromLatin1(default_manifest_path)));
        g.verziofajlurl = g.supdateurl + text("tavoliverziofajl");
        g.verziofajlhelyi = QDir(home_).filePath(QStringLiteral("adatok/verzio.dbf"));
        g.sregtel2 = text("tel2").trimmed();
        // Only the exact text "true" switches it on; an empty or missing field means off.
        g.lkereso = text("kereses") == u"true";
        ca_->close_ini();
    } catch (const services::settings_error &e) {
        msg().box(icon::stop, QStringLiteral("Végzetes hiba"), e.message());
        end();
        return false;
    }
    return true;
}

// Tries until the connection opens or the user gives up; the number of tries is not limited. After
// a failure, yes to the first question opens the editor and retries with the edited string. No to
// both questions retries with the same string, and no followed by yes ends the program.
bool startup::connect_loop()
{
    for (;;) {
        msg().passing(QStringLiteral("Kapcsolódás az SQL kiszolgálóhoz..."));
        try {
            poconn_.open(cs_);
            break;
        } catch (const db::error &e) {
            msg().passing(QString());
            msg().box(icon::stop, QStringLiteral("Hiba történt"), error_number(e) + u' ' + e.message());
        }
        if (msg().box(icon::question, QString(), QStringLiteral("Belépsz az SQL kiszolgáló beállításába?"), buttons::yes_no) ==
            answer::yes) {
            try {
                // The record stays open around the editor, which neither opens nor closes it here,
                // and the string is read back before it closes. If the editor was cancelled, this
                // is the old string again.
                ca_->open_ini();
                hooks_.edit_connection(*ca_);
                const QString sqlcs = ini_.cursor() ? ini_.cursor()->get(QStringLiteral("sqlcs")).to_text() : QString();
                ca_->close_ini();
                cs_ = connection_text(sqlcs, title_, services::globals().workstation);
            } catch (const services::settings_error &e) {
                msg().box(icon::stop, QStringLiteral("Végzetes hiba"), e.message());
                end();
                return false;
            }
        } else if (msg().box(icon::question, QStringLiteral("FONTOS"), QStringLiteral("Kilépsz a programból?"), buttons::yes_no) ==
                   answer::yes) {
            end();
            return false;
        }
        // The boxes and the editor run their own event loops, so the end may have been asked for
        // meanwhile.
        if (ended_)
            return false;
    }
    msg().passing(QString());
    return true;
}

// Compares the running version with the newest one marked critical. No critical version means
// pass; a list that cannot be opened does not, because the minimum is then unknown.
startup::gate startup::version_gate()
{
    // The descending date together with TOP 1 leaves the latest critical row. COALESCE makes a
    // NULL mark count as not critical.
    ca_->open_versions(db::filter("where COALESCE(critical, 0) = 1 order by actual_date desc"),
                       QStringLiteral("TOP 1"));
    if (!ca_->versions_opened()) {
        msg().box(icon::warning, QString(),
                  QStringLiteral("Nem sikerült a szoftver frissítési követelményt ellenőrizni! A program így nem használható!"));
        return gate::unreadable;
    }
    core::Cursor *c = session_.find(QStringLiteral("cversions"));
    if (c && c->count() > 0) {
        c->go_top();
        const QString build = c->get(QStringLiteral("build")).to_text().trimmed();
        if (services::cutils::AzElsoVerzioszamKisebb(services::globals().verzioszam.trimmed(), build)) {
            msg().box(icon::warning, QString(),
                      QStringLiteral("A programot frissítened kell, ezt a verziót nem használhatod tovább!\nA minimum verziószám: ") +
                          build);
            // The list is closed before the update form opens, as it is closed on the passing path
            // below.
            ca_->close_versions();
            hooks_.update_form();
            return gate::refused;
        }
    }
    ca_->close_versions();
    return gate::pass;
}

bool startup::user_login()
{
    auto &g = services::globals();
    // Cleared first, so that an earlier value cannot let anyone in. After the login this flag
    // decides, not the value the hook returns.
    g.kulcs_rendben = false;
    try {
        // The form comes up only when an administrator is needed; leaving it without success ends
        // the program.
        if (first_administrator::needed(poconn_) && !hooks_.first_administrator(poconn_)) {
            end();
            return false;
        }
    } catch (const db::error &e) {
        msg().box(icon::stop, QStringLiteral("HIBA"), QStringLiteral("A letöltés nem sikerült!\n") + e.message());
        end();
        return false;
    }
    // Keys typed during the start-up do not land in the login boxes, nor those
    // typed while the form was closing in the main window.
    hooks_.discard_typed_keys();
    hooks_.login(*ca_);
    // The login form can end the program itself when its reading fails; the checks below must not
    // run after that.
    if (ended_)
        return false;
    hooks_.discard_typed_keys();
    if (!g.kulcs_rendben) {
        end();
        return false;
    }
    // Reached only with the flag set, so the service object hears of accepted logins only.
    ca_->login();
    return true;
}

// Names what is still alive for the shutdown handler. The connection and the service object are
// listed only while they exist, utils and omail without a check. Toolbars and windows without an
// object name are left out, as are hidden top-level windows.
QStringList startup::live_objects() const
{
    QStringList names;
    if (poconn_.is_open())
        names << QStringLiteral("poconn");
    if (ca_)
        names << QStringLiteral("catables");
    names << QStringLiteral("utils") << QStringLiteral("omail");
    if (window_)
        for (QToolBar *t : window_->findChildren<QToolBar *>())
            if (!t->objectName().isEmpty())
                names << t->objectName();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->objectName().isEmpty())
            names << w->objectName();
    return names;
}

} // namespace shell
