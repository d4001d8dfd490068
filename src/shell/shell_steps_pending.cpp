#include "shell/shell_steps.h"

#include <QDebug>

// Stand-ins for the start-up steps of the shell around the screens, until their
// own files replace them; each says in the log that it did nothing.
namespace shell {

bool menu_epites(QMainWindow &, services::catables &)
{
    qInfo("menu_epites: a menü még nem épül fel.");
    return true;
}

void run_login_scripts(services::catables &, const QString &)
{
    qInfo("login_script: nincs futtatott szkript.");
}

void create_toolbar(QMainWindow &)
{
    qInfo("create_toolbar: még nincs eszköztár.");
}

void install_error_handler(db::Connection *, const QString &)
{
    qInfo("hibakezelo: még nincs telepítve.");
}

void upload_error_log(db::Connection &, services::catables &)
{
    qInfo("bug_feltoltes: a hibanapló feltöltése elmarad.");
}

void frissites(db::Connection &, services::catables &)
{
    qInfo("frissites: a helyi adatbázis frissítése elmarad.");
}

} // namespace shell
