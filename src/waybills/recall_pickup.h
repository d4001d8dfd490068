#pragma once

#include "ui/toolbar.h"
#include "waybills/recall_pickup_rules.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace waybills {

// "Törlés visszavonása": the number field, its log and "Bezár". Enter keeps
// the focus in the field (the scanner sends number after number) and drops
// the keys typed ahead while a recall ran.
class recall_pickup : public QDialog {
    Q_OBJECT
public:
    explicit recall_pickup(services::catables &ca, QWidget *parent = nullptr);

    recall_pickup_rules &rules() { return rules_; }

    QLineEdit *txtFuvarlevelszam = nullptr;
    QListWidget *lstNaplo = nullptr;
    QPushButton *cmdBezar = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void entered();

    recall_pickup_rules rules_;
    ui::toolbar_off toolbar_;
};

// The form as the menu opens it: refused below level 3.
void open_recall_pickup(services::catables &ca, QWidget *parent);

} // namespace waybills
