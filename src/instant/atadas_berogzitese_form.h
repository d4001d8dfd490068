/*
 * Declares the hand-over dialog, whose widgets are public and owned by the dialog as their Qt
 * parent, while the row's data stays behind rules_.
 */
#pragma once

#include "instant/atadas_berogzitese_rules.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace instant {

class atadas_berogzitese_form : public QDialog {
    Q_OBJECT
public:
    atadas_berogzitese_form(services::catables &ca, QWidget *parent = nullptr);

    atadas_berogzitese_rules &rules() { return rules_; }

    QLineEdit *txtAtvevo = nullptr, *txtBeosztas = nullptr, *txtMegjegyzes = nullptr, *txtDate = nullptr;
    QSpinBox *spnEgyebdij = nullptr, *spnMennyiseg = nullptr, *spnOsszesen = nullptr;
    QPushButton *cmdMaiDatum = nullptr, *cmdMentes = nullptr;

public Q_SLOTS:
    void reject() override;

private:
    void show_row();
    void show_total();
    atadas_berogzitese_rules rules_;
    // True while the program fills the spin boxes, so their handlers ignore the change.
    bool showing_ = false;
};

} // namespace instant
