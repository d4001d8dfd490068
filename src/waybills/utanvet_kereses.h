#pragma once

#include "waybills/utanvet_kereses_rules.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace waybills {

// "Utánvét keresés": the cash-on-delivery dates of a waybill number. Modal and
// centred; it leaves the toolbar as it is, so that any screen may open it.
class utanvet_kereses : public QDialog {
    Q_OBJECT
public:
    explicit utanvet_kereses(services::catables &ca, QWidget *parent = nullptr);

    utanvet_kereses_rules &rules() { return rules_; }

    QLineEdit *txtFuvarlevelszam = nullptr;
    QPlainTextEdit *edtEredmeny = nullptr;
    QPushButton *cmdKereses = nullptr;
    QPushButton *cmdBezaras = nullptr;

private:
    void kereses();

    utanvet_kereses_rules rules_;
};

// Opens the form modally; the callers' entry.
void open_utanvet_kereses(services::catables &ca, QWidget *parent);

} // namespace waybills
