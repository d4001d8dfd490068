#pragma once

#include "ui/toolbar.h"
#include "waybills/csomag_felvetel_rules.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace waybills {

// "Csomag felvétel (SQL)": the new-package entry's window over its rules. It
// stays open after each consignment, cleared, until the user closes it.
class csomag_felvetel : public QDialog {
    Q_OBJECT
public:
    csomag_felvetel(services::catables &ca, QWidget *parent = nullptr);
    ~csomag_felvetel() override;

    // Level 1 (depot) and below is refused with "Ehhez nincs jogosultsága!".
    static bool access_allowed();
    // Shows the window modally and waits until it closes; the window may hide
    // itself meanwhile (while the chooser is open) without ending the wait.
    void run();

    csomag_felvetel_rules &rules() { return rules_; }

    // The chooser and the editor that the two buttons open; tests replace them.
    std::function<int()> chooser;
    std::function<int()> editor;

    QLineEdit *txtNev = nullptr;
    QLineEdit *txtCim1 = nullptr;
    QLineEdit *txtCim2 = nullptr;
    QLineEdit *txtTelefon = nullptr;
    QLineEdit *txtFax = nullptr;
    QLineEdit *txtEmail = nullptr;
    QLineEdit *txtMobil = nullptr;
    QLineEdit *txtKapcsolattarto = nullptr;
    QPushButton *cmdUgyfelValasztas = nullptr;
    QPushButton *cmdUjUgyfel = nullptr;
    QSpinBox *spnDarab = nullptr;
    QLineEdit *txtFuvarlevelszam = nullptr;
    QPushButton *cmdUj = nullptr;
    QPushButton *cmdMentes = nullptr;

protected:
    void done(int r) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_values();
    void take_values();
    void mentes();
    void focus(csomag_felvetel_rules::field f);

    services::catables &ca_;
    csomag_felvetel_rules rules_;
    ui::toolbar_off toolbar_;
};

} // namespace waybills
