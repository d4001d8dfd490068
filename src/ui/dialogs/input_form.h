#pragma once

#include "core/value.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

// The one-value input dialog: a question, a text box bound to the value and one
// button. The button, Esc and the close box all end it with the value in the
// box: callers give "" and take an empty answer as no answer.
class InputForm : public QDialog {
    Q_OBJECT
public:
    // The texts are shown through ToString; a NULL value shows as a blank.
    InputForm(const core::Value &caption, const core::Value &button_caption, const core::Value &question,
              const core::Value &initial, QWidget *parent = nullptr);

    // The value in the box; the initial value itself while the box is untouched.
    core::Value retval() const;
    // Opens the dialog modally and returns its value; `masked` hides what is
    // typed (a password).
    static core::Value ask(const core::Value &caption, const core::Value &button_caption, const core::Value &question,
                           const core::Value &initial, QWidget *parent = nullptr, bool masked = false);

    QLineEdit *box() const { return box_; }
    QPushButton *button() const { return button_; }
    QLabel *question() const { return question_; }

    void reject() override { accept(); }

private:
    core::Value initial_;
    QString initial_text_;
    QLabel *question_;
    QLineEdit *box_;
    QPushButton *button_;
};

} // namespace ui
