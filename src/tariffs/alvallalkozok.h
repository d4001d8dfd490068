/*
 * Declares the form of the daily cost sheet, which keeps its data in a rules object and its
 * widgets in members open to other code. The rules object holds callbacks that point back to the
 * dialog, so it has to be closed while the widgets still exist; done() and the destructor share
 * that duty.
 */
#pragma once

#include "tariffs/alvallalkozok_rules.h"

#include <QDialog>
#include <QElapsedTimer>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace ui {
class list_grid;
class mytextbox;
} // namespace ui

namespace tariffs {

// "Alvállalkozók": the subcontractors' daily cost sheet.
class alvallalkozok : public QDialog {
    Q_OBJECT
public:
    explicit alvallalkozok(services::catables &ca, QWidget *parent = nullptr);
    ~alvallalkozok() override;

    alvallalkozok_rules &rules() { return rules_; }

    QListWidget *lstAlvallalkozo = nullptr;
    ui::mytextbox *spnTeruletiDij = nullptr;
    ui::mytextbox *spnGerinchalozatiDij = nullptr;
    ui::list_grid *g = nullptr;
    QCheckBox *chkSealed = nullptr;
    QCheckBox *chkMindent = nullptr;
    QToolButton *cmdSzumma = nullptr;
    QLineEdit *txtUjAlvallalkozoNeve = nullptr;
    QToolButton *cmdUjAlvallalkozoHozzaadasa = nullptr;
    QPushButton *cmdUjRekord = nullptr;
    QPushButton *cmdFutarokNapiKoltsege = nullptr;
    QPushButton *cmdExportalas = nullptr;
    QDateEdit *fromdate = nullptr;
    QDateEdit *untildate = nullptr;
    QPushButton *cmdBezaras = nullptr;
    QStatusBar *statusz = nullptr;

    // The modal list of a pass's failures, as the calculation shows it.
    static void show_list(const QString &title, core::Cursor &rows, QWidget *parent);

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill_list();
    void show_fees();
    void attach_grid();
    void new_subcontractor();

    alvallalkozok_rules rules_;
    // Set by whichever of done() and the destructor comes first, so that the rules are closed
    // once.
    bool closed_ = false;
    // True while code changes the list or the sealed box; their handlers then do nothing.
    bool filling_ = false;
    // Time since the status bar was last painted by force; invalid until the first time.
    QElapsedTimer painted_;
};

} // namespace tariffs
