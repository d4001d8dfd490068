/*
 * Sets up the first user of a database that has none: a query that detects the empty user table, a
 * check of the typed values, the insert, and a modal form that joins the last two. The form's save
 * button runs save(), which sends the three fields through refusal() and then create(), and closes
 * the form only once the row is stored. The form does not call needed(); deciding whether to show
 * it is left to the caller. It holds the connection by reference, so the connection must outlive
 * the form.
 */
#include "shell/elso_rendszergazda.h"

#include "platform/messages.h"
#include "services/user_password.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

bool first_administrator::needed(db::Connection &conn)
{
    // One row settles the question, so TOP 1 spares reading the whole table; the value itself is
    // not looked at.
    return conn.query(QStringLiteral("SELECT TOP 1 user_id FROM [user]")).rows.empty();
}

QString first_administrator::refusal(const QString &login, const QString &password, const QString &again)
{
    if (login.trimmed().isEmpty())
        return QStringLiteral("A felhasználói név nem lehet üres!");
    if (password.trimmed().isEmpty())
        return QStringLiteral("A jelszó nem lehet üres!");
    // Blanks at either end do not count as a difference: "abc" and "abc " match, "abc" and "abd"
    // do not.
    if (password.trimmed() != again.trimmed())
        return QStringLiteral("A két jelszó nem egyezik!");
    // An empty string means accepted; save() tests just for that.
    return {};
}

int first_administrator::create(db::Connection &conn, const QString &login, const QString &password)
{
    // Makes no check of its own, so the values must have passed refusal() first.
    return services::add_user(conn, login, QStringLiteral("Rendszergazda"), password, access_level);
}

elso_rendszergazda::elso_rendszergazda(db::Connection &conn, QWidget *parent) : QDialog(parent), conn_(conn)
{
    setObjectName(QStringLiteral("elso_rendszergazda"));
    setWindowTitle(QStringLiteral("Az első rendszergazda"));
    setModal(true);
    auto *text = new QLabel(QStringLiteral("Az adatbázisban még nincs felhasználó. Add meg az első rendszergazda "
                                           "felhasználói nevét és jelszavát; ezekkel lépsz be."),
                            this);
    text->setWordWrap(true);
    login_ = new QLineEdit(this);
    login_->setObjectName(QStringLiteral("felhasznalo"));
    login_->setMaxLength(50);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("jelszo"));
    password_->setMaxLength(50);
    password_->setEchoMode(QLineEdit::Password);
    again_ = new QLineEdit(this);
    again_->setObjectName(QStringLiteral("jelszo_ismet"));
    again_->setMaxLength(50);
    again_->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Felhasználói név:"), login_);
    form->addRow(QStringLiteral("Jelszó:"), password_);
    form->addRow(QStringLiteral("Jelszó ismét:"), again_);
    auto *buttons = new QDialogButtonBox(this);
    auto *save_button = buttons->addButton(QStringLiteral("Mentés"), QDialogButtonBox::AcceptRole);
    save_button->setObjectName(QStringLiteral("mentes"));
    // The click goes straight to save() and the button box's accepted signal stays unconnected, so
    // pressing the button does not close the form by itself.
    connect(save_button, &QPushButton::clicked, this, &elso_rendszergazda::save);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void elso_rendszergazda::save()
{
    const QString why = first_administrator::refusal(login_->text(), password_->text(), again_->text());
    if (!why.isEmpty()) {
        platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"), why);
        // The form stays open with the typed values in place, ready to be corrected.
        return;
    }
    try {
        first_administrator::create(conn_, login_->text(), password_->text());
    } catch (const db::error &e) {
        platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("A felhasználót nem lehetett elmenteni!\n") + e.message());
        return;
    }
    // Reached only after a successful insert, so an accepted result tells the caller that the user
    // exists.
    accept();
}

} // namespace shell
