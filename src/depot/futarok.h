#pragma once

#include "depot/futarok_rules.h"
#include "ui/base_form.h"

#include <functional>

class QPushButton;

namespace ui {
class list_grid;
}

namespace depot {

// "Futárok szerkesztése (SQL)": the couriers register, a modal, resizable grid
// of the couriers over its rules, with "Új".
class futarok : public ui::alap {
    Q_OBJECT
public:
    explicit futarok(services::catables &ca, QWidget *parent = nullptr);
    ~futarok() override;

    futarok_rules &rules() { return rules_; }
    // The name "Új" asks for; the input box by default, empty when cancelled.
    std::function<QString()> ask_name;

    ui::list_grid *grdFutarok = nullptr;
    QPushButton *cmdUj = nullptr;

    void done(int r) override;

private:
    void attach_grid();
    void uj();

    futarok_rules rules_;
    bool closed_ = false;
};

} // namespace depot
