/*
 * Builds the modal hand-over dialog and ties its boxes to the current row of the stop cursor. Each
 * user edit goes straight through rules_ into that row, and show_row and show_total carry values
 * back from the row to the boxes. Saving closes the dialog only when the rules report success;
 * leaving any other way reverts the row first. The flag showing_ separates values set by the
 * program from values set by the user, since the spin boxes signal both.
 */
#include "instant/atadas_berogzitese_form.h"

#include "instant/atadas_berogzitese.h"
#include "ui/controls/column_box.h"
#include "ui/toolbar.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace instant {

using core::Value;

namespace {

// The mask and the format describe the same 16 characters and must be changed together, or typed
// dates no longer parse.
constexpr const char *date_mask = "9999.99.99 99:99";
const QString date_format = QStringLiteral("yyyy.MM.dd HH:mm");

// The minimum is fixed at 0 because show_row relies on it: the blank text for NULL appears only at
// the minimum value.
QSpinBox *spinner(const char *name, int maximum, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, maximum);
    s->setSingleStep(1);
    return s;
}

} // namespace

atadas_berogzitese_form::atadas_berogzitese_form(services::catables &ca, QWidget *parent) : QDialog(parent), rules_(ca)
{
    setObjectName(QStringLiteral("atadas_berogzitese"));
    setWindowTitle(QStringLiteral("Átadás berögzítése"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto line = [this](const char *name, int max) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(max);
        return e;
    };
    txtAtvevo = ui::column_box("txtAtvevo", "q47_pickup_detail", "receiver", this);
    txtBeosztas = ui::column_box("txtBeosztas", "q47_pickup_detail", "receiver_title", this);
    txtMegjegyzes = line("txtMegjegyzes", 250);
    txtMegjegyzes->setReadOnly(true);
    txtDate = new QLineEdit(this);
    txtDate->setObjectName(QStringLiteral("txtDate"));
    txtDate->setInputMask(QString::fromLatin1(date_mask));
    txtDate->setToolTip(QStringLiteral("éééé.hh.nn óó:pp formátumban kell megadni az időpontot"));
    // These limits match the clamping in the rules. The largest total, 100 000 times 10 000, is 1
    // 000 000 000, which the total box accepts and an int can hold.
    spnEgyebdij = spinner("spnEgyebdij", 100000, this);
    spnMennyiseg = spinner("spnMennyiseg", 10000, this);
    spnOsszesen = spinner("spnOsszesen", 1000000000, this);
    // The total is display only: it cannot be typed in, stepped or reached with Tab, and changes
    // only through show_total.
    spnOsszesen->setReadOnly(true);
    spnOsszesen->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spnOsszesen->setFocusPolicy(Qt::NoFocus);
    cmdMaiDatum = new QPushButton(QStringLiteral("&Mai dátum"), this);
    cmdMaiDatum->setObjectName(QStringLiteral("cmdMaiDatum"));
    cmdMentes = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Menté&s"), this);
    cmdMentes->setObjectName(QStringLiteral("cmdMentes"));
    // QDialog makes its push buttons react to Enter by default. With this off on both buttons,
    // Enter in a text box neither saves nor overwrites the date.
    cmdMentes->setAutoDefault(false);
    cmdMaiDatum->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Átvevő"), txtAtvevo);
    form->addRow(QStringLiteral("Beosztás"), txtBeosztas);
    form->addRow(QStringLiteral("Megjegyzés"), txtMegjegyzes);
    auto *date_row = new QHBoxLayout;
    date_row->addWidget(txtDate, 1);
    date_row->addWidget(cmdMaiDatum);
    form->addRow(QStringLiteral("Átvétel"), date_row);
    form->addRow(QStringLiteral("Egyéb díj"), spnEgyebdij);
    form->addRow(QStringLiteral("Mennyiség"), spnMennyiseg);
    form->addRow(QStringLiteral("Összesen"), spnOsszesen);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMentes);
    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addStretch(1);
    main->addLayout(buttons);
    main->addWidget(status);

    // The boxes are filled before the signals are connected, so opening the form writes nothing
    // into the row.
    show_row();
    // textEdited fires only for typing, not for setText, so the text boxes need no showing_ guard
    // when show_row refills them.
    connect(txtAtvevo, &QLineEdit::textEdited, this, [this](const QString &t) { rules_.set_receiver(t); });
    connect(txtBeosztas, &QLineEdit::textEdited, this, [this](const QString &t) { rules_.set_receiver_title(t); });
    // A half-typed date does not parse, so the row holds NULL until the last digit makes it valid.
    connect(txtDate, &QLineEdit::textEdited, this, [this](const QString &t) {
        rules_.set_receiver_date(QDateTime::fromString(t, date_format));
    });
    // valueChanged also fires for setValue. Without the guard, refilling the boxes would write
    // values back and turn a NULL fee into 0.
    connect(spnEgyebdij, &QSpinBox::valueChanged, this, [this](int v) {
        if (showing_)
            return;
        rules_.set_extra_cost(v);
        show_total();
    });
    connect(spnMennyiseg, &QSpinBox::valueChanged, this, [this](int v) {
        if (showing_)
            return;
        rules_.set_extra_cost_amount(v);
        show_total();
    });
    connect(cmdMaiDatum, &QPushButton::clicked, this, [this] {
        // mai_datum has already stored the time in the row; setText only shows it, as it does not
        // raise textEdited.
        txtDate->setText(rules_.mai_datum().toString(date_format));
        txtDate->setFocus();
        // "2024.01.05 " takes positions 0 to 10, so the user can type the hour over the preset
        // noon at once.
        txtDate->setCursorPosition(11);  // the first digit of the hour
    });
    connect(cmdMentes, &QPushButton::clicked, this, [this] {
        if (rules_.mentes()) {
            QDialog::accept();
        } else {
            show_row();  // the reverted values
        }
    });
}

