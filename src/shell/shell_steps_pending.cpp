#include "shell/shell_steps.h"

#include <QDebug>

// Stand-ins until the menu, login scripts, toolbar and local upgrade land;
// each says in the log that it did nothing.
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

void frissites(db::Connection &, services::catables &)
{
    qInfo("frissites: a helyi adatbázis frissítése elmarad.");
}

} // namespace shell
