/*
 * Declares the modal window over diszpecser_rules: it owns the rules object and the widgets, which
 * are public under their object names, and passes data between the two.
 */
#pragma once

#include "instant/diszpecser_rules.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ui {
class list_grid;
}

namespace instant {

class diszpecser_form : public QDialog {
    Q_OBJECT
public:
    diszpecser_form(services::catables &ca, QWidget *parent = nullptr);
    ~diszpecser_form() override;

    diszpecser_rules &rules() { return rules_; }
    // Reads the filter boxes into the rules and reloads ("Frissítés").
    void frissites();

    QDateEdit *fromdate = nullptr;
    QLineEdit *txtIdo = nullptr, *txtFutarkod = nullptr, *txtKontakt = nullptr;
    QSpinBox *spnUgyfelkod = nullptr, *spnFuvarszam = nullptr;
    QRadioButton *optOsszes = nullptr, *optKiadatlanok = nullptr, *optArajanlatok = nullptr;
    QPushButton *cmdFrissites = nullptr, *cmdTerkep = nullptr, *cmdSzetbontas = nullptr, *cmdUjFuvar = nullptr;
    ui::list_grid *g = nullptr, *d = nullptr;
    QLabel *Myimage2 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int r) override;

private:
    // Leaves out the courier, which the rules get at each change of its box.
    void read_filters();
    void show_lists();
    void release(bool orders_too);

    diszpecser_rules rules_;
    // Set once by done() before the cursors are closed; show_lists then returns at once.
    bool closing_ = false;
};

} // namespace instant
