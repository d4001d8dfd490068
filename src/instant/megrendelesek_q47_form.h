#pragma once

#include "instant/megrendelesek_q47_rules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QKeyEvent;

namespace instant {

class stops_model;

class megrendelesek_q47_form : public QDialog {
    Q_OBJECT
public:
    megrendelesek_q47_form(services::catables &ca, std::optional<int> pKod = std::nullopt, bool pSzetbont = false,
                           QWidget *parent = nullptr);
    ~megrendelesek_q47_form() override;

    megrendelesek_q47_rules &rules() { return rules_; }

    // Builds the stop grid's columns again (after a load or a deleted stop).
    void init_grid();
    // Detaches the grid's key handlers.
    void unbind_events();
    // "Sor törlése", F3 and Ctrl+Del: deletes the current stop (not stop 1).
    void delete_record();
    // The grid cell of a stop row (model row) and a field.
    void focus_cell(int row, const QString &field);

    QLineEdit *txtMegrendelo = nullptr, *txtMegrendeloNev = nullptr, *txtKontakt = nullptr, *txtTelefon = nullptr;
    QLineEdit *txtEmail = nullptr, *txtSms = nullptr, *txtKoltsegviselo = nullptr, *txtKoltsegviseloNev = nullptr;
    QLineEdit *txtEmailKtg = nullptr, *txtFutarKod = nullptr, *txtFutarNev = nullptr;
    QCheckBox *chkVisszaigazolas = nullptr, *chkEmailKtg = nullptr;
    QLineEdit *txtKertKiszallas = nullptr, *txtFelvetel = nullptr, *txtBefejezes = nullptr, *txtAtvetelDatum = nullptr;
    QComboBox *cboJarmu = nullptr, *cboTipus = nullptr, *cboFizetes = nullptr;
    QCheckBox *chkSos = nullptr, *chkFixAr = nullptr, *chkHid = nullptr, *chkOkmany = nullptr, *chkFixSorAr = nullptr;
    QLineEdit *txtEgyebKoltseg = nullptr, *txtEgyebDij = nullptr, *txtUtanvet = nullptr, *txtEredetiFuvarszam = nullptr;
    QLineEdit *txtAtvevo = nullptr, *txtBeosztas = nullptr;
    QPlainTextEdit *txtMegjegyzes = nullptr;
    QLineEdit *txtFuvarszam = nullptr, *txtVegosszeg = nullptr, *txtKedvezmenyNelkuli = nullptr;
    QLineEdit *txtLetrehozta = nullptr, *txtModositotta = nullptr;
    QLabel *lblKedvezmeny = nullptr;
    QLabel *imgTerkep = nullptr;  // the route image over the form; a click hides it
    QTableView *grdMegallok = nullptr;
    QPushButton *cmdRogzites = nullptr, *cmdRogzitesAlso = nullptr, *cmdStorno = nullptr, *cmdElfelejt = nullptr;
    QPushButton *cmdBemasolas = nullptr, *cmdBeszuras = nullptr, *cmdSorTorlese = nullptr, *cmdKoltsegKod = nullptr;
    QPushButton *cmdEzLegyenAMegrendelo = nullptr, *cmdMegrendelotLetrehoz = nullptr, *cmdTerkep = nullptr;
    QPushButton *cmdTeljesTerkep = nullptr, *cmdArazas = nullptr, *cmdBezaras = nullptr, *cmdReklamacio = nullptr;
    QPushButton *cmdNyomtatas = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;
    void done(int r) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void connect_header();
    void show_state();
    void read_header_boxes();
    bool grid_key(QKeyEvent *e);
    void utca_typed(QKeyEvent *e);
    int current_row() const;
    QString current_field() const;
    void select_current_stop();
    // Puts the focus where the rules' last action asked.
    void apply_focus();
    void connect_save_buttons(services::catables &ca);

    megrendelesek_q47_rules rules_;
    stops_model *model_ = nullptr;
    bool showing_ = false;
    bool closing_ = false;
    bool grid_bound_ = false;
};

} // namespace instant
