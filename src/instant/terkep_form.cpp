/*
 * Runs a modal dialog that sends an address to the browser and collects coordinates from the
 * clipboard. The constructor opens the first page itself, then starts a timer whose ticks pass the
 * clipboard text to rules_. What the caller gets is rules_.vissza, read once the dialog has ended.
 */
#include "instant/terkep_form.h"

#include "instant/form_helpers.h"
#include "instant/terkep.h"
#include "platform/messages.h"
#include "ui/toolbar.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace instant {

std::function<void(const QUrl &)> &terkep_open_url()
{
    // The function-local static is created on first use and returned by reference, so an
    // assignment through terkep_open_url() holds for every later page.
    static std::function<void(const QUrl &)> open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return open;
}

terkep_form::terkep_form(const std::optional<QString> &address, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("terkep"));
    setWindowTitle(QStringLiteral("Térkép"));
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowMinimizeButtonHint);

    txtCim = new QLineEdit(this);
    txtCim->setObjectName(QStringLiteral("txtCim"));
    txtCim->setMaxLength(150);
    cmdGo = button(QStringLiteral("&Mehet"), "cmdGo", this);
    txtKoordinatak = new QLineEdit(this);
    txtKoordinatak->setObjectName(QStringLiteral("txtKoordinatak"));
    txtKoordinatak->setMaxLength(terkep_rules::max_coordinates);
    Mycommandbutton1 = button(QStringLiteral("&Koordináták átadása"), "Mycommandbutton1", this);
    auto *hint = new QLabel(QStringLiteral("A térkép a böngészőben nyílik meg. Másold ki a térképoldal hivatkozását, "
                                           "és a koordináták ide kerülnek."),
                            this);
    hint->setWordWrap(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(buddy_label(QStringLiteral("&Cím:"), txtCim, this), 0, 0);
    grid->addWidget(txtCim, 0, 1);
    grid->addWidget(cmdGo, 0, 2);
    grid->addWidget(hint, 1, 0, 1, 3);
    grid->addWidget(txtKoordinatak, 2, 1);
    grid->addWidget(Mycommandbutton1, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    connect(cmdGo, &QPushButton::clicked, this, &terkep_form::mehet);
    connect(txtCim, &QLineEdit::returnPressed, this, &terkep_form::mehet);
    connect(Mycommandbutton1, &QPushButton::clicked, this, [this] {
        // The result is taken from the field, not from the last clipboard match, so coordinates
        // typed or corrected by hand count too. Closing the dialog another way skips this and
        // leaves vissza empty.
        rules_.vissza = txtKoordinatak->text();
        accept();
    });

    clipboard_checker = new QTimer(this);
    clipboard_checker->setObjectName(QStringLiteral("clipboard_checker"));
    clipboard_checker->setInterval(500);
    connect(clipboard_checker, &QTimer::timeout, this, &terkep_form::check_clipboard);

    if (address) {
        // The cut at 150 characters equals the field's maximum length, here and for the default
        // address.
        txtCim->setText(address->left(150));
    } else {
        QSettings installation;
        txtCim->setText(installation.value(QStringLiteral("map_site/default_address")).toString().left(150));
    }
    // The page is requested while the dialog is still being built, so txtCim must be filled by
    // now.
    mehet();
    // The result and the remembered clipboard text are emptied before the timer starts, so the
    // first check begins from a blank state.
    rules_.vissza.clear();
    rules_.oldcliptext.clear();
    clipboard_checker->start();
}

void terkep_form::mehet()
{
    QSettings installation;
    const QString base = installation.value(QStringLiteral("map_site/base")).toString().trimmed();
    // Without a base address no page can be formed. The user is warned and the dialog stays
    // usable, so coordinates can still be entered.
    if (base.isEmpty()) {
        platform::current_messages().box(platform::messages::icon::warning, QStringLiteral("HIBA"),
                                         QStringLiteral("Nincs beállítva a térkép webhely címe."));
        return;
    }
    // Calling an empty std::function throws, so an opener set to nothing means that no page is
    // opened.
    if (terkep_open_url())
        terkep_open_url()(terkep_rules::map_page(base, txtCim->text()));
}

void terkep_form::check_clipboard()
{
    // The timer rests during the check, so the next 500 ms count from its end and no tick can
    // start a second check inside it.
    clipboard_checker->stop();
    // No match leaves the field as it is, so an unrelated copy does not wipe coordinates already
    // there.
    if (const auto coordinates = rules_.clipboard_seen(QApplication::clipboard()->text()))
        txtKoordinatak->setText(*coordinates);
    clipboard_checker->start();
}

QString terkep(QWidget *parent, const std::optional<QString> &address)
{
    // The guard needs a name: a temporary would be destroyed at the end of this statement, while
    // this one lives until the function returns, after the dialog.
    const ui::toolbar_off toolbar;
    terkep_form form(address, parent);
    form.exec();
    return form.rules().vissza;
}

} // namespace instant
