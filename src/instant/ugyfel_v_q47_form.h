/*
 * Declares the modal window that shows the chooser's rules: seven search boxes, the customer list,
 * the contacts of the highlighted customer and the buttons. The constructor already loads the
 * opening list, so the window is complete before exec(). The caller sets the editor callback
 * through rules() before exec() and reads the result there afterwards.
 */
#pragma once

#include "instant/ugyfel_v_q47_rules.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QStatusBar;

namespace ui {
class list_grid;
}

namespace instant {

// "Ügyfél választás" of the instant line: the window over its rules.
class ugyfel_v_q47_form : public QDialog {
    Q_OBJECT
public:
    ugyfel_v_q47_form(services::catables &ca, bool szerkesztes_rejtve, QWidget *parent = nullptr);
    ~ugyfel_v_q47_form() override;

    ugyfel_v_q47_rules &rules() { return rules_; }

    // The constructor creates these widgets with the dialog as parent, which deletes them with
    // itself.
    QLineEdit *txtKod = nullptr;
    QLineEdit *txtNev = nullptr;
    QLineEdit *txtVaros = nullptr;
    QLineEdit *txtIrsz = nullptr;
    QLineEdit *txtUtca = nullptr;
    QLineEdit *txtKapcsolattarto = nullptr;
    QLineEdit *txtTelefon = nullptr;
    ui::list_grid *lstUgyfelek = nullptr;
    ui::list_grid *grdKapcsolattartok = nullptr;
    QStatusBar *statusz = nullptr;
    QPushButton *cmdRendben = nullptr;
    QPushButton *cmdRendbenSzerkeszt = nullptr;
    QPushButton *cmdMegse = nullptr;
    QPushButton *cmdMegszunteketIs = nullptr;

protected:
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ugyfel_v_q47_rules::boxes boxes() const;
    void searched(ugyfel_v_q47_rules::search_result r, QLineEdit *box);
    void show_list();
    void show_contacts();
    int current_row() const;
    void select_row(int row);
    void rendben();
    void rendben_szerkeszt();
    void deactivate();

    // Lives as long as the form, so the result can still be read after the window has closed.
    ugyfel_v_q47_rules rules_;
    bool quiet_ = false;  // a list being attached is no move of the highlight
};

} // namespace instant
