#pragma once

#include "core/value.h"
#include "ui/toolbar.h"
#include "waybills/kivetelek_rules.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace ui {
class list_grid;
}

namespace waybills {

// "Kivételek": the exceptions of one shipment on four pages without tabs (the
// list, the empty text, the new exception with a new code, the correction).
class kivetelek_form : public QDialog {
    Q_OBJECT
public:
    explicit kivetelek_form(services::catables &ca, QWidget *parent = nullptr);
    ~kivetelek_form() override;

    // false (the form is not to be shown) for an argument that is no number.
    bool open(const core::Value &pickup_id);

    kivetelek_rules &rules() { return rules_; }

    QStackedWidget *pages = nullptr;
    ui::list_grid *grdKivetelek = nullptr;
    QPushButton *cmdUj = nullptr, *cmdSzerkesztes = nullptr, *cmdTorles = nullptr, *cmdUjUres = nullptr;
    QLabel *lblUres = nullptr;
    QComboBox *cboKod = nullptr, *cboFutar = nullptr;
    QLineEdit *txtMegjegyzes = nullptr, *txtUjKod = nullptr, *txtUjLeiras = nullptr;
    QPushButton *cmdMentes = nullptr, *cmdKodMentes = nullptr;
    QLineEdit *txtIdopont = nullptr, *txtJavitottMegjegyzes = nullptr;
    QComboBox *cboJavitottFutar = nullptr;
    QPushButton *cmdOK = nullptr, *cmdMegsem = nullptr, *cmdLehuzas = nullptr;

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *build_list_page();
    QWidget *build_empty_page();
    QWidget *build_new_page();
    QWidget *build_correction_page();
    void show_page();
    void fill_codes(const QString &chosen);
    void fill_couriers(QComboBox *box, int chosen);
    int current_exception() const;
    void mentes();
    void kod_mentes();
    void szerkesztes();

    kivetelek_rules rules_;
    ui::toolbar_off toolbar_;
    bool closed_ = false;
};

// Opens the form modally on the shipment (a number); nothing for another argument.
void kivetelek(services::catables &ca, QWidget *parent, const core::Value &pickup_id);

} // namespace waybills
