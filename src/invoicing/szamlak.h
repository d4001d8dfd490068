#pragma once

#include "invoicing/bejovo_szamlak_rules.h"
#include "invoicing/szamlak_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAbstractItemDelegate;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace db {
class Connection;
}

namespace services {
class catables;
}

namespace ui {
class list_grid;
}

namespace invoicing {

// The controls of one period selection ("Számlák szűrése a kiállítás dátumára:").
struct period_controls {
    QDateEdit *fromdate = nullptr;
    QDateEdit *untildate = nullptr;
    QPushButton *cmdFrissites = nullptr;
    QCheckBox *chkMaLejaroSzamlak = nullptr;
};

// "Számlák": the issued invoices with their payments and the incoming invoices
// with their settlements and scanned documents. Modal and maximised; the
// toolbar is off and hidden while it is open.
class szamlak : public QDialog {
    Q_OBJECT
public:
    // `local` is the workstation's local database (remembered entries).
    szamlak(services::catables &ca, db::Connection &local, QWidget *parent = nullptr);
    ~szamlak() override;

    szamlak_rules &rules() { return rules_; }
    bejovo_szamlak_rules &incoming() { return *incoming_; }
    const QString &lapolvaso_ut() const { return lapolvaso_ut_; }

    // What the form asks of the outside, replaceable for tests: the input box
    // (title "Pakro"; empty when cancelled), the open-file dialog of a
    // document, the page-scan dialog (its result), the shell's open verb for a
    // folder and the accounting export.
    std::function<QString(const QString &prompt)> input_box;
    std::function<QString()> choose_document;
    std::function<QString()> scan_dialog;
    std::function<void(const QString &folder)> open_folder;
    std::function<void()> accounting_export;

    QTabWidget *p = nullptr;
    period_controls issued_period, incoming_period;
    ui::list_grid *h = nullptr;    // issued invoices
    ui::list_grid *d = nullptr;    // their payments
    QPushButton *cmdUjBefizetes = nullptr, *cmdUjBefizetesMentese = nullptr, *cmdTorles = nullptr;
    QLineEdit *spnSzamlaszamKereso = nullptr, *txtNev = nullptr;
    QPushButton *cmdExportalas = nullptr, *cmdBezaras = nullptr;

    ui::list_grid *h2 = nullptr;   // incoming invoices
    ui::list_grid *d2 = nullptr;   // their settlements
    QPushButton *cmdUjBejovoSzamla = nullptr, *Command1 = nullptr, *cmdUjRendezes = nullptr,
                *cmdUjRendezesMentese = nullptr, *cmdTorles2 = nullptr;
    QLineEdit *txtSzamlaszam = nullptr, *txtNev2 = nullptr;
    QPushButton *cmdScan = nullptr, *cmdDokumentumParositas = nullptr, *cmdMappaMegnyitasa = nullptr;
    QStatusBar *statusz = nullptr;
    QLabel *panels[5] = {};

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void make_delegates();
    void build();
    QWidget *build_issued_page();
    QWidget *build_incoming_page();
    void connect_controls();

    void load_issued();
    void load_incoming();
    void show_issued_invoices();
    void show_incoming_invoices();
    void show_payments();
    void show_settlements();
    void issued_moved();
    void incoming_moved();
    void after_issued_step();
    void after_incoming_step();

    void new_payment();
    void new_settlement();
    void new_incoming();
    void delete_incoming();
    void scan_page();
    void pair_document();
    void open_partner_folder();
    void run_export();

    services::catables &ca_;
    szamlak_rules rules_;
    QString lapolvaso_ut_;
    std::unique_ptr<bejovo_szamlak_rules> incoming_;
    remembered_entries partners_, searched_numbers_;
    QAbstractItemDelegate *issued_divisions_ = nullptr, *incoming_divisions_ = nullptr, *partner_names_ = nullptr,
                          *payment_amounts_ = nullptr, *settlement_amounts_ = nullptr, *incoming_amounts_ = nullptr;
    ui::toolbar_off toolbar_;
    bool closed_ = false;
    bool following_ = false;  // the grid follows the cursor: no step of its own
};

// Opens the register: a depot user gets "Ehhez nincs jogosultsága!".
void szamlak_program(services::catables &ca, db::Connection &local, QWidget *parent);

} // namespace invoicing
