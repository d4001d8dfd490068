#pragma once

#include "reporting/riportok_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace reporting {

// The report centre "Riportok": pages of report boxes over riportok_rules.
class riportok : public QDialog {
    Q_OBJECT
public:
    explicit riportok(services::catables &ca, QWidget *parent = nullptr);
    ~riportok() override;

    riportok_rules &rules() { return rules_; }
    // The customer chooser's key, -1 when cancelled.
    std::function<int()> customer_chooser;

    QTabWidget *pageframe = nullptr;
    QStatusBar *statusz = nullptr;
    QPushButton *cmdRendben = nullptr;

    QDateEdit *ReggeliDate = nullptr;
    QCheckBox *chkEV = nullptr;
    QPushButton *cmdReggeliNyomtatas = nullptr, *cmdReggeliExportalas = nullptr;
    QDateEdit *DeliDate = nullptr;
    QPushButton *cmdDeliNyomtatas = nullptr, *cmdDeliExportalas = nullptr, *cmdDeliRiportReszletei = nullptr;
    QDateEdit *DeliveryDate = nullptr;
    QComboBox *cbCourier = nullptr;
    QPushButton *cmdKiszallitasiListaNyomtatas = nullptr, *cmdKiszallitasiListaExportalas = nullptr;
    QDateEdit *fromdate_k = nullptr, *untildate_k = nullptr;
    QLineEdit *txtName = nullptr;
    QPushButton *cmdUgyfelValasztas = nullptr, *cmdKezbesitesekExcel = nullptr, *cmdKezbesitesekDBF = nullptr;

    QDateEdit *SzamlazatlanDatumTol = nullptr, *SzamlazatlanDatumIg = nullptr;
    QLineEdit *txtSzamlazatlanUgyfel = nullptr;
    QPushButton *cmdSzamlazatlanUgyfelValasztas = nullptr, *cmdRiport_szamlazasi_tetelek_Nyomtatas = nullptr,
                *cmdRiport_szamlazasi_tetelek_Exportalas = nullptr;
    QComboBox *cbDeliveryCourier = nullptr;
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

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *operations_page();
    QWidget *finance_page();
    QDateEdit *date_picker(const QString &tooltip);
    QGroupBox *box(const QString &title);
    void fill_couriers(QComboBox *list, const core::Cursor *rows);
    void choose_customer(int &property, QLineEdit *field);
    void open_steps();

    riportok_rules rules_;
    ui::toolbar_off toolbar_;
    QWidget *finance_ = nullptr;
    QHash<QObject *, QWidget *> enter_moves_to_;
    bool closed_ = false;
};

} // namespace reporting
