/*
 * Declares a dialog that holds its widgets as public pointers and two rule objects as members, so
 * callers can set inputs, press buttons and inspect the rules directly. The widgets carry dates
 * and names, while customer keys live in the rules, and the private methods tie the two together.
 * The function members replace the customer windows.
 */
#pragma once

#include "reporting/riport_dobozok.h"
#include "reporting/riportok_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <QHash>
#include <functional>

// Forward declarations are enough for pointers and keep the widget headers out of everything that
// includes this one.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QChartView;

namespace reporting {

// The report centre "Riportok": pages of report boxes over riportok_rules.
class riportok : public QDialog {
    Q_OBJECT
public:
    // The reference is kept by the choosers, so ca has to live longer than the dialog.
    explicit riportok(services::catables &ca, QWidget *parent = nullptr);
    ~riportok() override;

    // Both accessors return references into the dialog, valid only as long as it exists.
    riportok_rules &rules() { return rules_; }
    riport_dobozok &boxes() { return boxes_; }
    // The customer chooser's key, -1 when cancelled.
    std::function<int()> customer_chooser;

    // These pointers, like the widget pointers below, are null until the constructor builds the
    // pages; afterwards Qt's parent widgets own them, so nobody else should delete them.
    QTabWidget *pageframe = nullptr;
    QStatusBar *statusz = nullptr;
    QPushButton *cmdRendben = nullptr;

    QDateEdit *ReggeliDate = nullptr;
    QCheckBox *chkEV = nullptr;
    QPushButton *cmdReggeliNyomtatas = nullptr, *cmdReggeliExportalas = nullptr;
    QDateEdit *DeliDate = nullptr;
    QPushButton *cmdDeliNyomtatas = nullptr, *cmdDeliExportalas = nullptr, *cmdDeliRiportReszletei = nullptr;
    QDateEdit *DeliveryDate = nullptr;
    // Its selection is copied into the rules at each change, whereas cbDeliveryCourier is read
    // only when a settlement button is pressed.
    QComboBox *cbCourier = nullptr;
    QPushButton *cmdKiszallitasiListaNyomtatas = nullptr, *cmdKiszallitasiListaExportalas = nullptr;
    QDateEdit *fromdate_k = nullptr, *untildate_k = nullptr;
    // Shows a name only; setting its text does not select a customer, since the exports use the
    // key in the rules.
    QLineEdit *txtName = nullptr;
    QPushButton *cmdUgyfelValasztas = nullptr, *cmdKezbesitesekExcel = nullptr, *cmdKezbesitesekDBF = nullptr;

    QDateEdit *SzamlazatlanDatumTol = nullptr, *SzamlazatlanDatumIg = nullptr;
    QLineEdit *txtSzamlazatlanUgyfel = nullptr;
    QPushButton *cmdSzamlazatlanUgyfelValasztas = nullptr, *cmdRiport_szamlazasi_tetelek_Nyomtatas = nullptr,
                *cmdRiport_szamlazasi_tetelek_Exportalas = nullptr;
    QComboBox *cbDeliveryCourier = nullptr;
    // First and last day of the settlement, combined into one report_period at the press.
    QDateEdit *ReceiverDateFrom = nullptr, *ReceiverDateUntil = nullptr;
    QPushButton *cmdElszamolasRiportNyomtatas = nullptr, *cmdElszamolasRiportExcel = nullptr;
    QDateEdit *CimzettFizetDatum = nullptr;
    QPushButton *cmdCimzettFizetExportalas = nullptr;
    QLineEdit *txtKintlevosegiUgyfel = nullptr;
    QPushButton *cmdKintlevosegiUgyfel = nullptr, *cmdKintlevosegiExcelbe = nullptr;
    QDateEdit *UtanvetBelsoListaDatum = nullptr;
    QPushButton *cmdUtanvetBelsoListaExportalas = nullptr, *cmdUtanvetBelsoListaNyomtatas = nullptr;
    QDateEdit *UtanvetKezelesDatumTol = nullptr, *UtanvetKezelesDatumIg = nullptr;
    QLineEdit *txtUtanvetKezelesUgyfel = nullptr;
    QPushButton *cmdUtanvetKezelesUgyfel = nullptr, *cmdUtanvetKezelesExportalas = nullptr;
    QDateEdit *AktualisUVDatumTol = nullptr, *AktualisUVDatumIg = nullptr;
    QPushButton *cmdAktualisUV = nullptr;

