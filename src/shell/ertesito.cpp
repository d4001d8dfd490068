/*
 * Shows the window of the email notifier: the mail account in read-only fields, a log list, a
 * queue line and the SMTP trace. The work is done by rules_, which reports through three signals
 * connected to those widgets. open() allows one visible window at a time and supplies the real
 * mailer and the default interval, while the constructor accepts others. The constructor starts
 * rules_ as its last step, and done() stops it when the window closes.
 */
#include "shell/ertesito.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace shell {

namespace {

QLineEdit *shown_value(const QString &name, const QString &text, QWidget *parent)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

} // namespace

ertesito::ertesito(services::catables &ca, ertesito_rules::mailer send, int interval_ms, QWidget *parent)
    : QDialog(parent), rules_(ca, std::move(send), interval_ms)
{
    setObjectName(QStringLiteral("ertesito"));
    setWindowTitle(QString::fromUtf8("E-mail értesítések"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    const services::mail_account &account = services::globals().omail;
    txtFelado = shown_value(QStringLiteral("txtFelado"), account.from, this);
    txtKiszolgalo = shown_value(QStringLiteral("txtKiszolgalo"), account.smtp_host, this);
    txtFelhasznalo = shown_value(QStringLiteral("txtFelhasznalo"), account.auth_login, this);
    // The mask has its own fixed width, so it gives away neither the password nor its length. An
    // empty field still tells that no password is set.
    txtJelszo = shown_value(QStringLiteral("txtJelszo"),
                            account.auth_password.isEmpty() ? QString() : QString(password_mask_length, u'x'), this);
    chkHitelesites = new QCheckBox(this);
    chkHitelesites->setObjectName(QStringLiteral("chkHitelesites"));
    // There is no separate setting for authentication here; a login name being present counts as
    // yes.
    chkHitelesites->setChecked(!account.auth_login.isEmpty());
    // A check box has no read-only mode. Shutting out the mouse and the focus keeps it
    // unchangeable without the greyed look of a disabled one.
    chkHitelesites->setAttribute(Qt::WA_TransparentForMouseEvents);
    chkHitelesites->setFocusPolicy(Qt::NoFocus);
    spnPort = new QSpinBox(this);
    spnPort->setObjectName(QStringLiteral("spnPort"));
    // The whole port range, so that a read-only field never shows another port.
    spnPort->setRange(1, 65535);
    // Must follow setRange(): with the spin box's default upper limit of 99, a port such as 587
    // would be cut to 99.
    spnPort->setValue(account.smtp_port);
    spnPort->setReadOnly(true);
    spnPort->setButtonSymbols(QAbstractSpinBox::NoButtons);

    auto *account_form = new QFormLayout;
    account_form->addRow(QString::fromUtf8("Feladó email címe:"), txtFelado);
    account_form->addRow(QString::fromUtf8("SMTP kiszolgáló:"), txtKiszolgalo);
    account_form->addRow(QString::fromUtf8("SMTP felhasználónév:"), txtFelhasznalo);
    account_form->addRow(QString::fromUtf8("SMTP jelszó:"), txtJelszo);
    account_form->addRow(QString::fromUtf8("SMTP hitelesítés:"), chkHitelesites);
    account_form->addRow(QStringLiteral("Port:"), spnPort);

    lstNaplo = new QListWidget(this);
    lstNaplo->setObjectName(QStringLiteral("lstNaplo"));
    lblSor = new QLabel(QStringLiteral("..."), this);
    lblSor->setObjectName(QStringLiteral("lblSor"));
    edtSmtpNaplo = new QPlainTextEdit(this);
    edtSmtpNaplo->setObjectName(QStringLiteral("edtSmtpNaplo"));
    edtSmtpNaplo->setReadOnly(true);
    edtSmtpNaplo->setLineWrapMode(QPlainTextEdit::NoWrap);
    cmdBezaras = new QPushButton(QString::fromUtf8("Bezárás"), this);
    cmdBezaras->setObjectName(QStringLiteral("cmdBezaras"));
    // Buttons in a dialog are auto-default, so without this Enter in one of the fields would press
    // the button and close the window.
    cmdBezaras->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(account_form);
    layout->addWidget(new QLabel(QString::fromUtf8("E-mail kommunikáció"), this));
    layout->addWidget(lstNaplo, 2);
    layout->addWidget(lblSor);
    layout->addWidget(new QLabel(QString::fromUtf8("SMTP napló"), this));
    layout->addWidget(edtSmtpNaplo, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdBezaras);
    layout->addLayout(buttons);
    resize(640, 640);

    // reject() leads to done(), so the button and the window's own close button share one clean-up
    // path.
    connect(cmdBezaras, &QPushButton::clicked, this, &QDialog::reject);
    connect(&rules_, &ertesito_rules::logged, this, &ertesito::add_log_line);
    connect(&rules_, &ertesito_rules::queue_changed, lblSor, &QLabel::setText);
    connect(&rules_, &ertesito_rules::trace_changed, edtSmtpNaplo, &QPlainTextEdit::setPlainText);
    // Comes last so that the widgets exist and the connections stand before the first signal;
    // anything emitted earlier would be lost.
    rules_.start();
}

ertesito::~ertesito() = default;

ertesito *ertesito::open(services::catables &ca, QWidget *parent)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The visibility test matters because a closed window can linger until the event loop
        // deletes it, and such a one must not be handed out.
        if (auto *open = qobject_cast<ertesito *>(w); open && open->isVisible()) {
            open->raise();
            open->activateWindow();
            // The running window keeps the objects it was created with; `ca` and `parent` of this
            // call are not used.
            return open;
        }
    }
    auto *form = new ertesito(ca, platform::send_mail, ertesito_rules::default_interval_ms, parent);
    form->show();
    return form;
}

void ertesito::add_log_line(const QString &line)
{
    // Makes room before adding, so the list never holds more than log_limit rows. takeItem() hands
    // over the ownership, hence the delete.
    while (lstNaplo->count() >= ertesito_rules::log_limit)
        delete lstNaplo->takeItem(0);
    lstNaplo->addItem(line);
    // Moves the selection to the newest line, which also scrolls it into view.
    lstNaplo->setCurrentRow(lstNaplo->count() - 1);
}

void ertesito::done(int r)
{
    // Stopped at closing and not left to the destructor, since deleteLater() puts the deletion off
    // until control is back in the event loop.
    rules_.stop();
    toolbar_.release();
    QDialog::done(r);
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

} // namespace shell
