#pragma once

#include "ui/toolbar.h"

#include <QDialog>
#include <QScrollArea>

class QAbstractButton;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace ui {

// The pattern of the program's screens: a modal top-level window with a
// maximise and no minimise button; the toolbar's buttons are off from its
// construction until it closes (also when its opening is refused); Esc and
// "Bezárás" close it. The window manager's glass frame of the original has no
// counterpart here, so the screens open with their normal background.
class alap : public QDialog {
    Q_OBJECT
public:
    explicit alap(QWidget *parent = nullptr);
    ~alap() override;

    // Where a screen puts its own controls.
    QWidget *container() const { return container_; }
    QVBoxLayout *container_layout() const;
    QPushButton *cmdBezaras() const { return close_; }

    // The access check of a screen's opening: below `lowest` the user gets
    // "Ehhez nincs jogosultságod!" and the answer is false.
    static bool access_allowed(int lowest);

    void done(int r) override;

private:
    QWidget *container_ = nullptr;
    QLabel *picture_ = nullptr;
    QPushButton *close_ = nullptr;
    toolbar_off toolbar_;
};

// Enter (or the keypad's Enter) on the focused button presses it, as Space
// does, without making it the dialog's default button: Enter in a box of the
// same screen still presses nothing.
void press_on_enter(QAbstractButton *button);

// A screen's body that scrolls where the screen is smaller than the body (a
// laptop); on a larger screen it asks for its whole size and the lists grow.
// The buttons that close or save stay outside it, always in sight.
class scroll_body : public QScrollArea {
    Q_OBJECT
public:
    // `body` becomes the layout of the scrolled widget.
    explicit scroll_body(QLayout *body, QWidget *parent = nullptr);
    QSize sizeHint() const override;
};

} // namespace ui