    // The operations page's further boxes and the sales page (riportok_dobozok.cpp).
    QDateEdit *ErtesitesiDatum = nullptr;
    QPushButton *cmdErtesitesiListaNyomtatas = nullptr;
    QDateEdit *HivasFelvetelDatuma = nullptr;
    QPushButton *cmdTeljesitettArufelvetelExportalas = nullptr;
    QDateEdit *fromdate_v = nullptr, *untildate_v = nullptr;
    QLineEdit *txtVisszaruUgyfelNeve = nullptr;
    QPushButton *cmdVisszaruUgyfelValasztas = nullptr, *cmdVisszaruExport = nullptr, *cmdVisszaruNyomtatas = nullptr;
    QDateEdit *fromdate_e = nullptr, *untildate_e = nullptr;
    QCheckBox *chkElovisszaDatumszures = nullptr;
    QLineEdit *txtElovisszaUgyfel = nullptr;
    QPushButton *cmdElovisszaUgyfelValasztas = nullptr, *cmdElovisszaNyomtatas = nullptr, *cmdElovisszaExport = nullptr;
    QDateEdit *OpenDateFrom = nullptr, *OpenDateUntil = nullptr;
    QPushButton *cmdLezaratlanUgyekExcel = nullptr;
    QDateEdit *KezeltOkmanyokDatumTol = nullptr, *KezeltOkmanyokDatumIg = nullptr;
    QLineEdit *txtKezeltOkmanyokUgyfel = nullptr;
    QPushButton *cmdKezeltOkmanyokUgyfel = nullptr, *cmdKezeltOkmanyokUgyfelSzures = nullptr, *cmdKezeltOkmanyokNyomtatas = nullptr,
                *cmdKezeltOkmanyokExportalas = nullptr;
    QPushButton *cmdDPD = nullptr;
    QPushButton *cmdMaRegisztraltAkciosUgyfel = nullptr, *cmdOsszesAkciosUgyfel = nullptr, *cmdNemTarifaltAkciosUgyfel = nullptr,
                *cmdNemTarifaltNemAkciosUgyfel = nullptr, *cmdMaRegisztraltNemAkciosUgyfel = nullptr;
    QDateEdit *UgyfelDateFrom = nullptr, *UgyfelDateUntil = nullptr;
    // The first two are disabled in open_steps when alk_jog is below 3.
    QPushButton *cmdUgyfelRiport1 = nullptr, *cmdUgyfelRiport2 = nullptr, *cmd2heteNemKativUgyfelek = nullptr;
    QChartView *grafikon = nullptr;
    // The handled-documents chooser with its condition; the customer chooser by default.
    std::function<int(const db::filter &)> handled_customer_chooser;

    // Overridden so that cursors and toolbar are released however the dialog is closed.
    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The page builders return a widget without a parent; adding it to pageframe gives it an
    // owner.
    QWidget *operations_page();
    QWidget *finance_page();
    QDateEdit *date_picker(const QString &tooltip);
    QGroupBox *box(const QString &title);
    // rows may be null, which empties the list.
    void fill_couriers(QComboBox *list, const core::Cursor *rows);
    // property must refer to a field that outlives the call, such as a key in the rules; it is set
    // to 0 before the chooser opens.
    void choose_customer(int &property, QLineEdit *field);
    void open_steps();
    void further_operation_boxes(QGridLayout *grid);
    QWidget *sales_page();
    void sales_page_shown();

    // Must stay declared before boxes_, which holds a reference to it: members are built in this
    // order and destroyed in reverse.
    riportok_rules rules_;
    riport_dobozok boxes_;
    ui::toolbar_off toolbar_;
    // Kept so that open_steps can disable the finance boxes one by one.
    QWidget *finance_ = nullptr;
    // Maps a widget to the one that gets the focus on Enter. An entry works only if the key widget
    // also has the dialog's event filter, which date_picker installs.
    QHash<QObject *, QWidget *> enter_moves_to_;
    // Set by done, and tells the destructor that the release has already happened.
    bool closed_ = false;
    bool opened_ = false;  // the opening steps have run
};

} // namespace reporting
