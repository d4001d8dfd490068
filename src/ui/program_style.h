#pragma once

#include <QProxyStyle>
#include <QString>

class QLineEdit;
class QWidget;

namespace ui {

// The program's look over the platform's style, the same on every screen:
// a focused button always shows a focus frame (also when the program, not
// the Tab key, moved the focus there), and a date or time box is never
// narrower than its whole format.
class program_style : public QProxyStyle {
    Q_OBJECT
public:
    explicit program_style(QStyle *base = nullptr);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};

// Puts program_style over the application's style once; a program without
// widgets (a core application) is left alone. The start-up calls it, and so
// does every test program that makes a QApplication.
void install_program_style();

// The narrowest a box may be that shows `format` whole in its own font: a
// date format (yyyy.MM.dd HH:mm:ss), an input mask (9999.99.99 99:99) or a
// run of places ("99999999" for a text box that shows eight characters),
// every letter or digit place taken as the font's widest digit.
int date_box_min_width(const QWidget *box, const QString &format);
// Raises the box's minimum width to that, never lowers it.
void fit_date_box(QWidget *box, const QString &format);

} // namespace ui
