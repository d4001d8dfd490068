/*
 * Declares the modal window that turns clicks, Enter and F3 into calls on the rules object it owns
 * and shows the cursor those rules keep.
 */
#pragma once

#include "customers/ugyfel_koltsegkod_v_rules.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace ui {
class list_grid;
}

namespace customers {

// "Ügyfél költségkód választás": the charge-code chooser's window.
class ugyfel_koltsegkod_v_form : public QDialog {
    Q_OBJECT
public:
    ugyfel_koltsegkod_v_form(services::catables &ca, std::optional<int> pUgyfelkod, QWidget *parent = nullptr);
    ~ugyfel_koltsegkod_v_form() override;

    // Still valid after exec(), when the caller reads result() from it.
    ugyfel_koltsegkod_v_rules &rules() { return rules_; }

    // The controls are children of the dialog and are deleted with it; the constructor creates
    // them.
    QLineEdit *txtKoltsegkod = nullptr;
    ui::list_grid *lstKoltsegkod = nullptr;
    QPushButton *cmdRendben = nullptr;
    QPushButton *cmdMegse = nullptr;
    QPushButton *cmdUj = nullptr;
    QPushButton *cmdTorles = nullptr;

protected:
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_list();
    void szures();
    void rendben();
    void uj();
    void torles();

    ugyfel_koltsegkod_v_rules rules_;
};

} // namespace customers
