/*
 * Declares the dialog that shows an address and passes the typed values to cim_f_rules, which does
 * the checking and storing. The order of use is constructor, init(), exec() only if init() gave
 * true, then the result from rules().
 */
#pragma once

#include "customers/cim_f_rules.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace customers {

class postal_code_binder;
class postal_code_spin;
class unfolding_combo;

// The address entry's window over its rules.
class cim_f_form : public QDialog {
    Q_OBJECT
public:
    cim_f_form(services::catables &ca, address_book book, std::optional<int> id, std::optional<int> customer_id,
               QWidget *parent = nullptr);
    ~cim_f_form() override;

    // The opening; false when the form is not to be shown.
    bool init();
    // Still valid after exec(), until the form is destroyed.
    cim_f_rules &rules() { return rules_; }

    // The widgets are children of the form or its frame, so Qt deletes them; they are not to be
    // deleted by hand.
    QLineEdit *txtname = nullptr;
    QLineEdit *txtcontact = nullptr;
    postal_code_spin *txtPostal_Code = nullptr;
    unfolding_combo *lstIrsz = nullptr;
    QLineEdit *txtCity = nullptr;
    QComboBox *combohelyseg = nullptr;
    QLineEdit *txtstreet = nullptr;
    QLineEdit *txtphone = nullptr;
    QLineEdit *txtfax = nullptr;
    QLineEdit *txtmobile_phone = nullptr;
    QLineEdit *txtemail = nullptr;
    QLineEdit *txtCode = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *cmdOK = nullptr;

protected:
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_fields();
    // Must run before rules_.save(), which sees only the fields.
    void take_fields();
    void mentes();

    cim_f_rules rules_;
    postal_code_binder *binder_ = nullptr;
};

} // namespace customers
