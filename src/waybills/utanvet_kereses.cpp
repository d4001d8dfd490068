/*
 * Builds the modal search window, passes the typed waybill number to the rules object it owns, and
 * puts the text that comes back into a read-only box. The rules decide what is shown, refusals and
 * errors included, so the window only turns their carriage returns into line breaks. Focus starts
 * in the number field and returns there after each search.
 */
#include "waybills/utanvet_kereses.h"

#include "ui/controls/column_box.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace waybills {

utanvet_kereses::utanvet_kereses(services::catables &ca, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), rules_(ca)
{
    setObjectName(QStringLiteral("utanvet_kereses"));
    setWindowTitle(QStringLiteral("Utánvét keresés"));
    setModal(true);

    txtFuvarlevelszam = new QLineEdit(this);
    txtFuvarlevelszam->setObjectName(QStringLiteral("txtFuvarlevelszam"));
    ui::limit_to_column(txtFuvarlevelszam, "pickup", "tracking_number");
    txtFuvarlevelszam->setToolTip(
        QStringLiteral("Minden egyéb szűréstől független keresés. Entert kell a keresés indításához nyomni."));
    edtEredmeny = new QPlainTextEdit(this);
    edtEredmeny->setObjectName(QStringLiteral("edtEredmeny"));
    edtEredmeny->setReadOnly(true);
    edtEredmeny->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    cmdKereses = new QPushButton(QStringLiteral("&Keresés"), this);
    cmdKereses->setObjectName(QStringLiteral("cmdKereses"));
    // Enter in the number field presses the default button. The close button gives up auto-default
    // below, so Enter still starts a search while that button has the focus.
    cmdKereses->setDefault(true);
    cmdBezaras = new QPushButton(QStringLiteral("Bezárá&s"), this);
    cmdBezaras->setObjectName(QStringLiteral("cmdBezaras"));
    cmdBezaras->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Fuvarlevélszám:"), txtFuvarlevelszam);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdKereses);
    buttons->addWidget(cmdBezaras);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(edtEredmeny, 1);
    layout->addLayout(buttons);
    // Three lines of dates; the height follows the font.
    edtEredmeny->setMinimumHeight(edtEredmeny->fontMetrics().lineSpacing() * 5);
    // With the fixed-pitch font each label with its dots takes 16 characters, so a width of 34
    // leaves 18 for the date after it.
    edtEredmeny->setMinimumWidth(edtEredmeny->fontMetrics().horizontalAdvance(QString(34, u'0')));

    connect(cmdKereses, &QPushButton::clicked, this, &utanvet_kereses::kereses);
    connect(cmdBezaras, &QPushButton::clicked, this, &QDialog::reject);
    txtFuvarlevelszam->setFocus();
}

void utanvet_kereses::kereses()
{
    // The lines end with a carriage return each; the box shows them one under the other.
    QString shown = rules_.kereses(txtFuvarlevelszam->text());
    // The last line of a result ends with a carriage return too; left in place, it would show as
    // an empty fourth line. Refusals and error texts have none and pass unchanged.
    if (shown.endsWith(u'\r'))
        shown.chop(1);
    edtEredmeny->setPlainText(shown.replace(u'\r', u'\n'));
    txtFuvarlevelszam->setFocus();
}

void open_utanvet_kereses(services::catables &ca, QWidget *parent)
{
    // The form lives on the stack and exec() returns only when it is closed, so the reference to
    // ca that its rules keep is needed no longer than this call.
    utanvet_kereses form(ca, parent);
    form.exec();
}

} // namespace waybills
