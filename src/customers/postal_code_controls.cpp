/*
 * Connects the postal-code field, the two lists and the city box of a form to a
 * postal_code_assist, which decides what is to happen. A user's change reaches the binder as a
 * signal; the binder asks the assist for a step and carries it out in apply(). Codes set by the
 * program and refills of the lists run with signals blocked, so that they do not come back as user
 * input. A list is filled first, then shown, then unfolded.
 */
#include "customers/postal_code_controls.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

namespace customers {

postal_code_spin::postal_code_spin(QWidget *parent) : QSpinBox(parent)
{
    setRange(1000, 9999);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    connect(lineEdit(), &QLineEdit::textEdited, this, &postal_code_spin::code_changed);
}

// Reads the text and not value(), which keeps the last accepted number while the text is still
// below 1000. Typing 6720 thus gives 6, 67, 672 and 6720 in turn.
std::optional<int> postal_code_spin::typed() const
{
    bool ok = false;
    const int n = lineEdit()->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void postal_code_spin::set_code(int code)
{
    const QSignalBlocker quiet(this);
    setValue(code);
}

void postal_code_spin::stepBy(int steps)
{
    const int before = value();
    QSpinBox::stepBy(steps);
    // At 9999 a step up changes nothing and so sends no signal.
    if (value() != before)
        Q_EMIT code_changed();
}

void unfolding_combo::showPopup()
{
    // The slot connected to this signal may refill the list, so it has to run before the popup is
    // laid out.
    Q_EMIT unfolding();
    QComboBox::showPopup();
}

postal_code_binder::postal_code_binder(postal_code_assist &assist, controls c, QObject *parent)
    : QObject(parent), assist_(assist), c_(c)
{
    c_.postal_list->hide();
    c_.town_list->hide();
    c_.town_list->installEventFilter(this);
    connect(c_.code, &postal_code_spin::code_changed, this, [this] { apply(assist_.code_changed(c_.code->typed())); });
    connect(c_.postal_list, &unfolding_combo::unfolding, this, [this] {
        if (assist_.postal_list_opening(c_.code->typed()))
            fill_postal_list();
    });
    connect(c_.postal_list, &QComboBox::activated, this, [this](int index) { apply(assist_.postal_entry_chosen(index)); });
}

void postal_code_binder::show_state()
{
    c_.hint->setVisible(assist_.hint_visible());
    c_.postal_list->setVisible(assist_.postal_list_visible());
    c_.town_list->setVisible(assist_.town_list_visible());
    // The city box and the town list take turns: exactly one of them is set to show.
    c_.city->setVisible(!assist_.town_list_visible());
}

void postal_code_binder::fill_postal_list()
{
    const QSignalBlocker quiet(c_.postal_list);
    c_.postal_list->clear();
    for (int i = 0; i < assist_.postal_count(); ++i)
        c_.postal_list->addItem(QStringLiteral("%1  %2").arg(assist_.postal_town(i)).arg(assist_.postal_code_at(i)));
    c_.postal_list->setCurrentIndex(assist_.postal_selected());
}

void postal_code_binder::open_list(QComboBox *list)
{
    list->setFocus();
    list->showPopup();
}

void postal_code_binder::apply(const postal_code_assist::step &s)
{
    if (s.city) {
        c_.city->setText(*s.city);
        if (city_set)
            city_set(*s.city);
    }
    if (s.postal_code) {
        c_.code->set_code(*s.postal_code);
        if (code_set)
            code_set(*s.postal_code);
    }
    switch (s.open) {
    case postal_code_assist::drop_down::none: break;
    case postal_code_assist::drop_down::postal_list: fill_postal_list(); break;
    case postal_code_assist::drop_down::town_list: {
        const QSignalBlocker quiet(c_.town_list);
        c_.town_list->clear();
        c_.town_list->addItems(assist_.aHelyseg());
        c_.town_list->setCurrentIndex(assist_.town_selected());
        break;
    }
    }
    // A hidden widget cannot take the focus, so visibility is settled before a list is opened or
    // the street is focused.
    show_state();
    if (s.open == postal_code_assist::drop_down::postal_list)
        open_list(c_.postal_list);
    else if (s.open == postal_code_assist::drop_down::town_list)
        open_list(c_.town_list);
    else if (s.focus_street)
        c_.street->setFocus();
}

bool postal_code_binder::eventFilter(QObject *watched, QEvent *event)
{
    // The town drop-down hides when the focus leaves it for another control of
    // the form, not when its own popup or another window takes it.
    if (watched == c_.town_list && event->type() == QEvent::FocusOut && c_.town_list->isVisible()) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason && !c_.town_list->view()->isVisible())
            apply(assist_.town_list_left(c_.town_list->currentIndex()));
    }
    // The event is passed on, so the drop-down still handles its own loss of focus.
    return QObject::eventFilter(watched, event);
}

} // namespace customers
