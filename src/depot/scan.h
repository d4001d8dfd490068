#pragma once

#include "depot/arrival_outputs.h"
#include "depot/arrival_rules.h"
#include "depot/scale_rules.h"
#include "depot/scan_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace ui {
class cbcourierclass;
class cursor_combo_box;
class scan_key_guard;
} // namespace ui

namespace depot {

class scan_panels;

// "Csomag érkeztetés és futárnak átadás (SQL)": the depot's scan station, a
// modal window of four panels over the station's rules.
class scan : public QDialog {
    Q_OBJECT
public:
    explicit scan(services::catables &ca, QWidget *parent = nullptr);
    ~scan() override;

    scan_rules &rules() { return station_; }
    arrival_rules &arrival() { return arrival_; }
    scale_rules &scale() { return scale_; }
    arrival_outputs &outputs() { return outputs_; }

    // The arrival panel.
    QGroupBox *pnlErkeztetes = nullptr;
    QLineEdit *txtCsomagErkeztetes = nullptr;
    QLabel *lblCsomagSorszam = nullptr;
    QDoubleSpinBox *txtWeight = nullptr;
    QSpinBox *txtDarab = nullptr;
    QSpinBox *X = nullptr;
    QSpinBox *Y = nullptr;
    QSpinBox *Z = nullptr;
    QLabel *lblDSuly = nullptr;
    QButtonGroup *ogKuldemenyTipus = nullptr;
    QRadioButton *optKiscsomag = nullptr;
    QRadioButton *optCsomag = nullptr;
    QRadioButton *optRaklapos = nullptr;
    QWidget *ogRaklapTipus = nullptr;
    QRadioButton *optEUR = nullptr;
    QRadioButton *optEgyedi = nullptr;
    QCheckBox *chkFutarnakAtadassal = nullptr;
    QPushButton *cmdErkeztetes = nullptr;
    QPushButton *cmdPrintRoutingLabel = nullptr;
    QPushButton *cmdSzamlaloNullazasa = nullptr;
    QLabel *lblSzamlalo = nullptr;
    QListWidget *lstNaplo3 = nullptr;
    // The scale's port settings and buttons: shown from the settings record at
    // opening; "Start" only when the record could be read.
    QSpinBox *Port = nullptr;
    QLineEdit *PortParameters = nullptr;
    QSpinBox *RThreshold = nullptr;
    QSpinBox *SThreshold = nullptr;
    QButtonGroup *ogMerleg_Tipus = nullptr;
    QRadioButton *optAD4406 = nullptr;
    QRadioButton *optRadwag = nullptr;
    QPushButton *cmdOpenPort = nullptr;
    QPushButton *cmdClosePort = nullptr;
    QPushButton *cmdBeallitasok = nullptr;

    // The other three panels: their dates, courier lists and logs.
    QGroupBox *pnlFutarnakAtadas = nullptr;
    QGroupBox *pnlDeponakKiadas = nullptr;
    QGroupBox *pnlRaktariEllenorzes = nullptr;
    QDateEdit *DeliDate = nullptr;
    QDateEdit *DepoDate = nullptr;
    QDateEdit *RaktDate = nullptr;
    ui::cbcourierclass *cbCourier = nullptr;
    ui::cursor_combo_box *cbCourier2 = nullptr;
    QListWidget *lstNaplo1 = nullptr;
    QListWidget *lstNaplo2 = nullptr;
    QListWidget *lstNaplo4 = nullptr;

    QPushButton *cmdRendben = nullptr;
    QTimer *Mytimer1 = nullptr;

    // The hand-over, release and stock-check panels' own controls and rules.
    scan_panels &panels() { return *panels_; }
    // Holds the keys that come while one of the station's boxes is open.
    ui::scan_key_guard &key_guard() { return *keys_; }

    // The station's question before Esc closes it (the wording is ours).
    static inline const QString close_question = QStringLiteral("Bezárod a szkennelő állomást?");

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QGroupBox *build_arrival();
    QGroupBox *build_panel(const QString &caption, QDateEdit *&date, QListWidget *&log, QWidget *courier_list);
    QWidget *build_scale(QWidget *parent);
    void show_scale_settings();
    void show_scale_state();
    void show_weight();
    void connect_scale();
    void show_arrival();
    void show_dates();
    void take_weight();
    void go_to(arrival_rules::focus_target where);
    void scan_enter();
    void save();
    bool redirect_key(QObject *watched, class QKeyEvent *k);
    QListWidget *log_of(scan_panel p) const;
    void add_panel_keys();
    scan_panel panel_of(const QWidget *w) const;
    QLineEdit *scan_box_of(scan_panel p) const;
    QWidget *first_field_of(scan_panel p) const;
    void escape();

    ui::toolbar_off toolbar_;
    scan_rules station_;
    arrival_rules arrival_;
    arrival_outputs outputs_{station_};
    scale_rules scale_{station_, arrival_};
    scan_panels *panels_ = nullptr;
    ui::scan_key_guard *keys_ = nullptr;
    bool closed_ = false;
    bool showing_ = false;
};

} // namespace depot
