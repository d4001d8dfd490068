#pragma once

#include <QString>

namespace shell {

// The workstation identifier: the machine's host name, " # " and the name of
// the user logged on to the operating system. The connection, the login record,
// the error-log upload and the login scripts name the workstation by it.
QString workstation_identifier();

// The machine part of a workstation identifier ("GEP # user"): the text before " # ".
inline QString machine_name(const QString &workstation)
{
    const qsizetype hash = workstation.indexOf(u'#');
    return (hash < 0 ? workstation : workstation.left(hash)).trimmed();
}

} // namespace shell
