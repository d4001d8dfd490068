#pragma once

#include "core/data_session.h"
#include "services/catables.h"
#include "services/settings_record.h"
#include "shell/kilepes.h"
#include "shell/server_connection.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

namespace shell {

// What the start-up asks of the outside world; the program fills every hook
// with its window and the real forms, tests with recorders.
struct startup_hooks {
    // Downloads an address into a file, replacing it only when complete; true on success.
    std::function<bool(const QString &url, const QString &target)> download;
    // The connection editor over the open settings record, both flags true.
    std::function<void(services::catables &)> edit_connection;
    // The first administrator's form, for a database without users; false: cancelled.
    std::function<bool(db::Connection &)> first_administrator;
    // The modal login form; true when a user logged in.
    std::function<bool(services::catables &)> login;
    // The modal update form of the version gate.
    std::function<void()> update_form;
    // The update check, left open beside the event loop.
    std::function<void()> update_check;
    // Drops the keys typed while the login form was closing.
    std::function<void()> discard_typed_keys;
    // The last step of the shutdown: ends the process.
    std::function<void()> end_process;
};

// The start of the program, step by step, from the update address to the event
// loop: settings record, connection, error log, minimum version, login, menu,
// login scripts and toolbar. Every end of the program after the handlers are
// installed runs the shutdown sequence.
class startup {
public:
    // Where the update server's address is kept, and its build setting.
    static constexpr const char *update_file = "pakro.update";
    static QString default_update_address();

    startup(QString home, QMainWindow *window, startup_hooks hooks = {});
    ~startup();
    startup(const startup &) = delete;
    startup &operator=(const startup &) = delete;

    // Runs every step; false when the program ended on the way.
    bool run();
    // Ends the program: the shutdown sequence, at most once.
    void end();
    bool ended() const { return ended_; }

    // The update server's address from pakro.update, repairing the file as the
    // start-up does.
    static QString read_update_address(const QString &home, const QString &default_address);
    // Deletes the leftovers of an update (*.zip, *.tmp) in the folder; errors are ignored.
    static void delete_leftovers(const QString &home);
    // The string the connect loop opens: the record's sqlcs with Encrypt=yes
    // (unless it says no), the window's title as the application name and the
    // workstation identifier.
    static db::connection_string connection_text(const QString &sqlcs, const QString &title, const QString &workstation);

    enum class gate { pass, refused, unreadable };
    // The newest critical version against the program's; shows the messages.
    gate version_gate();

    server_connection &poconn() { return poconn_; }
    services::catables &ca() { return *ca_; }
    core::DataSession &session() { return session_; }
    db::Connection *local() const { return local_.get(); }
    const QString &title() const { return title_; }
    const QString &home() const { return home_; }
    kilepes &shutdown() { return *shutdown_; }

private:
    bool settings_files();
    bool load_settings();
    bool connect_loop();
    bool user_login();
    void set_title(const QString &t);
    bool download(const QString &path, const QString &target);
    QStringList live_objects() const;

    QString home_;
    QMainWindow *window_;
    startup_hooks hooks_;
    QString title_;
    db::connection_string cs_;
    core::DataSession session_;
    services::settings_record ini_;
    server_connection poconn_;
    std::unique_ptr<services::catables> ca_;
    std::unique_ptr<db::Connection> local_;
    std::unique_ptr<kilepes> shutdown_;
    std::unique_ptr<QObject> close_watch_;
    bool ended_ = false;
    bool quit_installed_ = false;
};

} // namespace shell