// Loads every box from the row, both at opening and after a failed save, when the row holds its
// reverted values again.
void atadas_berogzitese_form::show_row()
{
    showing_ = true;
    auto text = [this](const char *c) {
        const Value v = rules_.get(c);
        return v.is_null() ? QString() : v.to_text().trimmed();
    };
    txtAtvevo->setText(text("receiver"));
    txtBeosztas->setText(text("receiver_title"));
    txtMegjegyzes->setText(text("note"));
    const Value d = rules_.get("receiver_date");
    txtDate->setText(d.is_null() ? QString() : d.as_datetime().toString(date_format));
    // A NULL shows blank until the user sets a value.
    auto number = [this](QSpinBox *s, const char *c) {
        const Value v = rules_.get(c);
        // Qt shows the special text in place of the minimum, here 0. It has to be a space because
        // an empty string switches the feature off.
        s->setSpecialValueText(v.is_null() ? QStringLiteral(" ") : QString());
        s->setValue(v.is_null() ? 0 : static_cast<int>(v.to_int()));
    };
    number(spnEgyebdij, "extra_cost");
    number(spnMennyiseg, "extra_cost_amount");
    number(spnOsszesen, "extra_cost_total");
    showing_ = false;
}

// After a change of fee or quantity the blanks for NULL are dropped in all three boxes, so a 0 is
// now shown as 0. Only the total is read back; the other two already show what the user entered.
void atadas_berogzitese_form::show_total()
{
    showing_ = true;
    for (QSpinBox *s : {spnEgyebdij, spnMennyiseg, spnOsszesen})
        s->setSpecialValueText(QString());
    const Value v = rules_.get("extra_cost_total");
    spnOsszesen->setValue(v.is_null() ? 0 : static_cast<int>(v.to_int()));
    showing_ = false;
}

// Esc and the close box both arrive here. The edits are already in the shared cursor row, so they
// must be taken back before the dialog goes away.
void atadas_berogzitese_form::reject()
{
    rules_.revert();
    QDialog::reject();
}

void atadas_berogzitese(services::catables &ca, QWidget *parent)
{
    // The check uses a rules object of its own, which is enough because the data lives in the
    // cursor and not in the rules.
    atadas_berogzitese_rules probe(ca);
    if (!probe.may_open())
        return;
    // Declared before the form, so it is released only after the dialog has ended and been
    // destroyed.
    const ui::toolbar_off toolbar;
    atadas_berogzitese_form form(ca, parent);
    form.exec();
}

} // namespace instant
