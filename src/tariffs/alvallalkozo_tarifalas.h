/*
 * Holds the form of a subcontractor's price list: widgets that code outside the class can reach,
 * and a rules object that carries the prices and their cursors. The rules object keeps a reference
 * to the catables passed to the constructor, so that object must outlive the dialog.
 */
#pragma once

#include "tariffs/alvallalkozo_tarifalas_rules.h"

#include <QDialog>
#include <array>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ui {
class cbsubcontractorclass;
class list_grid;
} // namespace ui

namespace tariffs {

// "Alvállalkozó tarifálás": a subcontractor's price list.
class alvallalkozo_tarifalas : public QDialog {
    Q_OBJECT
public:
    explicit alvallalkozo_tarifalas(services::catables &ca, QWidget *parent = nullptr);
    ~alvallalkozo_tarifalas() override;

    // The reference points into the dialog and is valid only as long as the dialog lives.
    alvallalkozo_tarifalas_rules &rules() { return rules_; }

    ui::cbsubcontractorclass *lstAlvallalkozo = nullptr;
    QTabWidget *pages = nullptr;
    // The twenty prices of page 1, in the order of option_price_fields().
    std::array<QLineEdit *, 20> prices{};
    ui::list_grid *g = nullptr;
    ui::list_grid *h = nullptr;
    QPushButton *cmdMentes = nullptr;
    QPushButton *cmdKilepes = nullptr;

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_prices();
    void attach_grids();

    alvallalkozo_tarifalas_rules rules_;
    bool closed_ = false;
};

} // namespace tariffs
