#pragma once

#include "core/value.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace ui {

// The output choice: screen (1), printer (2) or Excel (3). Closing it without a
// button gives back the preselection as it was given (false when none was).
class kimenet_valasztas : public QDialog {
    Q_OBJECT
public:
    // The caption when it is text; the second argument has no effect; the
    // preselected output's button gets the focus (the screen's when it is not 1 to 3).
    kimenet_valasztas(const core::Value &caption, const core::Value &unused, const core::Value &preselection,
                      QWidget *parent = nullptr);

    core::Value retval() const { return retval_; }
    static core::Value choose(const core::Value &caption, const core::Value &unused, const core::Value &preselection,
                              QWidget *parent = nullptr);

    QLabel *question() const { return question_; }
    QPushButton *screen_button() const { return screen_; }
    QPushButton *printer_button() const { return printer_; }
    QPushButton *excel_button() const { return excel_; }

private:
    void pick(int output);

    core::Value retval_;
    QLabel *question_;
    QPushButton *screen_;
    QPushButton *printer_;
    QPushButton *excel_;
};

} // namespace ui
