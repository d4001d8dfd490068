#pragma once

#include "shell/beallitasok_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <functional>
#include <map>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;

namespace ui {
class cursor_combo_box;
class list_grid;
} // namespace ui

namespace shell {

// "Beállítások": the exception codes, the postal codes with their couriers and
// depots, the towns with their distances, and the business line's and the
// workstation's settings. The closing writes everything back and puts it into force.
class beallitasok : public QDialog {
    Q_OBJECT
public:
    beallitasok(services::catables &ca, std::array<smtp_preset, 3> presets, QWidget *parent = nullptr);
    ~beallitasok() override;

    // False when a list could not be loaded: the screen is not to be shown then.
    bool opened() const { return rules_.opened(); }
    beallitasok_rules &rules() { return rules_; }

    // The export's file dialog ("Exportálás"); an empty answer is a cancel.
    std::function<QString(QWidget *parent)> choose_export_file;

    QTabWidget *pages = nullptr;
    QStatusBar *status = nullptr;
    QPushButton *cmdSqlKapcsolat = nullptr;
    QPushButton *cmdSorosPort = nullptr;
    QPushButton *cmdBezaras = nullptr;

    // Page 1
    ui::list_grid *grdKivetelek = nullptr;
    QPushButton *cmdUjKivetel = nullptr;
    // Page 2
    ui::list_grid *grdIrsz = nullptr;
    QRadioButton *optTelepules = nullptr;
    QRadioButton *optIrsz = nullptr;
    QLineEdit *txtIrszKereses = nullptr;
    QPushButton *cmdKovetkezo = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdUjIrsz = nullptr;
    ui::cursor_combo_box *cboFutar = nullptr;
    QLineEdit *txtDepo = nullptr;
    QSpinBox *spnTol = nullptr;
    QSpinBox *spnIg = nullptr;
    QPushButton *cmdFutarTartomany = nullptr;
    QPushButton *cmdDepoTartomany = nullptr;
    QPushButton *cmdMindketto = nullptr;
    // Page 3
    ui::list_grid *grdVarosok = nullptr;
    ui::list_grid *grdTavolsagok = nullptr;
    QLineEdit *txtVarosKereses = nullptr;
    QCheckBox *chkHianyzo = nullptr;
    // Page 4: the boxes by column (row) or field (record)
    std::map<QString, QLineEdit *> boxes;
    std::map<QString, QLineEdit *> record_boxes;
    QLineEdit *txtOszto = nullptr;
    QLineEdit *txtTarvoUgyfel = nullptr;
    QSpinBox *spnFelvetelTol = nullptr;
    QSpinBox *spnFelvetelIg = nullptr;
    QSpinBox *spnSmtpPort = nullptr;
    QCheckBox *chkSmtpAuth = nullptr;
    QCheckBox *chkSmtpPlain = nullptr;
    QCheckBox *chkKereses = nullptr;
    QPushButton *cmdPreset[3] = {};

protected:
    void done(int r) override;

private:
    QWidget *build_exceptions_page();
    QWidget *build_postal_codes_page();
    QWidget *build_towns_page();
    QWidget *build_other_page();
    void page_changed(int page);
    void new_exception_code();
    void new_postal_code();
    void export_postal_codes();
    void assign(range_target what);
    void search_postal_code(bool next);
    void search_town();
    void missing_towns(bool on);
    void show_distances();
    void fill_other_page();
    void commit_divisor();
    void commit_tarvo_customer();
    void away(const std::function<void()> &step);
    // The closing: everything written back and put into force, the toolbar back.
    void finish();

    ui::toolbar_off toolbar_off_;   // the toolbar cannot open a second screen meanwhile
    beallitasok_rules rules_;
    bool closed_ = false;
    bool filling_ = false;
};

// The menu's command: refuses silently below level 2.
void open_beallitasok(services::catables &ca, QWidget *parent = nullptr);

} // namespace shell
