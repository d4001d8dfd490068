#pragma once

#include "customers/cim_v_rules.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class list_grid;
}

namespace customers {

// The address-book chooser's window over its rules.
class cim_v_form : public QDialog {
    Q_OBJECT
public:
    cim_v_form(services::catables &ca, address_book book, std::optional<int> customer_id, QWidget *parent = nullptr);
    ~cim_v_form() override;

    // The first load; false when the book has no address (the form is not to be shown).
    bool init();
    cim_v_rules &rules() { return rules_; }

    QLineEdit *txtNev = nullptr;
    QLineEdit *txtUtca = nullptr;
    QLineEdit *txtTelepules = nullptr;
    ui::list_grid *g = nullptr;
    QLabel *imgLetoltes = nullptr;
    QPushButton *cmdOK = nullptr;

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void kereses();
    void show_list();
    void kivalasztas();

    cim_v_rules rules_;
};

} // namespace customers
