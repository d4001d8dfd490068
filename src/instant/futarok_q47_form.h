#pragma once

#include "instant/futarok_q47_rules.h"
#include "ui/base_form.h"

#include <QComboBox>
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace ui {
class list_grid;
class list_grid_model;
class mytextbox;
}

namespace instant {

// A drop-down list that tells before it opens.
class opening_combo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> before_popup;
    void showPopup() override;
};

// "Futárok szerkesztése (SQL)": the courier editor over its rules.
class futarok_q47_form : public ui::alap {
    Q_OBJECT
public:
    futarok_q47_form(services::catables &ca, QWidget *parent = nullptr);
    ~futarok_q47_form() override;

    futarok_q47_rules &rules() { return rules_; }
    // The name asked by "ÚJ"; the input box by default.
    std::function<QString()> ask_name;

    ui::list_grid *grdFutarok = nullptr;
    ui::mytextbox *txtKod = nullptr;
    ui::mytextbox *txtNev = nullptr;
    QSpinBox *spnIrsz = nullptr;
    QLabel *lblIrszTipp = nullptr;
    opening_combo *cboIrsz = nullptr;
    ui::mytextbox *txtHelyseg = nullptr;
    QComboBox *cboHelyseg = nullptr;
    ui::mytextbox *txtUtca = nullptr;
    ui::mytextbox *txtReggel = nullptr;
    ui::mytextbox *txtTelefon = nullptr;
    ui::mytextbox *txtMobil = nullptr;
    ui::mytextbox *txtPrivat = nullptr;
    ui::mytextbox *txtTipus = nullptr;
    QSpinBox *spnEv = nullptr;
    ui::mytextbox *txtFrsz = nullptr;
    QCheckBox *chkAktiv = nullptr;
    QPlainTextEdit *edtMegjegyzes = nullptr;
    QComboBox *cboJarmu = nullptr;
    QPushButton *cmdUj = nullptr;
    QPushButton *cmdMentes = nullptr;

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_grid(const core::Value &select);
    void show_fields();
    courier_fields collect() const;
    void postal_code_changed(int value);
    void show_postal_list();
    void postal_row_chosen(int index);
    void settlement_list_left();
    void uj();
    void mentes();

    futarok_q47_rules rules_;
    ui::list_grid_model *irsz_model_ = nullptr;
    bool filling_ = false;       // fields being filled are no change by the user
    bool year_null_ = false;     // the year shown stands for an empty value
    bool note_null_ = false;     // the note shown stands for an empty value
};

// "Futár választás": the courier chooser over its rules.
class futarok_q47_v_form : public QDialog {
    Q_OBJECT
public:
    futarok_q47_v_form(services::catables &ca, QWidget *parent = nullptr);
    ~futarok_q47_v_form() override;

    futarok_q47_v_rules &rules() { return rules_; }

    QLineEdit *txtFutarkod = nullptr;
    ui::list_grid *lstFutarok = nullptr;
    QPushButton *cmdRendben = nullptr;
    QPushButton *cmdMegse = nullptr;

    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void show_list();
    void rendben();

    futarok_q47_v_rules rules_;
};

} // namespace instant
