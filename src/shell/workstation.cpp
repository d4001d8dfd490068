/*
 * Names the workstation by host and operating system user, taking the user from the account
 * database and, failing that, from the environment.
 */
#include "shell/workstation.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace shell {
namespace {

QString os_user_name()
{
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

QString workstation_identifier()
{
    // machine_name cuts at the first "#", so the separator must keep it.
    return QSysInfo::machineHostName() + QStringLiteral(" # ") + os_user_name();
}

} // namespace shell
