#pragma once

#include "depot/arufelvetel_szerkesztes_rules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace services {
class catables;
}

namespace depot {

// The phone-order editor "Szerkesztés", modal: true only after a successful
// save. `list` is the caller's tmpHivasok on the edited order's row (may be null).
bool arufelvetel_szerkesztes(services::catables &ca, QWidget *parent, int phone_call_id, core::Cursor *list);

class arufelvetel_szerkesztes_form : public QDialog {
    Q_OBJECT
public:
    arufelvetel_szerkesztes_form(services::catables &ca, int phone_call_id, core::Cursor *list, QWidget *parent = nullptr);
    ~arufelvetel_szerkesztes_form() override;

    // False when a download failed; the dialog is not to be shown then.
    bool opened() const { return opened_; }
    bool result_value() const { return rules_.result(); }
    arufelvetel_szerkesztes_rules &rules() { return rules_; }
    // "Mentés és vissza".
    void mentes();

    QLineEdit *txtNev = nullptr;
    QLineEdit *txtIrsz = nullptr;
    QLineEdit *txtTelepules = nullptr;
    QLineEdit *txtCim = nullptr;
    QLineEdit *txtTelefon = nullptr;
    QLineEdit *txtMobil = nullptr;
    QComboBox *cboFutar = nullptr;
    QLineEdit *txtDepo = nullptr;
    QDateEdit *dtFelvetel = nullptr;
    QComboBox *cboNincsDatum = nullptr;
    QLineEdit *txtTol = nullptr;
    QLineEdit *txtIg = nullptr;
    QLineEdit *txtKapcsolat = nullptr;
    QLineEdit *txtMegjegyzes = nullptr;
    QLineEdit *txtModositva = nullptr;
    QLineEdit *txtModositotta = nullptr;
    QLineEdit *txtKiadva = nullptr;
    QLineEdit *txtKiadta = nullptr;
    QCheckBox *chkAllando = nullptr;
    QCheckBox *chkOnline = nullptr;
    QPushButton *cmdMentes = nullptr;
    QPushButton *cmdElvetes = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;

private:
    void build();
    void fill();
    void reveal_date();

    arufelvetel_szerkesztes_rules rules_;
    bool opened_ = false;
    bool filling_ = false;
    bool closed_ = false;
};

} // namespace depot
