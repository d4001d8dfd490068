#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// Every failure of the server layer: the server's own message, the statement
// that failed (never its parameter values, which may hold secrets), and the
// SQLSTATE where the backend gives one.
class error : public std::runtime_error {
public:
    enum class kind { general, constraint, not_found, conflict, connection, busy, refused };

    error(kind k, QString message, QString statement = {}, QString sqlstate = {})
        : std::runtime_error(message.toStdString()), kind_(k), message_(std::move(message)),
          statement_(std::move(statement)), sqlstate_(std::move(sqlstate))
    {
    }
    kind what_kind() const { return kind_; }
    const QString &message() const { return message_; }
    const QString &statement() const { return statement_; }
    const QString &sqlstate() const { return sqlstate_; }

private:
    kind kind_;
    QString message_;
    QString statement_;
    QString sqlstate_;
};

// The one message of both backends for a lock of another workstation that did
// not come free within the lock timeout (kind busy).
inline QString busy_message()
{
    return QStringLiteral("Az adatokat egy másik munkaállomás éppen használja. Kérem, próbálja újra néhány másodperc múlva.");
}

// A connection that the server dropped (kind connection): the program
// reconnects, and the step can be tried again.
inline QString connection_lost_message()
{
    return QStringLiteral("A kapcsolat az SQL kiszolgálóval megszakadt, újracsatlakozom… Kérem, ismételje meg a műveletet.");
}

// The server dropped the connection and does not answer yet.
inline QString server_unreachable_message()
{
    return QStringLiteral("A kapcsolat az SQL kiszolgálóval megszakadt, és a kiszolgáló még nem válaszol. "
                          "Kérem, próbálja újra később.");
}

// A text holding a NUL character (kind refused): libpq would cut it there,
// and nothing is to be stored shorter than it was typed. `field` names the
// column or the screen's box ("contact_name mező", "Telefonszáma: mező").
inline QString nul_text_message(const QString &field)
{
    return QStringLiteral("A(z) %1 szövegében NUL (0-s kódú) karakter áll; ilyen szöveget a program nem fogad el.").arg(field);
}

} // namespace db
