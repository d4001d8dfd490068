/*
 * A dialog in which a customer is picked: the window keeps the widgets and the key handling, while
 * the rules object it holds by value does the loads, the searches and the result. The widgets and
 * the rules are public, so the code that opens the dialog can reach both.
 */
#pragma once

#include "customers/ugyfel_v_rules.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace ui {
class list_grid;
}

namespace customers {

// "Ügyfél választás (SQL)": the customer chooser's window over its rules.
class ugyfel_v_form : public QDialog {
    Q_OBJECT
public:
    ugyfel_v_form(services::catables &ca, ugyfel_v_rules::options o, bool szerkesztesgombNEMlatszik, bool kontaktnalkezd,
                  QWidget *parent = nullptr);
    ~ugyfel_v_form() override;

    ugyfel_v_rules &rules() { return rules_; }

    QLineEdit *txtNev = nullptr;
    QLineEdit *txtKod = nullptr;
    QLineEdit *txtKoltsegviseloKod = nullptr;
    QLineEdit *txtKapcsolattarto = nullptr;
    QLineEdit *txtUtca = nullptr;
    ui::list_grid *lstUgyfelek = nullptr;
    QPushButton *cmdRendben = nullptr;
    QPushButton *cmdRendbenSzerkeszt = nullptr;
    QPushButton *cmdMegse = nullptr;
    QStatusBar *statusz = nullptr;
    QTimer *status_timer = nullptr;

protected:
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_list(bool highlight_first);
    void searched(ugyfel_v_rules::search_result r, QLineEdit *box);
    void show_status();
    core::Value customer_of_row(int row) const;
    int current_row() const;
    void rendben();
    void rendben_szerkeszt();
    void inactivate();

    // Keeps a reference to the catables given to the constructor, so that object must outlive the
    // dialog.
    ugyfel_v_rules rules_;
    bool quiet_ = false;  // a list being attached is no move of the highlight
};

} // namespace customers
