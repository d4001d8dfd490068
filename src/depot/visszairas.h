#pragma once

#include "depot/visszairas_rules.h"
#include "ui/base_form.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace ui {
class list_grid;
}

namespace depot {

// "Visszaírás": the office works down a courier's dispatch list of a day, or
// types any waybill, and saves each delivery result (rules: visszairas_rules).
class visszairas : public ui::alap {
    Q_OBJECT
public:
    visszairas(services::catables &ca, QWidget *parent = nullptr);
    ~visszairas() override;

    // False when a load failed at the opening: the form is not shown then.
    bool opened() const { return opened_; }
    visszairas_rules &rules() { return rules_; }

    QDateEdit *delidate;
    QComboBox *cbCourier;
    ui::list_grid *g;
    QLineEdit *txtFuvarlevelszam, *txtReceiver, *txtReceiptdate, *txtCserecsomagAtvevo, *txtCserecsomagAtveltelDatuma,
        *txtVisszaruFuvarlevelszam, *txtVisszaruDarab, *txtMegjegyzes;
    QPushButton *cmdBelyegzo, *cmdMaiDatum, *cmdMaiDatumCserecsomag, *cmdMentes;
    QCheckBox *chkEV, *chkVV;
    QTreeWidget *lstKivetelEV, *lstKivetelVV;
    QStatusBar *statusz;

    void done(int r) override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void choose_courier();
    void to_fields();
    void from_fields();
    void fill_codes(QTreeWidget *list, const core::Cursor *codes);
    void tick(bool ev, bool on);
    void mentes();
    void cserecsomag_mai_datum();
    void focus_at_date(QLineEdit *field);

    visszairas_rules rules_;
    bool opened_ = false;
    bool closed_ = false;
    bool showing_ = false;
};

} // namespace depot
