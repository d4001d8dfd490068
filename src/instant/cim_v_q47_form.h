/*
 * Declares the address book dialog: the widgets show the list and take input, while rules_ does
 * the searching, saving and deleting and holds the result that is read after the dialog ends.
 */
#pragma once

#include "instant/cim_v_q47_rules.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class list_grid;
}

namespace instant {

// "Keresés": the instant line's address book over its rules.
class cim_v_q47_form : public QDialog {
    Q_OBJECT
public:
    cim_v_q47_form(services::catables &ca, const core::Value &customer_id, QWidget *parent = nullptr);
    ~cim_v_q47_form() override;

    cim_v_q47_rules &rules() { return rules_; }

    QLineEdit *txtNev = nullptr;
    QLineEdit *txtCim = nullptr;
    QLineEdit *txtIrsz = nullptr;
    QLabel *imgMunka = nullptr;
    ui::list_grid *grdCimek = nullptr;
    QPushButton *cmdKivalasztas = nullptr;
    QPushButton *cmdGeokodolas = nullptr;
    QPushButton *cmdTorles = nullptr;

    // Can refuse to close, namely when pending corrections cannot be written.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void search();
    void show_list();
    void kivalasztas();
    void geokodolas();
    void torles();

    // Belongs to the dialog, so the result must be read before the dialog is destroyed.
    cim_v_q47_rules rules_;
};

} // namespace instant
