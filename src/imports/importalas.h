#pragma once

#include "imports/importalas_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace ui {
class list_grid;
}

namespace imports {

// "Importálás": reads a client's or partner's file into its work table and
// imports the rows into addresses and shipments (importalas_rules).
class importalas : public QDialog {
    Q_OBJECT
public:
    importalas(services::catables &ca, db::Connection &local, QWidget *parent = nullptr);
    ~importalas() override;

    importalas_rules &rules() { return rules_; }

    // The file chooser of "..."; "" when cancelled. Tests replace it.
    std::function<QString()> file_dialog;

    QComboBox *cbSema = nullptr;
    QLineEdit *txtFajl = nullptr;
    QPushButton *cmdCSV = nullptr;
    QLineEdit *txtName = nullptr;
    QPushButton *cmdUgyfelValasztas = nullptr;
    QCheckBox *chkCRLF = nullptr;
    QCheckBox *chkTarifalassal = nullptr;
    QPushButton *cmdBeolvas = nullptr;
    QPushButton *cmdImportalas = nullptr;
    QPushButton *cmdUjrafeldolgozas = nullptr;
    ui::list_grid *grid = nullptr;
    QStatusBar *statusz = nullptr;

protected:
    void done(int r) override;

private:
    void layout_chosen(int index);
    void choose_file();
    void choose_customer();
    void beolvas();
    void importal(bool first);
    void show_rows();
    void refresh_buttons();

    importalas_rules rules_;
    ui::toolbar_off toolbar_;
    bool importing_ = false;
};

} // namespace imports
