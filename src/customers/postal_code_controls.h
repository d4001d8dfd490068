#pragma once

#include "customers/postal_code_assist.h"

#include <QComboBox>
#include <QObject>
#include <QSpinBox>
#include <functional>

class QLabel;
class QLineEdit;

namespace customers {

// The postal-code field: a spinner of 1000 to 9999 that tells each keystroke
// and spin of the user (a code set by the program is no change). While typed,
// the text may pass through shorter numbers and 0, which the assist reads; a
// text left below 1000 goes back to the last code when the field is left.
class postal_code_spin : public QSpinBox {
    Q_OBJECT
public:
    explicit postal_code_spin(QWidget *parent = nullptr);
    // The number in the field as typed; nullopt while it is empty.
    std::optional<int> typed() const;
    void set_code(int code);

Q_SIGNALS:
    void code_changed();

protected:
    void stepBy(int steps) override;
};

// A drop-down list that says when its popup is about to unfold.
class unfolding_combo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

Q_SIGNALS:
    void unfolding();
};

// Wires a postal-code assist to the controls of one form: the postal list over
// irsztmp, the town drop-down over aHelyseg in the city box's place, the hint,
// and the focus moves. The form keeps the controls in its layout; the binder
// only fills, shows and hides them.
class postal_code_binder : public QObject {
    Q_OBJECT
public:
    struct controls {
        postal_code_spin *code = nullptr;
        QLineEdit *city = nullptr;
        QWidget *street = nullptr;
        unfolding_combo *postal_list = nullptr;  // "town  code" per entry of irsztmp
        QComboBox *town_list = nullptr;          // the towns of one row
        QLabel *hint = nullptr;
    };

    postal_code_binder(postal_code_assist &assist, controls c, QObject *parent = nullptr);

    // Shows the hint and the lists as the assist has them (after its open()).
    void show_state();

    // Told after the binder wrote a town into the city box.
    std::function<void(const QString &city)> city_set;
    // Told after the binder wrote a code into the postal-code field.
    std::function<void(int code)> code_set;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(const postal_code_assist::step &s);
    void fill_postal_list();
    void open_list(QComboBox *list);

    postal_code_assist &assist_;
    controls c_;
};

} // namespace customers
