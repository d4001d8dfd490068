#pragma once

#include "core/value.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

class QMenu;

namespace ui {

// The base classes of the screens' controls, one per kind of control.

class mycheckbox : public QCheckBox {
    Q_OBJECT
public:
    explicit mycheckbox(QWidget *parent = nullptr) : QCheckBox(QStringLiteral("Check1"), parent) {}
};

class mycombobox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

class mycommandbutton : public QPushButton {
    Q_OBJECT
public:
    explicit mycommandbutton(QWidget *parent = nullptr) : QPushButton(QStringLiteral("Command1"), parent) {}
};

class myeditbox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
};

class mygrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
};

// A picture scaled to the control, its proportions kept.
class myimage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void set_picture(const QPixmap &picture);
    bool load(const QString &file);
    const QPixmap &picture() const { return picture_; }
    // Where the picture is drawn in the control.
    QRect picture_rect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture_;
};

class mylabel : public QLabel {
    Q_OBJECT
public:
    explicit mylabel(QWidget *parent = nullptr) : QLabel(QStringLiteral("Label1"), parent) {}
};

class mylistbox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
};

class myline : public QFrame {
    Q_OBJECT
public:
    explicit myline(QWidget *parent = nullptr) : QFrame(parent)
    {
        setFrameShape(QFrame::HLine);
        setFrameShadow(QFrame::Plain);
    }
};

// Two buttons "Option1" and "Option2"; the value is the number of the chosen one.
class myoptiongroup : public QGroupBox {
    Q_OBJECT
public:
    explicit myoptiongroup(QWidget *parent = nullptr);
    int value() const;
    void set_value(int v);
    QRadioButton *button(int number) const;

Q_SIGNALS:
    void value_changed(int value);

private:
    std::vector<QRadioButton *> buttons_;
};

class mypageframe : public QTabWidget {
    Q_OBJECT
public:
    explicit mypageframe(QWidget *parent = nullptr);
};

class myshape : public QFrame {
    Q_OBJECT
public:
    explicit myshape(QWidget *parent = nullptr) : QFrame(parent) { setFrameShape(QFrame::Box); }
};

class myspinner : public QDoubleSpinBox {
    Q_OBJECT
public:
    using QDoubleSpinBox::QDoubleSpinBox;
};

class mytimer : public QTimer {
    Q_OBJECT
public:
    using QTimer::QTimer;
};

// A text box whose NULL value shows as a blank, with the Hungarian edit menu on
// the right mouse button.
class mytextbox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void set_value(const core::Value &v);
    // The text; NULL while a NULL value is shown untouched.
    core::Value value() const;
    // The right-click menu as it opens: "Visszavonás", "Kivágás", "Másolás",
    // "Beillesztés", "Törlés", "Minden kijelölése".
    QMenu *build_context_menu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool null_shown_ = false;
    QString shown_;
};

class mycontainer : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
};

} // namespace ui
