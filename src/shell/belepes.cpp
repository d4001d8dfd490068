/*
 * Logs a user in from a dialog while the password is being typed. A change of the password box
 * reads the typed name's row from the server on the UI thread, then a worker thread compares the
 * password with that row, one check at a time. While a check runs, only the newest pair waits in
 * pending_; the result comes back through the event queue and starts the next check. pending_,
 * running_ and logged_in_ are touched on the UI thread only, so they need no lock. A match that
 * still fits both boxes writes the user into the program globals and closes the dialog.
 */
#include "shell/belepes.h"

#include "platform/messages.h"
#include "platform/password_hash.h"
#include "services/globals.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

namespace shell {

login_rules::login_rules(db::Connection &conn) : conn_(conn) {}

std::optional<user_row> login_rules::read_user(const QString &typed_name)
{
    const QString name = typed_name.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // The name is bound as a parameter and never becomes part of the SQL text. Should several rows
    // share a login_id, the order makes TOP 1 pick the lowest user_id.
    const db::result_set r = conn_.query(
        QStringLiteral("SELECT TOP 1 user_id, login_id, password_hash, access_level, depot_group, zub FROM [user] "
                       "WHERE login_id = ? ORDER BY user_id"),
        {core::Value(name)});
    if (r.rows.empty())
        return std::nullopt;
    // The indexes follow the order of the SELECT list, so a column put in its middle shifts the
    // later ones.
    const auto &v = r.rows.front();
    user_row u;
    u.user_id = static_cast<int>(v[0].to_int());
    u.login_id = v[1].to_text();
    // A NULL hash becomes an empty text, for which password_changed() starts no check; a NULL
    // level becomes 0, which accept() refuses.
    u.password_hash = v[2].is_null() ? QString() : v[2].to_text().trimmed();
    u.access_level = v[3].is_null() ? 0 : static_cast<int>(v[3].to_int());
    if (!v[4].is_null())
        u.depot_group = v[4].to_text();
    u.zub = !v[5].is_null() && v[5].to_bool();
    return u;
}

bool login_rules::password_matches(const QString &stored, const QString &typed_password)
{
    return platform::password_hash::verify(stored, typed_password.trimmed());
}

bool login_rules::accept(const user_row &row)
{
    auto &g = services::globals();
    g.alk_kod = row.user_id;
    g.alk_jog = row.access_level;
    g.alk_depo = row.depot_group;
    g.zub = row.zub;
    if (row.access_level <= 0) {
        // The refused user's values stay until another login: level 0 opens
        // nothing, and the logout at the end names who tried.
        g.kulcs_rendben = false;
        platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("A felhasználó le van tiltva."));
        return false;
    }
    g.kulcs_rendben = true;
    return true;
}

belepes::belepes(db::Connection &conn, const QString &home, QWidget *parent) : QDialog(parent), rules_(conn)
{
    setObjectName(QStringLiteral("belepes"));
    setWindowTitle(QStringLiteral("Belépés") + QStringLiteral(" (SQL)"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto *row = new QHBoxLayout(this);
    const QString logo = QDir(home).filePath(QStringLiteral("graphics/logo.jpg"));
    // QDir takes an empty path as the working directory, so without the first test a logo lying
    // there would be shown.
    if (!home.isEmpty() && QFileInfo::exists(logo)) {
        auto *picture = new QLabel(this);
        picture->setPixmap(QPixmap(logo).scaledToHeight(96, Qt::SmoothTransformation));
        row->addWidget(picture);
    }
    auto *form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("felhasznalo"));
    name_->setMaxLength(50);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("jelszo"));
    password_->setMaxLength(50);
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Felhasználói név:"), name_);
    form->addRow(QStringLiteral("Jelszó:"), password_);
    row->addLayout(form);
    setMinimumWidth(360);

    pool_.setMaxThreadCount(1);
    connect(password_, &QLineEdit::textChanged, this, &belepes::password_changed);
}

// The worker's lambda holds this and posts its result to it, so it must have ended before the
// object goes. A result still queued by then is dropped by Qt together with the dialog.
belepes::~belepes()
{
    pool_.waitForDone();
}

// Typing a, ab, abc quickly starts the check of a; ab waits and is replaced by abc, which runs
// once a has reported back. The slow check of ab is thus skipped.
void belepes::password_changed()
{
    if (logged_in_)
        return;
    const QString typed = password_->text();
    if (typed.isEmpty()) {
        pending_.reset();
        return;
    }
    std::optional<user_row> row;
    try {
        row = rules_.read_user(name_->text());
    } catch (const db::error &e) {
        platform::current_messages().box(platform::messages::icon::stop, QStringLiteral("HIBA"),
                                         QStringLiteral("A letöltés nem sikerült!"));
        if (read_failed)
            read_failed();
        reject();
        return;
    }
    // A newer pair replaces any check still waiting; without a row or a stored
    // form nothing can match.
    pending_.reset();
    if (!row || row->password_hash.isEmpty())
        return;
    pending_ = check{name_->text(), typed, *row};
    if (!running_)
        start_next();
}

void belepes::start_next()
{
    if (!pending_)
        return;
    const check c = *pending_;
    pending_.reset();
    running_ = true;
    // The worker gets its own copies of the check and of verify, so later typing cannot change
    // what it compares. It reads no widget: the queued call brings the result back to the UI
    // thread.
    pool_.start([this, c, verify = verify] {
        const bool matched = verify && verify(c.row.password_hash, c.password_text);
        QMetaObject::invokeMethod(this, [this, c, matched] { checked(c, matched); }, Qt::QueuedConnection);
    });
}

void belepes::checked(const check &c, bool matched)
{
    running_ = false;
    if (logged_in_)
        return;
    // The texts are compared untrimmed, just as they were taken from the boxes. accept() stands
    // last because it sets the globals, which an outdated match must not do.
    if (matched && name_->text() == c.name_text && password_->text() == c.password_text && rules_.accept(c.row)) {
        logged_in_ = true;
        pending_.reset();
        accept();
        return;
    }
    start_next();
}

} // namespace shell
