#pragma once

#include "depot/hand_over_rules.h"
#include "depot/release_rules.h"
#include "depot/stock_check_rules.h"

#include <QObject>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace depot {

// The scan station's controls that the hand-over, release and stock-check
// panels hold besides their date, courier list and log: the scan boxes, the
// package labels, the depot chooser and the list buttons, over the panels'
// rules. The station puts them into its panels' boxes and tells them its
// chosen couriers, its written-back test and its logs.
class scan_panels : public QObject {
    Q_OBJECT
public:
    struct hosts {
        QGroupBox *hand_over = nullptr;    // "  Futárnak átadás  "
        QGroupBox *release = nullptr;      // "  Csomagkiadás (depónak)  "
        QGroupBox *stock_check = nullptr;  // "  Raktári ellenőrzés  "
        QDateEdit *DeliDate = nullptr;
        QDateEdit *DepoDate = nullptr;
        QDateEdit *RaktDate = nullptr;
        QWidget *cbCourier = nullptr;    // the hand-over panel's courier list
        QWidget *cbCourier2 = nullptr;   // the stock-check panel's
    };
    // Each host box has a vertical layout; the controls go in before its last item (the log).
    scan_panels(services::catables &ca, const hosts &h, QWidget *window);
    ~scan_panels() override;

    hand_over_rules hand_over;
    release_rules release;
    stock_check_rules stock;

    // The couriers chosen in cbCourier and cbCourier2 (null: none).
    std::function<core::Value()> courierid;
    std::function<core::Value()> courierid2;
    // The panels' logs and the station's written-back test.
    void set_logs(std::function<void(const QString &)> hand_over_log, std::function<void(const QString &)> release_log,
                  std::function<void(const QString &)> stock_log);
    void set_written_back(const std::function<bool(const QString &)> &test);
    // ogDepo's choices, from the station's list of every active courier.
    void offer_depots(const core::Cursor &couriers);

    QLineEdit *txtFutarnakAtadas = nullptr;
    QLabel *lblFutarnakCsomagSorszam = nullptr;
    QPushButton *cmdNyomtatas = nullptr;
    QToolButton *cmdDPD = nullptr;
    QPushButton *cmdFutarElteresRiport = nullptr;
    QCheckBox *chkFutarElteresExcelbe = nullptr;

    QComboBox *ogDepo = nullptr;
    QLabel *lblDepo = nullptr;
    QLineEdit *txtDeponakKiadas = nullptr;
    QLabel *lblDepoCsomagsorszam = nullptr;
    QPushButton *cmdDepoKiadasiListaNyomtatasa = nullptr;
    QPushButton *cmdDepoElteresRiport = nullptr;
    QCheckBox *chkDepoElteresExcelbe = nullptr;
    QToolButton *cmdMaiScan = nullptr;

    QLineEdit *txtRaktariEllenorzes = nullptr;
    QPushButton *cmdRaktariEllenorzesRiport1 = nullptr;
    QPushButton *cmdRaktariEllenorzesRiport2 = nullptr;
    QPushButton *cmdHianyRiport = nullptr;
    QCheckBox *chkRaktarElteresExcelbe = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build_hand_over(QGroupBox *box);
    void build_release(QGroupBox *box);
    void build_stock_check(QGroupBox *box);
    void hand_over_enter();
    void release_enter();
    void stock_check_enter();
    void show(QLineEdit *box, QLabel *label, const panel_scan &r);
    void depot_chosen(int index);
    void set_tab_order();
    core::Value chosen(const std::function<core::Value()> &f) const { return f ? f() : core::Value(); }

    hosts hosts_;
    QWidget *window_;
};

} // namespace depot
