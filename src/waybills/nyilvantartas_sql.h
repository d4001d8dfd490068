#pragma once

#include "ui/toolbar.h"
#include "waybills/nyilvantartas_sql_rules.h"

#include <QDialog>
#include <QSet>
#include <functional>
#include <map>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;

namespace ui {
class list_grid;
class myimage;
}

namespace waybills {

// "Küldemény nyilvántartás": the shipment register's window over its rules:
// the filters, the list, the search, the detail boxes, the seven pages and the
// buttons. Every control carries an object name; the rules name the value
// boxes and buttons by them.
class nyilvantartas_sql : public QDialog {
    Q_OBJECT
public:
    explicit nyilvantartas_sql(services::catables &ca, QWidget *parent = nullptr);
    ~nyilvantartas_sql() override;

    // The opening with pFuvarlevelszam: the toolbar hidden, the list loaded,
    // the focus set. Then run() shows the window maximised and modal.
    void open(const core::Value &pFuvarlevelszam);
    void run();

    nyilvantartas_sql_rules &rules() { return rules_; }
    // A control by its object name; nullptr when there is none.
    QWidget *control(const QString &name) const;

    // The cash-on-delivery search that "Utánvét keresés" opens; tests replace it.
    std::function<void()> open_cod_search;

    QDateEdit *dtTol = nullptr;
    QDateEdit *dtIg = nullptr;
    QCheckBox *chkAktiv = nullptr;
    QCheckBox *chkCsere = nullptr;
    QLineEdit *txtFuvarlevelszam = nullptr;
    QLineEdit *txtKereses = nullptr;
    ui::list_grid *grdLista = nullptr;
    QTabWidget *pgfOldalak = nullptr;
    QStatusBar *statusz = nullptr;
    QLabel *lblAzonositok = nullptr;
    QRadioButton *optRaklapos = nullptr;
    ui::list_grid *grdCsomagok = nullptr;
    QPlainTextEdit *edtCsomagtortenet = nullptr;
    ui::list_grid *grdSzamla = nullptr;
    ui::list_grid *grdEsemenyek = nullptr;
    ui::list_grid *grdErtesitesek = nullptr;
    QLineEdit *txtTerkepFelado = nullptr;
    QLineEdit *txtTerkepCimzett = nullptr;
    QLineEdit *txtFeladoKoordinatak = nullptr;
    QLineEdit *txtCimzettKoordinatak = nullptr;
    QLineEdit *txtIdo = nullptr;
    QLineEdit *txtLegvonal = nullptr;
    QLineEdit *txtKozut = nullptr;
    QPushButton *cmdLekerdez = nullptr;
    ui::myimage *imgFelado = nullptr;
    ui::myimage *imgCimzett = nullptr;

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *build_filters();
    QWidget *build_first_page();
    QWidget *build_map_page();
    QWidget *build_detail_boxes();
    QLineEdit *box(const char *name, QWidget *parent, int max_length = 0);
    QCheckBox *tick(const char *name, const QString &caption, QWidget *parent);
    QRadioButton *option(const char *name, const QString &caption, QWidget *parent);
    QPushButton *button(const char *name, const QString &caption, QWidget *parent);
    // A button that acts on the current row: runs the action, then "afterwards".
    void wire(const char *name, std::function<void()> action);

    void list_reloaded();
    void grid_row_changed();
    // After a load, a search or an action: the grid follows the list's
    // current row, the row is shown and the focus rule applies.
    void afterwards(bool focus_rule = true);
    void show_row();
    void apply_states();
    void page_turned(int index);
    void show_page(bool give_focus);
    void show_map();
    void focus_rule();
    void search_entered();
    void number_entered();
    void update_date_limits();
    // The boxes show the period of the rules (the one the list was loaded with).
    void show_period();

    services::catables &ca_;
    nyilvantartas_sql_rules rules_;
    ui::toolbar_off toolbar_;
    std::map<QString, QWidget *> controls_;
    bool quiet_ = false;
    bool closed_ = false;
};

} // namespace waybills
