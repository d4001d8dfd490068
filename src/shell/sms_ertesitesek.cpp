/*
 * Shows the waiting SMS in a grid over the cursor cSMS, with a line of counts below it. The
 * constructor loads the cursor through rules_ and attaches the grid; done() takes both apart
 * again. All views share the one cursor name, so open() closes a visible view before it builds the
 * next.
 */
#include "shell/sms_ertesitesek.h"

#include "ui/list_grid/list_grid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

sms_ertesitesek::sms_ertesitesek(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("sms_ertesitok"));
    setWindowTitle(QString::fromUtf8("SMS értesítések"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    grdSms = new ui::list_grid(QStringLiteral("sms_ertesitesek"), this);
    grdSms->setObjectName(QStringLiteral("grdSms"));
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    cmdBezaras = new QPushButton(QString::fromUtf8("Bezárás"), this);
    cmdBezaras->setObjectName(QStringLiteral("cmdBezaras"));
    cmdBezaras->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Kézbesítésre várakozó SMS-ek"), this));
    layout->addWidget(grdSms, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblInfo, 1);
    bottom->addWidget(cmdBezaras);
    layout->addLayout(bottom);
    resize(800, 480);
    connect(cmdBezaras, &QPushButton::clicked, this, &QDialog::reject);

    // Without a list the grid stays unattached, but the information line is still filled, as it
    // may hold the delivered count.
    if (rules_.load()) {
        grdSms->attach(*rules_.list(), {{QStringLiteral("id"), QString::fromUtf8("Azonosító")},
                                        {QStringLiteral("letrehozva"), QString::fromUtf8("Létrehozva")},
                                        {QStringLiteral("mobil"), QStringLiteral("Mobil")},
                                        {QStringLiteral("kezbesiteni"), QString::fromUtf8("Kézbesíteni")},
                                        {QStringLiteral("szoveg"), QString::fromUtf8("Szöveg")}});
    }
    lblInfo->setText(rules_.info());
}

// Closes the cursor only for a form that never went through done(). A closed form is deleted
// later, when a newer view may already have loaded cSMS, and closing it again would take the rows
// from that view.
sms_ertesitesek::~sms_ertesitesek()
{
    if (!closed_)
        rules_.close();
}

sms_ertesitesek *sms_ertesitesek::open(services::catables &ca, QWidget *parent)
{
    // A view already closed but not yet deleted is hidden and is skipped here, so its done() does
    // not run twice.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *old = qobject_cast<sms_ertesitesek *>(w); old && old->isVisible())
            old->reject();
    }
    auto *form = new sms_ertesitesek(ca, parent);
    form->show();
    return form;
}

// The grid lets go of the cursor before the table under it is closed. Esc and the window's close
// button come here too, through reject().
void sms_ertesitesek::done(int r)
{
    grdSms->detach();
    rules_.close();
    closed_ = true;
    toolbar_.release();
    QDialog::done(r);
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

} // namespace shell
