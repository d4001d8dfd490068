#pragma once

#include "services/catables.h"
#include "ui/base_form.h"

class QTableView;

namespace shell {

// The merged server error log, one line per error text, for directors and above.
namespace hibak_lista {
// Loads the cursor `bugs` (Szamlalo, Verzio, Hiba) from the rows of versions after 3.0.974.
bool load(services::catables &ca);
// Removes every row of the server's log at once.
bool clear(services::catables &ca);
} // namespace hibak_lista

class hibak : public ui::alap {
    Q_OBJECT
public:
    hibak(services::catables &ca, QWidget *parent = nullptr);
    // Opens the list modally; below level 4 the user gets the refusal instead.
    static void open(services::catables &ca, QWidget *parent = nullptr);

    QTableView *grid() const { return grid_; }
    void done(int r) override;

private:
    void show_list();

    services::catables &ca_;
    QTableView *grid_ = nullptr;
};

} // namespace shell
