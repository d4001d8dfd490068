#pragma once

#include "customers/cim_nyomtatas_rules.h"

#include <QDialog>

class QPushButton;
class QStatusBar;
class QTableView;

namespace customers {

class customer_columns_model;

// "Cím nyomtatás": picks customers for address labels and prints them.
class cim_nyomtatas : public QDialog {
    Q_OBJECT
public:
    cim_nyomtatas(label_tables &tables, db::Connection &local, QWidget *parent = nullptr);
    ~cim_nyomtatas() override;

    // False when the customers could not be loaded; the form is not to be shown then.
    bool loaded() const { return loaded_; }
    cim_nyomtatas_rules &rules() { return rules_; }

    QTableView *lstUgyfelLista = nullptr;
    QTableView *lstUgyfelek = nullptr;
    QPushButton *cmdHozzaad = nullptr;
    QPushButton *cmdTorles = nullptr;
    QPushButton *cmdNyomtatas = nullptr;
    QPushButton *Command1 = nullptr;
    QStatusBar *statusz = nullptr;

protected:
    void done(int r) override;

private:
    void hozzaad();
    void torles();
    void nyomtatas();
    void cimke_beallitas();
    void show_working_list();

    cim_nyomtatas_rules rules_;
    bool loaded_ = false;
    customer_columns_model *full_model_ = nullptr;
    customer_columns_model *working_model_ = nullptr;
};

} // namespace customers
