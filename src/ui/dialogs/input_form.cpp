/*
 * Builds a modal dialog for one value and turns the content of its text box back into a
 * core::Value. The constructor keeps both the initial value and the text shown for it, and
 * retval() compares the box with that text to choose what to return. ask() runs the whole cycle on
 * a local dialog; because reject() is accept(), it reads the value without looking at the result
 * of exec().
 */
#include "ui/dialogs/input_form.h"

#include "services/utils.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

namespace {

QString shown(const core::Value &v)
{
    return services::cutils::ToString(v, false, true).as_text();
}

} // namespace

// initial_text_ has to stay declared before box_, because members are built in declaration order
// and the box is filled from it.
InputForm::InputForm(const core::Value &caption, const core::Value &button_caption, const core::Value &question,
                     const core::Value &initial, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      initial_(initial), initial_text_(shown(initial)), question_(new QLabel(shown(question), this)),
      box_(new QLineEdit(initial_text_, this)), button_(new QPushButton(shown(button_caption), this))
{
    setWindowTitle(shown(caption));
    setModal(true);
    question_->setBuddy(box_);
    box_->setMinimumWidth(220);
    button_->setDefault(true);

    auto *row = new QHBoxLayout;
    row->addWidget(question_);
    row->addWidget(box_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button_);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(button_, &QPushButton::clicked, this, &QDialog::accept);
    box_->setFocus();
}

core::Value InputForm::retval() const
{
    // Returning the stored value keeps its type: a number left alone comes back as a number, while
    // a changed answer is text. Typing the same text again counts as unchanged.
    if (box_->text() == initial_text_)
        return initial_;
    return core::Value(box_->text());
}

core::Value InputForm::ask(const core::Value &caption, const core::Value &button_caption, const core::Value &question,
                           const core::Value &initial, QWidget *parent, bool masked)
{
    InputForm f(caption, button_caption, question, initial, parent);
    // The echo mode changes only what is drawn; text() still gives retval() the characters typed.
    if (masked)
        f.box()->setEchoMode(QLineEdit::Password);
    f.exec();
    return f.retval();
}

} // namespace ui
