/*
 * Runs the modal dialog in which deleted waybill numbers are typed or scanned and recalled one
 * after another. The filter on the number field turns Enter into entered(), which passes the text
 * to rules_, copies the log back into the list and readies the field for the next number. The
 * checks and messages of a recall belong to the rules, and open_recall_pickup() asks for access
 * before the dialog is built.
 */
#include "waybills/recall_pickup.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace waybills {

recall_pickup::recall_pickup(services::catables &ca, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      rules_(ca)
{
    setObjectName(QStringLiteral("recall_pickup"));
    setWindowTitle(QStringLiteral("Törlés visszavonása"));
    setModal(true);

    auto *number = new QGroupBox(QStringLiteral("  Törölt fuvarlevél száma  "), this);
    txtFuvarlevelszam = new QLineEdit(number);
    txtFuvarlevelszam->setObjectName(QStringLiteral("txtFuvarlevelszam"));
    txtFuvarlevelszam->setMaxLength(32);
    txtFuvarlevelszam->installEventFilter(this);
    (new QVBoxLayout(number))->addWidget(txtFuvarlevelszam);

    auto *log = new QGroupBox(QStringLiteral("  Napló  "), this);
    lstNaplo = new QListWidget(log);
    lstNaplo->setObjectName(QStringLiteral("lstNaplo"));
    lstNaplo->setFocusPolicy(Qt::ClickFocus);
    (new QVBoxLayout(log))->addWidget(lstNaplo);

    cmdBezar = new QPushButton(QStringLiteral("&Bezár"), this);
    cmdBezar->setObjectName(QStringLiteral("cmdBezar"));
    // Enter must not press this button, as a scan ending in Enter would then close the dialog.
    cmdBezar->setAutoDefault(false);
    connect(cmdBezar, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdBezar);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(number);
    outer->addWidget(log, 1);
    outer->addLayout(buttons);
    txtFuvarlevelszam->setFocus();
}

bool recall_pickup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFuvarlevelszam && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            entered();
            // The key stops here, so neither the line edit nor QDialog's own Enter handling sees
            // it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void recall_pickup::entered()
{
    const auto outcome = rules_.entered(txtFuvarlevelszam->text());
    if (outcome == recall_pickup_rules::outcome::nothing)
        return;
    // The rules return the whole log, not just the new line; without clearing first, earlier
    // attempts would show twice.
    lstNaplo->clear();
    lstNaplo->addItems(rules_.log());
    lstNaplo->setCurrentRow(lstNaplo->count() - 1);
    // After a failure the number stays in the field for correction or another try.
    if (outcome == recall_pickup_rules::outcome::recalled)
        txtFuvarlevelszam->clear();
    // Keys typed ahead while the boxes were up belong to no number.
    QCoreApplication::removePostedEvents(txtFuvarlevelszam, QEvent::KeyPress);
    txtFuvarlevelszam->setFocus();
}

void open_recall_pickup(services::catables &ca, QWidget *parent)
{
    if (!recall_pickup_rules::access_allowed())
        return;
    recall_pickup form(ca, parent);
    form.exec();
}

} // namespace waybills
