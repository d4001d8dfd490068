#pragma once

#include "depot/arufelvetel_rules.h"
#include "ui/toolbar.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace services {
class catables;
}

namespace ui {
class list_grid;
}

namespace depot {

// "Árufelvétel (SQL)", modal: the telephone pickup orders of a period, one row
// per sender and pickup day, and the taking of new orders. Level 1 is refused
// before anything is loaded.
void arufelvetel(services::catables &ca, QWidget *parent = nullptr);

class arufelvetel_form : public QDialog {
    Q_OBJECT
public:
    arufelvetel_form(services::catables &ca, QWidget *parent = nullptr);
    ~arufelvetel_form() override;

    arufelvetel_rules &rules() { return rules_; }
    // "Frissítés": loads and shows the list.
    void refresh();

    QDateEdit *dtFrom = nullptr;
    QDateEdit *dtUntil = nullptr;
    QCheckBox *chkAktiv = nullptr;
    QPushButton *cmdFrissites = nullptr;
    QPushButton *cmdUgyfelHiv = nullptr;
    QPushButton *cmdIdeiglenesHiv = nullptr;
    QPushButton *cmdUjIdeiglenesHiv = nullptr;
    QPushButton *cmdUgyfelKereses = nullptr;
    ui::list_grid *grdHivasok = nullptr;
    QLineEdit *txtMegjegyzes = nullptr;
    QPushButton *cmdMentes = nullptr;
    QPushButton *cmdAdatszerkesztes = nullptr;
    QPushButton *cmdTorles = nullptr;
    QPushButton *cmdLehuzas = nullptr;
    QPushButton *cmdReszletek = nullptr;
    QPushButton *cmdBezaras = nullptr;
    QStatusBar *statusz = nullptr;

    // The editor the form opens ("Adatszerkesztés", after a new order); tests replace it.
    std::function<bool(int phone_call_id)> open_editor;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;

private:
    void build();
    void show_list();
    void row_changed();
    void edit_current();
    void after_new_order();

    services::catables &ca_;
    arufelvetel_rules rules_;
    ui::toolbar_off toolbar_;
    bool closed_ = false;
};

} // namespace depot
