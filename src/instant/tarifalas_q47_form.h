#pragma once

#include "instant/tarifalas_q47_rules.h"
#include "ui/base_form.h"

namespace ui {
class list_grid;
}

namespace instant {

// "Azonnali üzletág tarifálás": the base tariff over its rules.
class tarifalas_q47_form : public ui::alap {
    Q_OBJECT
public:
    tarifalas_q47_form(services::catables &ca, QWidget *parent = nullptr);
    ~tarifalas_q47_form() override;

    tarifalas_q47_rules &rules() { return rules_; }

    QLabel *lblCim = nullptr;
    ui::list_grid *grdTarifa = nullptr;

    void done(int r) override;

private:
    tarifalas_q47_rules rules_;
};

} // namespace instant
