#pragma once

#include "invoicing/utanvet_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace ui {
class list_grid;
}

namespace invoicing {

// "Utánvét kezelés": a thin form over utanvet_rules.
class utanvet : public QDialog {
    Q_OBJECT
public:
    explicit utanvet(services::catables &ca, QWidget *parent = nullptr, QString reports_folder = {});
    ~utanvet() override;

    // False when the list could not be loaded; the form is not to be shown then.
    bool loaded() const { return loaded_; }
    utanvet_rules &rules() { return rules_; }

    QDateEdit *fromdate = nullptr;
    ui::list_grid *g = nullptr;
    QPushButton *cmdAtveteliElismervenyNyomtatas = nullptr;
    QPushButton *cmdUtanvetelesListaOsszes = nullptr;
    QLineEdit *txtFuvarlevelszam = nullptr;
    QDateTimeEdit *txtDatum = nullptr;
    QPushButton *cmdMaiDatum = nullptr;
    QPushButton *cmdMentesLezarashoz = nullptr;
    QCheckBox *chkUtanvetSzures = nullptr;
    QButtonGroup *opgPay_at_delivery_mode_id = nullptr;
    QLineEdit *txtSzallitolevel = nullptr;
    QLineEdit *txtFelado = nullptr;
    QPushButton *cmdBeszedettAllapotJavitasa = nullptr;
    QPushButton *cmdUtanvetKereses = nullptr;
    QStatusBar *statusz = nullptr;
    QProgressBar *pbar = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void done(int r) override;

private:
    void attach_list();
    void utanvetszures();
    void lookup();
    void save_acceptance();

    utanvet_rules rules_;
    ui::toolbar_off toolbar_;
    bool loaded_ = false;
    bool closed_ = false;
};

// Opens the screen modally for a user of level 2 or above.
void open_utanvet(services::catables &ca, QWidget *parent);

} // namespace invoicing
