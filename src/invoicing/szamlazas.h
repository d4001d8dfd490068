#pragma once

#include "invoicing/szamlazas_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace services {
class catables;
}

namespace ui {
class list_grid;
}

namespace invoicing {

// "Számlázás": the invoice run over szamlazas_rules. Modal; the toolbar is off
// and hidden while it is open.
class szamlazas : public QDialog {
    Q_OBJECT
public:
    explicit szamlazas(services::catables &ca, QWidget *parent = nullptr);
    ~szamlazas() override;

    szamlazas_rules &rules() { return rules_; }

    // What the form asks of the outside, replaceable for tests: the customer
    // chooser (a customer_id or -1), the output choice of "Tételek adatai"
    // (1 screen, 2 printer, 3 Excel), the spreadsheet's file name (empty:
    // none chosen) and the shell's open verb.
    std::function<int()> choose_customer;
    std::function<int()> choose_output;
    std::function<QString()> choose_export_file;
    std::function<void(const QString &)> open_file;
    // The PDF file of "Másolat nyomtatása PDF-be" (empty: none chosen).
    std::function<QString()> choose_pdf_file;

    // The buttons for development show only when the environment variable
    // PAKRO_DEVELOPER is 1.
    static bool developer_mode();

    QGroupBox *fraVevo = nullptr;
    QPushButton *cmdUgyfelValasztas = nullptr;
    QLineEdit *txtNev = nullptr, *txtCim = nullptr, *txtTelefon = nullptr, *txtFax = nullptr, *txtEmail = nullptr,
              *txtMobil = nullptr;
    QLabel *lblInfo1 = nullptr;
    QLabel *imgAkcios = nullptr;
    QRadioButton *optKeszpenz = nullptr, *optUtalas = nullptr;

    QGroupBox *fraFuvarlevelek = nullptr;
    QLineEdit *txtFuvarlevelszam = nullptr;
    ui::list_grid *lstFuvarlevelszamok = nullptr;
    QDateEdit *dtpTol = nullptr, *dtpIg = nullptr;
    QPushButton *cmdLekerdezes = nullptr;
    QPushButton *cmdTetelekAdatai = nullptr;
    QPushButton *cmdKonszolidalas = nullptr;
    QPlainTextEdit *txtKonsz = nullptr;
    QLabel *lblTeljesites = nullptr;
    QPushButton *cmdTesztAdatok = nullptr;
    QPushButton *cmdFuvarlevelei = nullptr;

    QGroupBox *fraReszletek = nullptr;
    QPlainTextEdit *txtSzamla = nullptr;
    QPushButton *cmdSzamol = nullptr;
    QPushButton *cmdSzamlaNyomtatas = nullptr;

    QGroupBox *fraBeallitasok = nullptr;
    QDateEdit *dtpTeljesites = nullptr;
    QDoubleSpinBox *engedmeny = nullptr;
    QDoubleSpinBox *uzemanyagfelar = nullptr;
    QButtonGroup *Optiongroup2 = nullptr;
    QCheckBox *chkExtraKoltsegsor = nullptr;
    QLineEdit *txtMegjegyzes = nullptr;
    QCheckBox *chkFuvarlevel = nullptr;
    QDateEdit *dtpFuvarlevelDatum = nullptr;

    QGroupBox *fraTetelek = nullptr;
    QFrame *fraExtra = nullptr;  // the manual-item fields; framed while the extra cost line is ticked
    QLineEdit *txtMegnevezes = nullptr, *txtMe = nullptr, *txtSzj = nullptr, *txtEgysegar = nullptr, *txtMennyiseg = nullptr;
    QButtonGroup *Optiongroup1 = nullptr;
    QPushButton *cmdHozzaad = nullptr;
    ui::list_grid *lstTetelek = nullptr;
    QPushButton *cmdSzamlaNyomtatasModositoSzamla = nullptr, *cmdSzamlaNyomtatasNormalSzamla = nullptr;
    QGroupBox *fraAfa20 = nullptr;

    QGroupBox *fraEgyeb = nullptr;
    QCheckBox *chkElonezet = nullptr;
    QLineEdit *txtSzamlaszam = nullptr;
    QPushButton *cmdStorno = nullptr, *cmdSzamlaMasolat = nullptr, *cmdPDF = nullptr,
                *cmdSzamlamellekletExportalasa = nullptr;
    QPushButton *cmdBE = nullptr, *cmdKI = nullptr;

    QStatusBar *statusz = nullptr;

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void connect_controls();
    void show_state();
    void show_buyer();
    void ugyfel_valasztas();
    void fuvarlevel_felvetel();
    void tetelek_adatai();
    void list_menu(const QPoint &at);
    void fuvarlevelei();
    void rate_chosen(int rate);
    void caption_rates(QButtonGroup *group);
    void follow_work_list(core::Cursor *list);
    void follow_items(core::Cursor *list);
    void hozzaad();
    void item_menu(const QPoint &at);
    // "Eltávolít", a separator and "Mégsem" on a row of a list: the record
    // number chosen for removal, -1 for none.
    int removal_chosen(ui::list_grid *list, const QPoint &at);
    void tetel_szamla(const QString &title);
    // A step of "  Egyéb számlázási funkciók  " on the typed number, which then reads 0.
    void egyeb(const std::function<void()> &step);

    szamlazas_rules rules_;
    services::catables &ca_;
    ui::toolbar_off toolbar_;
    bool closed_ = false;
};

// The menu's "Számlázás": the access check, then the form.
void szamlazas_program(services::catables &ca, QWidget *parent);

} // namespace invoicing
