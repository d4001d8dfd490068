#pragma once

#include "shell/online_felhasznalok_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace ui {
class list_grid;
}

namespace shell {

// "Online felhasználók kezelése": the portal accounts in a list grid, e-mail
// and restriction edited in place, a new password and the activation.
class online_felhasznalok : public QDialog {
    Q_OBJECT
public:
    explicit online_felhasznalok(services::catables &ca, QWidget *parent = nullptr);
    ~online_felhasznalok() override;

    // Modal; below level 2 the refusal and no form.
    static void open(services::catables &ca, QWidget *parent = nullptr);
    bool opened() const { return opened_; }
    online_felhasznalok_rules &rules() { return rules_; }

    // The customer chooser (its customer_id or -1) and the masked password
    // question ("" for no answer); tests may replace them.
    std::function<int()> choose_customer;
    std::function<QString()> ask_password;

    QLineEdit *txtKereses = nullptr;
    QLineEdit *txtUgyfelkod = nullptr;
    QToolButton *cmdUgyfelValasztas = nullptr;
    ui::list_grid *grdFelhasznalok = nullptr;
    QPushButton *cmdUjJelszo = nullptr;
    QPushButton *cmdAktivalas = nullptr;
    QPushButton *cmdBezaras = nullptr;

    void done(int r) override;

private:
    void refilter();
    void kereses();
    void ugyfelkod();
    void ugyfel_valasztas();
    void uj_jelszo();
    void aktivalas();

    services::catables &ca_;
    online_felhasznalok_rules rules_;
    bool opened_ = false;
    ui::toolbar_off toolbar_;
};

} // namespace shell
