/*
 * Shows a non-modal window with a busy bar and a running clock while an email goes out. It sends
 * nothing itself: the constructor reads the mail account from the globals for the tooltip and
 * starts a timer, and each firing advances the counter and redraws the label. The window deletes
 * itself after closing, and done() is where the timer and the toolbar hold end.
 */
#include "shell/email_varakozas.h"

#include "services/globals.h"

#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

namespace shell {

QString email_varakozas_ido::text() const
{
    // The division drops an odd half second: 130 and 131 ticks both give 65 seconds, shown as
    // "01:05". Two digits are a minimum width, so 100 minutes appear as "100:00".
    const int seconds = half_seconds_ / 2;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

email_varakozas::email_varakozas(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("email_varakozas"));
    setWindowTitle(QString::fromUtf8("Email küldése..."));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    const services::mail_account &account = services::globals().omail;
    imgPostalada = new QLabel(this);
    imgPostalada->setObjectName(QStringLiteral("imgPostalada"));
    const QIcon mailbox = QIcon::fromTheme(QStringLiteral("mail-send"), style()->standardIcon(QStyle::SP_DriveNetIcon));
    imgPostalada->setPixmap(mailbox.pixmap(48, 48));
    imgPostalada->setAlignment(Qt::AlignCenter);
    imgPostalada->setToolTip(account.smtp_host + u':' + QString::number(account.smtp_port));
    prgMunka = new QProgressBar(this);
    prgMunka->setObjectName(QStringLiteral("prgMunka"));
    prgMunka->setRange(0, 0);  // busy: no share to show
    prgMunka->setTextVisible(false);
    lblIdo = new QLabel(ido_.text(), this);
    lblIdo->setObjectName(QStringLiteral("lblIdo"));
    lblIdo->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(imgPostalada, 1);
    layout->addWidget(prgMunka);
    layout->addWidget(lblIdo);

    tmrIdo.setInterval(tick_ms);
    connect(&tmrIdo, &QTimer::timeout, this, &email_varakozas::tick);
    tmrIdo.start();
}

email_varakozas::~email_varakozas() = default;

// The pointer is good only until the window closes, since the form then deletes itself; the caller
// must not delete it as well.
email_varakozas *email_varakozas::open(QWidget *parent)
{
    auto *form = new email_varakozas(parent);
    form->show();
    return form;
}

void email_varakozas::tick()
{
    ido_.tick();
    lblIdo->setText(ido_.text());
}

// The window's close button ends up here too, through QDialog's reject(). The timer and the
// toolbar hold are given up at once because the object lives on until the event loop carries out
// the deferred deletion.
void email_varakozas::done(int r)
{
    tmrIdo.stop();
    toolbar_.release();
    QDialog::done(r);
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

} // namespace shell
