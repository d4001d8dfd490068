#pragma once

#include "tariffs/tarifalas_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ui {
class cursor_combo_box;
class list_grid;
} // namespace ui

namespace tariffs {

// "Tarifálás": the base, promotional and customer tariff sets, page by page
// over the eleven tariff tables. Modal and maximised; "Kilépés" or Esc closes it.
class tarifalas : public QDialog {
    Q_OBJECT
public:
    explicit tarifalas(services::catables &ca, QWidget *parent = nullptr);
    ~tarifalas() override;

    tarifalas_rules &rules() { return rules_; }

    // The customer chooser; ugyfel_v unless a test puts its own here.
    std::function<int()> chooser;

    QLineEdit *txtUgyfelNev = nullptr;
    QPushButton *cmdAlapTarifa = nullptr;
    QPushButton *cmdAkciosTarifa = nullptr;
    QPushButton *cmdUgyfelValasztas = nullptr;
    QLabel *lblInfo1 = nullptr;
    QLabel *lblInfo2 = nullptr;
    QLabel *Akcios = nullptr;
    QPushButton *cmdMentes = nullptr;
    QPushButton *cmdKilepes = nullptr;
    QTabWidget *pgfTarifa = nullptr;

    // Page 1, in the order of service_price_fields().
    std::array<QLineEdit *, 25> prices{};
    // Pages 2, 3, 5 and 7, in the order of extra_field.
    std::array<QLineEdit *, extra_field_count> extras{};
    // Pages 2 to 8, in the order of tariff_grid.
    std::array<ui::list_grid *, tariff_grid_count> grids{};
    std::array<QPushButton *, tariff_grid_count> cmdUjRekord{};
    std::array<QPushButton *, tariff_grid_count> cmdTorles{};

    // The filters of pages 4, 6 and 8.
    struct filter_controls {
        QCheckBox *chkCsomagtipusSzures = nullptr;
        ui::cursor_combo_box *cbCsomagtipus = nullptr;
        QCheckBox *chkSzolgaltatasSzures = nullptr;
        ui::cursor_combo_box *cbSzolgaltatas = nullptr;
    };
    filter_controls &filters_of(int page) { return filters_[static_cast<size_t>(page == 4 ? 0 : page == 6 ? 1 : 2)]; }

    QPushButton *cmdMasol = nullptr;
    QPushButton *cmdTarifaTorlese = nullptr;

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *band_page(tariff_grid g, extra_field value, extra_field price, const char *above, const char *step);
    QWidget *group_page(int page, tariff_grid bands, tariff_grid extra);
    QLineEdit *amount_box(QWidget *parent, const char *name, int digits, const core::Decimal &limit);
    void bind(tariff_grid g);
    void redraw(tariff_grid g);
    void show_fields();
    void show_set();
    void show_filter(int page);
    void add_filter_lists(int page, const char *types, const char *services);
    void shut();

    services::catables &ca_;
    ui::toolbar_off toolbar_;
    tarifalas_rules rules_;
    std::array<filter_controls, 3> filters_{};
    std::array<QHBoxLayout *, 3> filter_rows_{};
    bool closed_ = false;
};

} // namespace tariffs
