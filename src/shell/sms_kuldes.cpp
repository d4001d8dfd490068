/*
 * Takes a phone number and a text and hands them to rules_, which queues them as one SMS row.
 * open() checks the user's level and then runs the form modally; the save button leads to
 * mentes(), which leaves the form open for further messages. Nothing is sent from here: success
 * means only that the row was stored.
 */
#include "shell/sms_kuldes.h"

#include "platform/messages.h"
#include "ui/base_form.h"
#include "ui/command_registry.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace shell {

const QString sms_kuldes::number_hint = QString::fromUtf8("Nemzetközi formában kell megadni a számot, pl: +36301234567");

sms_kuldes::sms_kuldes(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("sms_kuldes"));
    setWindowTitle(QString::fromUtf8("SMS küldés"));
    setModal(true);

    txtTelefonszam = new QLineEdit(this);
    txtTelefonszam->setObjectName(QStringLiteral("txtTelefonszam"));
    // The limits come from the rules class, so typing stops at the length set there. The number in
    // the hint has 12 characters and fits the 14 allowed.
    txtTelefonszam->setMaxLength(sms_kuldes_rules::number_length);
    txtTelefonszam->setToolTip(number_hint);
    txtUzenet = new QLineEdit(this);
    txtUzenet->setObjectName(QStringLiteral("txtUzenet"));
    txtUzenet->setMaxLength(sms_kuldes_rules::message_length);
    cmdMentes = new QPushButton(QString::fromUtf8("&Mentés"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    // Enter in a text field must not press this button, or a half-written message could be queued.
    cmdMentes->setAutoDefault(false);
    statusz = new QStatusBar(this);
    statusz->setObjectName(QStringLiteral("statusz"));
    statusz->setSizeGripEnabled(false);

    auto *fields = new QFormLayout;
    fields->addRow(QString::fromUtf8("Telefonszám:"), txtTelefonszam);
    fields->addRow(QString::fromUtf8("Üzenet:"), txtUzenet);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMentes);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(statusz);
    resize(520, 160);

    // The save runs inside run_guarded under the command's name, so the slot itself needs no error
    // handling.
    connect(cmdMentes, &QPushButton::clicked, this, [this] {
        ui::run_guarded(QStringLiteral("sms_kuldes.cmdMentes"), [this] { mentes(); });
    });
    txtTelefonszam->setFocus();
}

sms_kuldes::~sms_kuldes() = default;

void sms_kuldes::open(services::catables &ca, QWidget *parent)
{
    if (!ui::alap::access_allowed(sms_kuldes_rules::lowest_level))
        return;
    // The form lives on the stack and goes when exec() returns, so it must not get the
    // delete-on-close attribute.
    sms_kuldes form(ca, parent);
    form.exec();
}

void sms_kuldes::mentes()
{
    // An empty field or a failed insert leaves both texts as typed, so the user can correct them
    // or try again.
    if (rules_.ment(txtTelefonszam->text(), txtUzenet->text()) != sms_kuldes_rules::outcome::queued)
        return;
    // The number stays, for a further message to the same number.
    txtUzenet->clear();
    txtUzenet->setFocus();
    platform::current_messages().box(platform::messages::icon::information, QString(),
                                     QString::fromUtf8("Az üzenet hamarosan kézbesítve lesz."));
}

// The toolbar hold is given back before the dialog closes, whether the user pressed Esc or used
// the window's close button.
void sms_kuldes::done(int r)
{
    toolbar_.release();
    QDialog::done(r);
}

} // namespace shell
