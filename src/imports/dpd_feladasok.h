#pragma once

#include "imports/dpd_feladasok_rules.h"
#include "ui/toolbar.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ui {
class list_grid;
}

namespace imports {

// "DPD": the staged parcels for DPD, their upload, the CSV file and the
// archive; not modal. A thin form over dpd_feladasok_rules.
class dpd_feladasok : public QDialog {
    Q_OBJECT
public:
    dpd_feladasok(services::catables &ca, dpd_service service, QWidget *parent = nullptr);
    ~dpd_feladasok() override;

    // Opens the form, or brings an open one forward; none below level 2.
    static dpd_feladasok *open(services::catables &ca, dpd_service service, QWidget *parent = nullptr);

    dpd_feladasok_rules &rules() { return rules_; }

    // The folder dialog of the export; tests replace it. Empty is a cancel.
    std::function<QString()> folder_dialog;

    QLabel *lblCim = nullptr;
    ui::list_grid *grdDpd = nullptr;
    QLabel *lblOsszesen = nullptr;
    QPushButton *cmdCSVExport = nullptr;
    QCheckBox *Mycheckbox1 = nullptr;
    QPushButton *cmdKuldes = nullptr;
    QCheckBox *chkNyomkovetes = nullptr;
    QLabel *lblLogo = nullptr;
    QPushButton *cmdBezaras = nullptr;

    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach_list();
    void show_rights();
    void kuldes();
    void csv_export();
    void delete_current();

    dpd_feladasok_rules rules_;
    ui::toolbar_off toolbar_;
    bool closed_ = false;
};

} // namespace imports
