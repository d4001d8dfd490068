/*
 * Shows the form on which a parcel is taken in: the sender above, the number of pieces and the
 * waybill number below. The widgets hold what is on the screen, while rules_ holds the values and
 * decides. Choosing or creating a sender and saving first copy the boxes into rules_, then call a
 * rule, then refill the boxes from it. The rules reach the other windows through callbacks set in
 * the constructor. run() waits until done() has closed the tables, released the toolbar and
 * finished the dialog.
 */
#include "waybills/csomag_felvetel.h"

#include "customers/ugyfel_m.h"
#include "customers/ugyfel_v.h"
#include "platform/messages.h"
#include "services/catables.h"
#include "services/globals.h"
#include "ui/controls/column_box.h"
#include "waybills/szallitolevel_adatai_sql.h"

#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace waybills {

using field = csomag_felvetel_rules::field;

namespace {

// The user can neither type in such a box nor give it the focus; its text comes from show_values
// alone.
QLineEdit *shown_box(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

// Needs alk_jog of 2 or more; below that the warning is shown and the answer is false. The
// constructor does not ask, so the caller has to before it makes the form.
bool csomag_felvetel::access_allowed()
{
    if (services::globals().alk_jog > 1)
        return true;
    platform::current_messages().box(platform::messages::icon::warning, QString(), QStringLiteral("Ehhez nincs jogosultsága!"));
    return false;
}

csomag_felvetel::csomag_felvetel(services::catables &ca, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ca_(ca), rules_(ca)
{
    setObjectName(QStringLiteral("csomag_felvetel"));
    setWindowTitle(QStringLiteral("Csomag felvétel") + QStringLiteral(" (SQL)"));
    setWindowModality(Qt::ApplicationModal);

    auto *sender = new QGroupBox(QStringLiteral("  Feladó  "), this);
    txtNev = shown_box("txtNev", sender);
    txtCim1 = shown_box("txtCim1", sender);
    txtCim2 = shown_box("txtCim2", sender);
    txtTelefon = shown_box("txtTelefon", sender);
    txtFax = shown_box("txtFax", sender);
    txtEmail = shown_box("txtEmail", sender);
    txtMobil = shown_box("txtMobil", sender);
    // The one box of the sender that can be edited, and so the one that take_values reads back.
    txtKapcsolattarto = new QLineEdit(sender);
    txtKapcsolattarto->setObjectName(QStringLiteral("txtKapcsolattarto"));
    ui::limit_to_column(txtKapcsolattarto, "pickup", "contact");
    cmdUgyfelValasztas = new QPushButton(ui::picture(QStringLiteral("_med_find")), QString(), sender);
    cmdUgyfelValasztas->setObjectName(QStringLiteral("cmdUgyfelValasztas"));
    cmdUgyfelValasztas->setToolTip(QStringLiteral("Ügyfél választás"));
    cmdUjUgyfel = new QPushButton(ui::picture(QStringLiteral("_mfi_new")), QString(), sender);
    cmdUjUgyfel->setObjectName(QStringLiteral("cmdUjUgyfel"));
    cmdUjUgyfel->setToolTip(QStringLiteral("Új ügyfél"));

    auto *sender_form = new QFormLayout;
    sender_form->addRow(QStringLiteral("Név: "), txtNev);
    sender_form->addRow(QStringLiteral("Cím:"), txtCim1);
    sender_form->addRow(QString(), txtCim2);
    sender_form->addRow(QStringLiteral("Telefonszám: "), txtTelefon);
    sender_form->addRow(QStringLiteral("Fax: "), txtFax);
    sender_form->addRow(QStringLiteral("E-mail:"), txtEmail);
    sender_form->addRow(QStringLiteral("Mobil:"), txtMobil);
    sender_form->addRow(QStringLiteral("Kapcsolat tartó:"), txtKapcsolattarto);
    auto *sender_buttons = new QVBoxLayout;
    sender_buttons->addWidget(cmdUgyfelValasztas);
    sender_buttons->addWidget(cmdUjUgyfel);
    sender_buttons->addStretch(1);
    auto *sender_layout = new QHBoxLayout(sender);
    sender_layout->addLayout(sender_form, 1);
    sender_layout->addLayout(sender_buttons);

    auto *consignment = new QGroupBox(QStringLiteral("  Felvétel adatai  "), this);
    spnDarab = new QSpinBox(consignment);
    spnDarab->setObjectName(QStringLiteral("spnDarab"));
    spnDarab->setRange(0, 10000);
    spnDarab->setSingleStep(1);
    spnDarab->setValue(1);
    txtFuvarlevelszam = new QLineEdit(consignment);
    txtFuvarlevelszam->setObjectName(QStringLiteral("txtFuvarlevelszam"));
    // A scanned package identifier, wider than the number it yields: what the
    // box cuts off a longer scan is never part of a number that the save takes.
    txtFuvarlevelszam->setMaxLength(csomag_felvetel_rules::max_identifier);
    txtFuvarlevelszam->setValidator(new ui::nul_free_validator(nullptr, txtFuvarlevelszam));
    auto *consignment_form = new QFormLayout(consignment);
    consignment_form->addRow(QStringLiteral("Hány darabos a küldemény:"), spnDarab);
    consignment_form->addRow(QStringLiteral("Fuvarlevélszám:"), txtFuvarlevelszam);

    cmdUj = new QPushButton(QStringLiteral("&Új"), this);
    cmdUj->setObjectName(QStringLiteral("cmdUj"));
    cmdMentes = new QPushButton(QStringLiteral("Menté&s"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdUj);
    buttons->addWidget(cmdMentes);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sender);
    layout->addWidget(consignment);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // After the number comes "Mentés": a scanned number ends with Enter, and a
    // second Enter saves.
    setTabOrder(cmdUgyfelValasztas, cmdUjUgyfel);
    setTabOrder(cmdUjUgyfel, txtKapcsolattarto);
    setTabOrder(txtKapcsolattarto, spnDarab);
    setTabOrder(spnDarab, txtFuvarlevelszam);
    setTabOrder(txtFuvarlevelszam, cmdMentes);
    setTabOrder(cmdMentes, cmdUj);
    // The two text boxes that can be edited get the trimming and selecting that eventFilter does
    // on focus.
    for (QWidget *w : {static_cast<QWidget *>(txtKapcsolattarto), static_cast<QWidget *>(txtFuvarlevelszam)})
        w->installEventFilter(this);

    // Both windows get this form's parent, not the form itself, which is hidden while they are
    // open.
    chooser = [this] { return customers::ugyfel_v(ca_, parentWidget()); };
    editor = [this] { return customers::ugyfel_m(ca_, parentWidget()); };
    // The form is visible again before the id goes back, so the rules carry on with it on the
    // screen. An empty chooser gives -1.
    rules_.choose_customer = [this] {
        hide();
        const int id = chooser ? chooser() : -1;
        show();
        raise();
        activateWindow();
        return id;
    };
    rules_.create_customer = [this] {
        hide();
        const int id = editor ? editor() : -1;
        show();
        return id;
    };
    // Here the form is not hidden: the waybill window gets it as an argument and opens while it is
    // still shown.
    rules_.open_waybill_form = [this](bool uj, bool visszaru_tiltas, bool kp) {
        szallitolevel_adatai_sql(ca_, this, uj, visszaru_tiltas, kp);
    };

    // The typed values are taken first because show_values rewrites all boxes; without that a
    // number already scanned would be lost. When the rule answers false, the boxes and the focus
    // stay as they are.
    connect(cmdUgyfelValasztas, &QPushButton::clicked, this, [this] {
        take_values();
        if (rules_.choose_sender()) {
            show_values();
            focus(field::contact);
        }
    });
    connect(cmdUjUgyfel, &QPushButton::clicked, this, [this] {
        take_values();
        if (rules_.create_sender()) {
            show_values();
            focus(field::contact);
        }
    });
    // No take_values here: what was typed is meant to go.
    connect(cmdUj, &QPushButton::clicked, this, [this] {
        rules_.clear();
        show_values();
    });
    connect(cmdMentes, &QPushButton::clicked, this, &csomag_felvetel::mentes);
    // The boxes start from the values in rules_, so its packs replaces the 1 set on the spin box
    // above.
    show_values();
}

csomag_felvetel::~csomag_felvetel() = default;

void csomag_felvetel::run()
{
    // The form waits in a loop of its own instead of exec(), because hiding a dialog ends its
    // exec() and the customer callbacks hide this one. Only finished ends this loop, and hide()
    // does not emit it.
    QEventLoop wait;
    connect(this, &QDialog::finished, &wait, &QEventLoop::quit);
    show();
    cmdUgyfelValasztas->setFocus();
    wait.exec();
}

// Runs at each show, so the form is centred again when it comes back from a customer window. With
// the area's centre at (960, 540) and a form of 600 x 400, rect().center() is (299, 199) and the
// corner goes to (661, 341).
void csomag_felvetel::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
}

// The counterpart of show_values for the three values a user can enter. A new one belongs in both,
// or the next refill overwrites what was typed.
void csomag_felvetel::take_values()
{
    rules_.contact = txtKapcsolattarto->text();
    rules_.packs = spnDarab->value();
    rules_.tracking_number = txtFuvarlevelszam->text();
}

void csomag_felvetel::show_values()
{
    const auto &s = rules_.sender();
    txtNev->setText(s.name);
    txtCim1->setText(s.address1);
    txtCim2->setText(s.address2);
    txtTelefon->setText(s.phone);
    txtFax->setText(s.fax);
    txtEmail->setText(s.email);
    txtMobil->setText(s.mobile);
    txtKapcsolattarto->setText(rules_.contact);
    spnDarab->setValue(rules_.packs);
    txtFuvarlevelszam->setText(rules_.tracking_number);
}

// none leaves the focus where it is. The pieces are selected here so that typing replaces the
// number; the text boxes are selected by eventFilter.
void csomag_felvetel::focus(field f)
{
    switch (f) {
    case field::none: return;
    case field::magnifier: cmdUgyfelValasztas->setFocus(); return;
    case field::contact: txtKapcsolattarto->setFocus(); return;
    case field::packs: spnDarab->setFocus(); spnDarab->selectAll(); return;
    case field::tracking_number: txtFuvarlevelszam->setFocus(); return;
    }
}

void csomag_felvetel::mentes()
{
    // Takes in a number that is typed but not yet committed, so that packs matches the screen.
    spnDarab->interpretText();
    take_values();
    const csomag_felvetel_rules::outcome o = rules_.save();
    // The boxes are refilled whatever the outcome, and only then does the focus move to the field
    // that the outcome names.
    show_values();
    focus(o.focus);
}

void csomag_felvetel::keyPressEvent(QKeyEvent *e)
{
    // Enter in a field goes on to the next one; buttons take Enter themselves.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (focusWidget() == txtFuvarlevelszam)
            cmdMentes->setFocus();
        else
            focusNextChild();
        // The key must not go on to QDialog, which answers Enter by clicking the default button:
        // the Enter that ends a scan would then press a button instead of moving on.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool csomag_felvetel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *e = qobject_cast<QLineEdit *>(watched)) {
            e->setText(e->text().trimmed());
            // On a mouse click the press is handled after FocusIn and would undo the selection, so
            // selecting waits for the event loop. With e as the context, the call is dropped if
            // the box is gone by then.
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
    return QDialog::eventFilter(watched, event);
}

// The close button and Esc arrive here too, through reject(). The tables and the toolbar are
// released before QDialog::done emits finished, so they are free by the time run() returns.
void csomag_felvetel::done(int r)
{
    ca_.close_tables();
    toolbar_.release();
    QDialog::done(r);
}

} // namespace waybills
